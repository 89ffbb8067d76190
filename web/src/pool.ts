// An experiment's tasks on one worker per core: each worker runs tarno-cli's
// own sweep on a share of the missing tasks at a time, and every finished
// line is kept in the browser's storage before the next share is handed out.
import { WorkerClient } from './client';
import type { CliResult } from './protocol';
import { refusal, runScript } from './script';
import { keep, kept } from './store';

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
  store?: boolean;
}

export interface SweepOutcome {
  raw: string;
  summary: string;
  status: number;
  messages: string[];
  cancelled: boolean;
}

// How many tasks the experiment has, or tarno-cli's one line on why it is refused.
export async function countTasks(text: string, files: Record<string, string>): Promise<number> {
  const r = await runScript(['sweep', 'experiment.json', '--count'], { ...files, 'experiment.json': text }, []);
  if (r.status !== 0) throw refusal(r);
  return Number(r.stdout.trim());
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
    const files = { ...job.files, 'experiment.json': job.text };
    const tasks = job.tasks ?? (await countTasks(job.text, job.files));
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
    const messages: string[] = [];
    let failure = null as Error | null;
    const work = async (w: WorkerClient) => {
      await w.loaded;
      while (!this.stopped && failure === null) {
        const next = queue.shift();
        if (!next) return;
        const [a, b] = next;
        const shareStarted = performance.now();
        underway.set(w, shareStarted);
        const r = await w.request<CliResult>('cli', {
          args: ['sweep', 'experiment.json', '--jobs', '1', '--tasks', `${a}-${b}`, '--out', 'raw.jsonl'],
          files,
          outputs: ['raw.jsonl'],
        });
        const out = r.outputs['raw.jsonl'];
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
        if (job.store) await keep(fresh);
        for (const [k, v] of fresh) lines.set(k, v);
        underway.delete(w);
        finished += b - a + 1;
        finishedSeconds += (performance.now() - shareStarted) / 1000;
        report();
      }
    };
    this.workers = Array.from({ length: n }, () => new WorkerClient('worker.js'));
    try {
      await Promise.all(this.workers.map((w) => work(w)));
    } catch (e) {
      if (!this.stopped) throw e;
    } finally {
      for (const w of this.workers) w.terminate();
      this.workers = [];
    }
    if (failure) throw failure;
    if (this.stopped || lines.size < tasks) return { raw: '', summary: '', status, messages, cancelled: true };
    let raw = '';
    for (let k = 0; k < tasks; ++k) raw += lines.get(k);
    const s = await runScript(['summarize', 'experiment.json', 'raw.jsonl', '--summary', 'summary.csv'],
      { ...files, 'raw.jsonl': raw }, ['summary.csv']);
    const summary = s.outputs['summary.csv'];
    if (summary === null || summary === undefined) throw refusal(s);
    return { raw, summary, status: Math.max(status, s.status), messages, cancelled: false };
  }
}

// The lines kept of the experiment under way.
export { kept };
