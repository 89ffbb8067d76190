// An experiment's tasks on one worker per core: each worker runs tarno-cli's
// own sweep on a share of the missing tasks at a time, and every finished
// line is kept in the browser's storage before the next share is handed out.
import { WorkerClient } from './client';
import type { CliResult } from './protocol';
import { giveBack, refusal, runScript, takeWorker, tooLargeText, type Lane } from './script';
import { MAX_OUTPUT_BYTES } from './protocol';
import { keep } from './store';

// What the sweep knows of its progress, as scenario/sweepprogress.h's
// estimate of the time left takes it (the worker makes the estimate).
export interface SweepState {
  total: number;
  finished: number;
  finishedSeconds: number;
  underway: number[];
  workers: number;
}

export interface Progress {
  done: number;
  tasks: number;
  elapsedMs: number;
  state: SweepState;
}

export interface SweepJob {
  text: string;
  files: Record<string, string>;
  workers: number;
  onProgress?: (p: Progress) => void;
  // Lines already finished (a resumed experiment).
  lines?: Map<number, string>;
  // The experiment's count of tasks, when the caller has counted them already.
  tasks?: number;
  // The key its kept lines go under in the browser's storage, if any.
  store?: string | null;
  // The storage refused a line (full): the experiment goes on without it.
  onStoreFailed?: (e: unknown) => void;
  // The lane of its count and summary: window.tarno's own, or the page's.
  lane?: Lane;
}

export interface SweepOutcome {
  raw: string;
  summary: string;
  status: number;
  messages: string[];
  cancelled: boolean;
}

// A path as the worker's folder resolves it.
function resolved(path: string): string {
  const parts = path.startsWith('/') ? [] : ['work'];
  for (const p of path.split('/')) {
    if (p === '..') parts.pop();
    else if (p !== '' && p !== '.') parts.push(p);
  }
  return '/' + parts.join('/');
}

// The page's own files beside the experiment's: names that no file the
// experiment names takes (its scenario file may be called raw.jsonl).
export function pageNames(files: Record<string, string>): { experiment: string; raw: string; summary: string } {
  const taken = new Set(Object.keys(files).map(resolved));
  const free = (stem: string, ext: string): string => {
    for (let i = 1; ; ++i) {
      const name = i === 1 ? stem + ext : `${stem}-${i}${ext}`;
      if (!taken.has(resolved(name))) {
        taken.add(resolved(name));
        return name;
      }
    }
  };
  return { experiment: free('experiment', '.json'), raw: free('raw', '.jsonl'), summary: free('summary', '.csv') };
}

// How many tasks the experiment has, or tarno-cli's one line on why it is refused.
export async function countTasks(text: string, files: Record<string, string>, lane: Lane = 'page'): Promise<number> {
  const n = pageNames(files);
  const r = await runScript(['sweep', n.experiment, '--count'], { ...files, [n.experiment]: text }, [], { lane });
  if (r.status !== 0) throw refusal(r);
  return Number(r.stdout.trim());
}

// Whether kept lines can be resumed, checked before anything runs as
// tarno-cli's sweep --resume checks a raw file: null, or why not.
export async function checkKept(text: string, files: Record<string, string>, tasks: number, lines: Map<number, string>): Promise<string | null> {
  const order = [...lines.keys()].sort((a, b) => a - b);
  for (const k of order) {
    const line = lines.get(k);
    if (!Number.isInteger(k) || k < 0 || k >= tasks) return `a line is kept for task ${String(k).slice(0, 40)}, which the experiment does not have`;
    if (typeof line !== 'string' || !line.endsWith('\n') || line.indexOf('\n') !== line.length - 1) return `the line kept for task ${k} is not one line`;
  }
  if (order.length === 0) return null;
  const n = pageNames(files);
  const r = await runScript(
    ['sweep', n.experiment, '--jobs', '1', '--resume', '--out', n.raw, '--tasks', `${order[0]}-${order[0]}`],
    { ...files, [n.experiment]: text, [n.raw]: order.map((k) => lines.get(k)).join('') },
    [],
  );
  if (r.status !== 0) return refusal(r).message.replace(/^tarno-cli: /, '');
  for (const k of order) {
    const task = (JSON.parse(lines.get(k)!) as { task: unknown }).task;
    if (task !== k) return `the line kept for task ${k} is the line of task ${String(task).slice(0, 40)}`;
  }
  return null;
}

export class Sweep {
  private workers: WorkerClient[] = [];
  private stopped = false;

  cancel(): void {
    this.stopped = true;
    for (const w of this.workers) w.terminate();
    this.workers = [];
  }

  async run(job: SweepJob): Promise<SweepOutcome> {
    const names = pageNames(job.files);
    const files = { ...job.files, [names.experiment]: job.text };
    const tasks = job.tasks ?? (await countTasks(job.text, job.files, job.lane));
    const lines = job.lines ?? new Map<number, string>();
    const missing: number[] = [];
    for (let k = 0; k < tasks; ++k) if (!lines.has(k)) missing.push(k);
    const n = Math.max(1, Math.min(job.workers, missing.length));
    // Shares small enough for progress and for little lost on a cancel,
    // large enough that a worker's turn costs little beside its tasks.
    const share = Math.max(1, Math.min(64, Math.ceil(missing.length / (n * 16))));
    const queue: [number, number][] = [];
    for (let i = 0; i < missing.length; ) {
      let j = i;
      while (j + 1 < missing.length && j + 1 - i < share && missing[j + 1] === missing[j] + 1) ++j;
      queue.push([missing[i], missing[j]]);
      i = j + 1;
    }
    const started = performance.now();
    // A share's tasks count as finished together, each with its share of
    // the time; a share under way counts as one task of its age.
    let finished = 0;
    let finishedSeconds = 0;
    const underway = new Map<WorkerClient, number>();
    const report = () => {
      const now = performance.now();
      const ages = [...underway.values()].map((t) => (now - t) / 1000);
      job.onProgress?.({
        done: lines.size,
        tasks,
        elapsedMs: now - started,
        state: { total: missing.length, finished, finishedSeconds, underway: ages, workers: n },
      });
    };
    report();
    let status = 0;
    let store = job.store ?? null;
    // The raw lines are one text in the end: an experiment whose lines would
    // outgrow it is refused as soon as its first lines tell.
    let bytes = 0;
    for (const line of lines.values()) bytes += line.length;
    const tooMany = () =>
      lines.size > 0 && (bytes / lines.size) * tasks > MAX_OUTPUT_BYTES
        ? new Error(tooLargeText(`The raw lines of its ${tasks} tasks (about ${Math.round(((bytes / lines.size) * tasks) / 1048576)} MB)`))
        : null;
    const messages: string[] = [];
    let failure = tooMany();
    const work = async (w: WorkerClient) => {
      await w.loaded;
      while (!this.stopped && failure === null) {
        const next = queue.shift();
        if (!next) return;
        const [a, b] = next;
        const shareStarted = performance.now();
        underway.set(w, shareStarted);
        const r = await w.request<CliResult>('cli', {
          args: ['sweep', names.experiment, '--jobs', '1', '--tasks', `${a}-${b}`, '--out', names.raw],
          files,
          outputs: [names.raw],
        });
        const out = r.outputs[names.raw];
        if (r.status === 2 || out === null || out === undefined) {
          failure = refusal(r);
          return;
        }
        status = Math.max(status, r.status);
        for (const m of r.stderr) if (!m.startsWith('tasks ')) messages.push(m);
        const fresh = new Map<number, string>();
        for (const line of out.split('\n')) {
          if (!line) continue;
          const task = Number((JSON.parse(line) as { task: number }).task);
          fresh.set(task, line + '\n');
        }
        if (store) {
          try {
            await keep(store, fresh);
          } catch (e) {
            store = null;
            job.onStoreFailed?.(e);
          }
        }
        for (const [k, v] of fresh) {
          bytes += v.length;
          lines.set(k, v);
        }
        failure = tooMany();
        if (failure) return;
        underway.delete(w);
        finished += b - a + 1;
        finishedSeconds += (performance.now() - shareStarted) / 1000;
        report();
      }
    };
    this.workers = Array.from({ length: n }, () => takeWorker());
    try {
      await Promise.all(this.workers.map((w) => work(w)));
    } catch (e) {
      if (!this.stopped) throw e;
    } finally {
      // Kept for the next command, unless a cancel ended them.
      for (const w of this.workers) giveBack(w);
      this.workers = [];
    }
    if (failure) throw failure;
    if (this.stopped || lines.size < tasks) return { raw: '', summary: '', status, messages, cancelled: true };
    let raw = '';
    for (let k = 0; k < tasks; ++k) raw += lines.get(k);
    const s = await runScript(['summarize', names.experiment, names.raw, '--summary', names.summary],
      { ...files, [names.raw]: raw }, [names.summary], { lane: job.lane });
    const summary = s.outputs[names.summary];
    if (summary === null || summary === undefined) throw refusal(s);
    return { raw, summary, status: Math.max(status, s.status), messages, cancelled: false };
  }
}

