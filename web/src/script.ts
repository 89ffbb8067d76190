// tarno-cli's commands in workers of their own, and window.tarno on them.
// A command runs as a fresh tarno-cli process runs it, on files in the
// module's memory; the live run of the page is never touched.
import { WorkerClient } from './client';
import { MAX_OUTPUT_BYTES, type CliResult } from './protocol';

// The scripting workers: started once for the page and handed from one
// command to the next (an experiment takes several at once). A worker cut
// short (a cancel, out of memory) is ended, and a new one starts when asked.
const idle: WorkerClient[] = [];

export function takeWorker(): WorkerClient {
  return idle.pop() ?? new WorkerClient('worker.js');
}

export function giveBack(w: WorkerClient): void {
  if (w.alive && !idle.includes(w)) idle.push(w);
}

export async function scriptReady(): Promise<void> {
  const w = takeWorker();
  await w.loaded;
  giveBack(w);
}

// Commands go one after the other in their lane: the page's own (counts,
// summaries, Trace & stats) never wait behind window.tarno's calls.
export type Lane = 'page' | 'api';
const lanes: Record<Lane, Promise<unknown>> = { page: Promise.resolve(), api: Promise.resolve() };

// One tarno-cli command on a scripting worker. signal cancels it: the
// worker running it is ended, and the call rejects with the signal's reason.
export function runScript(
  args: string[],
  files: Record<string, string>,
  outputs: string[],
  options: { lane?: Lane; signal?: AbortSignal } = {},
): Promise<CliResult> {
  const lane = options.lane ?? 'page';
  const signal = options.signal;
  const next = lanes[lane].then(async () => {
    signal?.throwIfAborted();
    const w = takeWorker();
    const stop = () => w.terminate();
    signal?.addEventListener('abort', stop);
    try {
      await w.loaded;
      const r = await w.request<CliResult>('cli', { args, files, outputs });
      giveBack(w);
      return r;
    } catch (e) {
      w.terminate();
      signal?.throwIfAborted();
      throw e;
    } finally {
      signal?.removeEventListener('abort', stop);
    }
  });
  lanes[lane] = next.catch(() => {});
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

// At most this many run lengths in one call: each is an argument of the command.
const MAX_RUNS = 10000;

function lengthArgs(until: unknown): string[] {
  if (until === undefined) return [];
  const list = Array.isArray(until) ? until : [until];
  if (list.length > MAX_RUNS) throw new Error(`until: at most ${MAX_RUNS} run lengths, not ${list.length}`);
  return list.flatMap((ms) => ['--until', String(ms)]);
}

// tarno-cli run on a scenario's text: its trace and stats, the runs as long
// as until gives (one length or a list), else the scenario's own.
export function runScenario(
  scenarioText: string,
  until: unknown,
  options: { lane?: Lane; signal?: AbortSignal } = {},
): Promise<CliResult> {
  return runScript(
    ['run', 'scenario.json', '--trace', 'trace.csv', '--stats', 'stats.jsonl', ...lengthArgs(until)],
    { 'scenario.json': scenarioText },
    ['trace.csv', 'stats.jsonl'],
    options,
  );
}

// The options of a call: an object (or none) with only the keys it takes,
// a signal that is an AbortSignal. Anything else is refused by name.
const WORKERS_MAX = 64;
function optionsOf(call: string, options: unknown, keys: string[]): Record<string, unknown> {
  if (options === undefined) return {};
  if (typeof options !== 'object' || options === null || Array.isArray(options))
    throw new Error(`tarno.${call}: the options must be an object (${keys.join(', ')}), not ${options === null ? 'null' : Array.isArray(options) ? 'an array' : typeof options}`);
  const o = options as Record<string, unknown>;
  for (const k of Object.keys(o))
    if (!keys.includes(k)) throw new Error(`tarno.${call}: no option "${k.slice(0, 40)}" (the options: ${keys.join(', ')})`);
  if (o.signal !== undefined && !(o.signal instanceof AbortSignal)) throw new Error(`tarno.${call}: signal must be an AbortSignal`);
  return o;
}

// The Workers field's bound, for tarno.sweep alike.
export function workersOf(call: string, workers: unknown): number {
  if (workers === undefined) return 1;
  if (typeof workers !== 'number' || !Number.isInteger(workers) || workers < 1 || workers > WORKERS_MAX)
    throw new Error(`tarno.${call}: workers must be an integer from 1 to ${WORKERS_MAX}, as the Workers field takes`);
  return workers;
}

// Besides the texts: tarno-cli's exit status (1 when a run or task was
// refused) and what it wrote on standard error.
interface Outcome {
  status: number;
  messages: string[];
}

export interface TarnoApi {
  ready: Promise<void>;
  run(scenarioText: string, options?: { until?: number[]; signal?: AbortSignal }): Promise<{ trace: string; stats: string } & Outcome>;
  sweep(experimentText: string, options?: { workers?: number; signal?: AbortSignal }): Promise<{ raw: string; summary: string } & Outcome>;
  automation(options?: { trials?: number; trialDuration?: number; useBuiltin?: boolean; signal?: AbortSignal }): Promise<
    { results: string; data: string } & Outcome
  >;
  open(scenarioText: string): Promise<void>;
}

// sweep: the page's own pool (experiments.ts), which spreads the tasks over workers.
export function makeApi(
  open: (text: string) => Promise<void>,
  sweep: (text: string, options: { workers: number; signal?: AbortSignal }) => ReturnType<TarnoApi['sweep']>,
  ready: Promise<void>,
): TarnoApi {
  return {
    ready,
    async run(scenarioText, options) {
      const o = optionsOf('run', options, ['until', 'signal']);
      const signal = o.signal as AbortSignal | undefined;
      const r = await runScenario(String(scenarioText), o.until, { lane: 'api', signal });
      const large = tooLarge(r);
      if (large) throw large;
      if (r.status === 2 || r.outputs['trace.csv'] === null || r.outputs['stats.jsonl'] === null) throw refusal(r);
      return { trace: r.outputs['trace.csv'] ?? '', stats: r.outputs['stats.jsonl'] ?? '', status: r.status, messages: r.stderr };
    },
    async sweep(experimentText, options) {
      const o = optionsOf('sweep', options, ['workers', 'signal']);
      return sweep(String(experimentText), { workers: workersOf('sweep', o.workers), signal: o.signal as AbortSignal | undefined });
    },
    async automation(options) {
      const o = optionsOf('automation', options, ['trials', 'trialDuration', 'useBuiltin', 'signal']);
      const args = ['automation', '--results', 'results.txt', '--data', 'data.txt'];
      if (o.trials !== undefined) args.push('--trials', String(o.trials));
      if (o.trialDuration !== undefined) args.push('--trial-duration', String(o.trialDuration));
      if (o.useBuiltin) args.push('--use-builtin');
      const r = await runScript(args, {}, ['results.txt', 'data.txt'], { lane: 'api', signal: o.signal as AbortSignal | undefined });
      const large = tooLarge(r);
      if (large) throw large;
      if (r.status === 2 || r.outputs['results.txt'] === null) throw refusal(r);
      return { results: r.outputs['results.txt'] ?? '', data: r.outputs['data.txt'] ?? '', status: r.status, messages: r.stderr };
    },
    open,
  };
}
