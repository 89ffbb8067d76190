// tarno-cli's commands in workers of their own, and window.tarno on them.
// A command runs as a fresh tarno-cli process runs it, on files in the
// module's memory; the live run of the page is never touched.
import { WorkerClient } from './client';
import type { CliResult } from './protocol';

let scripting: WorkerClient | null = null;
let queue: Promise<unknown> = Promise.resolve();

function scriptWorker(): WorkerClient {
  if (!scripting) scripting = new WorkerClient('worker.js');
  return scripting;
}

export function scriptReady(): Promise<void> {
  return scriptWorker().loaded;
}

// One command after the other on the scripting worker. A worker that
// failed (out of memory) is replaced for the next command.
export function runScript(args: string[], files: Record<string, string>, outputs: string[]): Promise<CliResult> {
  const next = queue.then(async () => {
    const w = scriptWorker();
    try {
      return await w.request<CliResult>('cli', { args, files, outputs });
    } catch (e) {
      w.terminate();
      if (scripting === w) scripting = null;
      throw e;
    }
  });
  queue = next.catch(() => {});
  return next;
}

// A command on a worker of its own (one share of a sweep).
async function runAlone(args: string[], files: Record<string, string>, outputs: string[]): Promise<CliResult> {
  const w = new WorkerClient('worker.js');
  try {
    await w.loaded;
    return await w.request<CliResult>('cli', { args, files, outputs });
  } finally {
    w.terminate();
  }
}

function refusal(r: CliResult): Error {
  return new Error(r.stderr[r.stderr.length - 1] ?? `tarno-cli: ended with status ${r.status}`);
}

function lengthArgs(until: unknown): string[] {
  if (until === undefined) return [];
  const list = Array.isArray(until) ? until : [until];
  return list.flatMap((ms) => ['--until', String(ms)]);
}

// Besides the texts: tarno-cli's exit status (1 when a run or task was
// refused) and what it wrote on standard error.
interface Outcome {
  status: number;
  messages: string[];
}

export interface TarnoApi {
  ready: Promise<void>;
  run(scenarioText: string, options?: { until?: number[] }): Promise<{ trace: string; stats: string } & Outcome>;
  sweep(experimentText: string, options?: { workers?: number }): Promise<{ raw: string; summary: string } & Outcome>;
  automation(options?: { trials?: number; trialDuration?: number; useBuiltin?: boolean }): Promise<
    { results: string; data: string } & Outcome
  >;
  open(scenarioText: string): Promise<void>;
}

export function makeApi(open: (text: string) => Promise<void>, ready: Promise<void>): TarnoApi {
  return {
    ready,
    async run(scenarioText, options = {}) {
      const r = await runScript(
        ['run', 'scenario.json', '--trace', 'trace.csv', '--stats', 'stats.jsonl', ...lengthArgs(options.until)],
        { 'scenario.json': String(scenarioText) },
        ['trace.csv', 'stats.jsonl'],
      );
      if (r.status === 2 || r.outputs['trace.csv'] === null || r.outputs['stats.jsonl'] === null) throw refusal(r);
      return { trace: r.outputs['trace.csv'] ?? '', stats: r.outputs['stats.jsonl'] ?? '', status: r.status, messages: r.stderr };
    },
    async sweep(experimentText, options = {}) {
      const files = { 'experiment.json': String(experimentText) };
      const workers = Math.max(1, Math.floor(Number(options.workers ?? 1)) || 1);
      if (workers === 1) {
        const r = await runScript(
          ['sweep', 'experiment.json', '--out', 'raw.jsonl', '--summary', 'summary.csv', '--jobs', '1'],
          files,
          ['raw.jsonl', 'summary.csv'],
        );
        if (r.status === 2 || r.outputs['raw.jsonl'] === null || r.outputs['summary.csv'] === null) throw refusal(r);
        return { raw: r.outputs['raw.jsonl'] ?? '', summary: r.outputs['summary.csv'] ?? '', status: r.status, messages: r.stderr };
      }
      // The tasks in contiguous shares, one worker each; their lines in
      // task order are the whole raw file, and the summary is made of it.
      const count = await runScript(['sweep', 'experiment.json', '--count'], files, []);
      if (count.status !== 0) throw refusal(count);
      const tasks = Number(count.stdout.trim());
      const n = Math.min(workers, Math.max(1, tasks));
      const per = Math.ceil(tasks / n);
      const shares: Promise<CliResult>[] = [];
      for (let i = 0; i < n && i * per < tasks; ++i) {
        const a = i * per;
        const b = Math.min(tasks - 1, a + per - 1);
        shares.push(runAlone(['sweep', 'experiment.json', '--jobs', '1', '--tasks', `${a}-${b}`, '--out', 'raw.jsonl'],
          files, ['raw.jsonl']));
      }
      const results = await Promise.all(shares);
      for (const r of results) if (r.status === 2 || r.outputs['raw.jsonl'] === null) throw refusal(r);
      const raw = results.map((r) => r.outputs['raw.jsonl'] ?? '').join('');
      const s = await runScript(['summarize', 'experiment.json', 'raw.jsonl', '--summary', 'summary.csv'],
        { ...files, 'raw.jsonl': raw }, ['summary.csv']);
      if (s.outputs['summary.csv'] === null) throw refusal(s);
      const messages = results.flatMap((r) => r.stderr.filter((l) => !l.startsWith('tasks ')));
      return { raw, summary: s.outputs['summary.csv'] ?? '', status: Math.max(s.status, ...results.map((r) => r.status)), messages };
    },
    async automation(options = {}) {
      const args = ['automation', '--results', 'results.txt', '--data', 'data.txt'];
      if (options.trials !== undefined) args.push('--trials', String(options.trials));
      if (options.trialDuration !== undefined) args.push('--trial-duration', String(options.trialDuration));
      if (options.useBuiltin) args.push('--use-builtin');
      const r = await runScript(args, {}, ['results.txt', 'data.txt']);
      if (r.status === 2 || r.outputs['results.txt'] === null) throw refusal(r);
      return { results: r.outputs['results.txt'] ?? '', data: r.outputs['data.txt'] ?? '', status: r.status, messages: r.stderr };
    },
    open,
  };
}
