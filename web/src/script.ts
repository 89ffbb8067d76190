// tarno-cli's commands in workers of their own, and window.tarno on them.
// A command runs as a fresh tarno-cli process runs it, on files in the
// module's memory; the live run of the page is never touched.
import { WorkerClient } from './client';
import { MAX_OUTPUT_BYTES, type CliResult } from './protocol';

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

// tarno-cli's one line on why a command was refused.
export function refusal(r: CliResult): Error {
  return new Error(r.stderr[r.stderr.length - 1] ?? `tarno-cli: ended with status ${r.status}`);
}

// The limit the page holds an output to, and what to do past it.
export function tooLargeText(what: string): string {
  return `${what} would be larger than the ${MAX_OUTPUT_BYTES / 1048576} MB the page can hold, so nothing is kept; ` +
    'tarno-cli (or its Node build, node tarno-cli.js) writes it to a file of any size.';
}

// A command whose output outgrew the page: refused, never an empty success.
export function tooLarge(r: CliResult): Error | null {
  return r.tooLarge?.length ? new Error(tooLargeText(r.tooLarge.join(' and '))) : null;
}

function lengthArgs(until: unknown): string[] {
  if (until === undefined) return [];
  const list = Array.isArray(until) ? until : [until];
  return list.flatMap((ms) => ['--until', String(ms)]);
}

// tarno-cli run on a scenario's text: its trace and stats, the runs as long
// as until gives (one length or a list), else the scenario's own.
export function runScenario(scenarioText: string, until: unknown): Promise<CliResult> {
  return runScript(
    ['run', 'scenario.json', '--trace', 'trace.csv', '--stats', 'stats.jsonl', ...lengthArgs(until)],
    { 'scenario.json': scenarioText },
    ['trace.csv', 'stats.jsonl'],
  );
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

// sweep: the page's own pool (experiments.ts), which spreads the tasks over workers.
export function makeApi(
  open: (text: string) => Promise<void>,
  sweep: TarnoApi['sweep'],
  ready: Promise<void>,
): TarnoApi {
  return {
    ready,
    async run(scenarioText, options = {}) {
      const r = await runScenario(String(scenarioText), options.until);
      const large = tooLarge(r);
      if (large) throw large;
      if (r.status === 2 || r.outputs['trace.csv'] === null || r.outputs['stats.jsonl'] === null) throw refusal(r);
      return { trace: r.outputs['trace.csv'] ?? '', stats: r.outputs['stats.jsonl'] ?? '', status: r.status, messages: r.stderr };
    },
    sweep,
    async automation(options = {}) {
      const args = ['automation', '--results', 'results.txt', '--data', 'data.txt'];
      if (options.trials !== undefined) args.push('--trials', String(options.trials));
      if (options.trialDuration !== undefined) args.push('--trial-duration', String(options.trialDuration));
      if (options.useBuiltin) args.push('--use-builtin');
      const r = await runScript(args, {}, ['results.txt', 'data.txt']);
      const large = tooLarge(r);
      if (large) throw large;
      if (r.status === 2 || r.outputs['results.txt'] === null) throw refusal(r);
      return { results: r.outputs['results.txt'] ?? '', data: r.outputs['data.txt'] ?? '', status: r.status, messages: r.stderr };
    },
    open,
  };
}
