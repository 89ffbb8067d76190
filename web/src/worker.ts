// The page's worker: the library compiled to WebAssembly. One worker follows
// the live run of the page; another answers window.tarno by running
// tarno-cli's own commands on files in the module's memory.
import type { CliResult, Reply, Request } from './protocol';

declare function importScripts(...urls: string[]): void;
declare function createTarnoModule(options: object): Promise<any>;

const scope = self as unknown as {
  postMessage(message: unknown, transfer?: Transferable[]): void;
  onmessage: ((e: MessageEvent) => void) | null;
};

let M: any = null;
let stdout: string[] = [];
let stderr: string[] = [];

// ---------------------------------------------------------------- the run's sleeps

// A turn of the event loop without a timer's clamping: a message to itself.
const turn = new MessageChannel();
let turnDone: (() => void) | null = null;
turn.port1.onmessage = () => {
  const done = turnDone;
  turnDone = null;
  if (done) done();
};

let wakeUp: (() => void) | null = null;
let wakeTimer: ReturnType<typeof setTimeout> | undefined;

function wake(): void {
  const w = wakeUp;
  wakeUp = null;
  if (wakeTimer !== undefined) clearTimeout(wakeTimer);
  wakeTimer = undefined;
  if (w) w();
}

function post(message: unknown, transfer: Transferable[] = []): void {
  scope.postMessage(message, transfer);
}

// ---------------------------------------------------------------- live worker

let loopOnStack = false;

// Straight to the export, not through ccall: while the run loop sleeps,
// ccall would take any call for one that slept too.
function call(body: object): any {
  const text = JSON.stringify(body);
  const size = M.lengthBytesUTF8(text) + 1;
  const ptr = M._malloc(size);
  try {
    M.stringToUTF8(text, ptr, size);
    return JSON.parse(M.UTF8ToString(M._tarno_call(ptr)));
  } finally {
    M._free(ptr);
  }
}

function frame(body: any): { result: any; transfer: Transferable[] } {
  const f = call(body);
  const transfer: Transferable[] = [];
  if (f.log) {
    const n = f.log.count as number;
    const times = new Float64Array(M.HEAPF64.buffer, f.log.times, n).slice();
    const fields = new Int32Array(M.HEAP32.buffer, f.log.fields, 4 * n).slice();
    f.log.times = times;
    f.log.fields = fields;
    transfer.push(times.buffer, fields.buffer);
  }
  for (const name of Object.keys(f.pictures)) {
    const p = f.pictures[name];
    if (p.drawn && p.pixels) {
      const pixels = new Uint8ClampedArray(M.HEAPU8.buffer, p.pixels, p.width * p.height * 4).slice();
      p.pixels = pixels;
      transfer.push(pixels.buffer);
    } else {
      delete p.pixels;
    }
  }
  return { result: f, transfer };
}

async function live(body: { kind: string; ms?: number }): Promise<any> {
  if (loopOnStack) {
    // The loop is waiting or between two events: the command steers it.
    const cmd = body.kind === 'start' ? 'continue' : body.kind;
    const r = call({ op: 'steer', cmd, ms: body.ms ?? 0 });
    wake();
    return r;
  }
  if (body.kind === 'pause') {
    // Not running: the run control's own answer ("Please start the data sources first !").
    return call({ op: 'steer', cmd: 'pause' });
  }
  if (body.kind === 'stop' || body.kind === 'continue') return call({ op: 'steer', cmd: body.kind });
  const kind = body.kind === 'step' ? 1 : body.kind === 'until' ? 2 : 0;
  loopOnStack = true;
  M._tarno_prepare_run();
  const running = M.ccall('tarno_live', null, ['number', 'number'], [kind, body.ms ?? 0], { async: true });
  void Promise.resolve(running).then(() => {
    loopOnStack = false;
    post({ notice: 'ended', text: '' });
  });
  return { started: true };
}

function writeFile(name: string, bytes: Uint8Array): void {
  M.FS.writeFile(name, bytes);
}

// The name a message quotes: the file's own, without folders.
function fileName(name: string): string {
  const base = String(name).split(/[\\/]/).pop() ?? '';
  const clean = base.replace(/\0/g, '_');
  return clean === '' || clean === '.' || clean === '..' ? 'scenario.json' : clean;
}

function openFile(body: { name: string; bytes: ArrayBuffer; check?: boolean }): any {
  const name = fileName(body.name);
  writeFile(name, new Uint8Array(body.bytes));
  try {
    return call({ op: 'open', name, check: !!body.check });
  } finally {
    M.FS.unlink(name);
  }
}

// ---------------------------------------------------------------- scripting worker

// One tarno-cli command as a fresh process runs it: files in, files out.
function cli(body: { args: string[]; files: Record<string, string>; outputs: string[] }): CliResult {
  for (const name of M.FS.readdir('.')) {
    if (name !== '.' && name !== '..') M.FS.unlink(name);
  }
  for (const [name, text] of Object.entries(body.files)) M.FS.writeFile(name, text);
  stdout = [];
  stderr = [];
  M._tarno_reset_process();
  const status = M.callMain(body.args);
  M._tarno_reset_process();
  const outputs: Record<string, string | null> = {};
  for (const name of body.outputs) {
    try {
      outputs[name] = M.FS.readFile(name, { encoding: 'utf8' });
    } catch {
      outputs[name] = null;
    }
  }
  return { status, stderr, stdout: stdout.join('\n'), outputs };
}

// ---------------------------------------------------------------- messages

async function load(): Promise<void> {
  importScripts('tarno.js');
  M = await createTarnoModule({
    print: (line: string) => stdout.push(line),
    printErr: (line: string) => stderr.push(line),
    tarnoYield: () =>
      new Promise<void>((resolve) => {
        turnDone = resolve;
        turn.port2.postMessage(0);
      }),
    tarnoWait: (ms: number) =>
      new Promise<void>((resolve) => {
        wakeUp = resolve;
        if (ms >= 0) wakeTimer = setTimeout(wake, ms);
      }),
    tarnoNotify: (kind: string, text: string) => post({ notice: kind, text }),
  });
  M.FS.mkdir('/work');
  M.FS.chdir('/work');
}

const loaded = load();

async function handle(r: Request): Promise<Reply & { transfer?: Transferable[] }> {
  await loaded;
  switch (r.kind) {
    case 'init':
      return { id: r.id, ok: true, result: call({ op: 'names' }) };
    case 'call': {
      if (r.body.op === 'frame' || r.body.op === 'picture' || r.body.op === 'fixedState') {
        const f = frame(r.body);
        return { id: r.id, ok: true, result: f.result, transfer: f.transfer };
      }
      const result = call(r.body);
      // A changed setting (the delay) may end a wait early.
      wake();
      return { id: r.id, ok: true, result };
    }
    case 'live':
      return { id: r.id, ok: true, result: await live(r.body) };
    case 'file':
      return { id: r.id, ok: true, result: openFile(r.body) };
    case 'cli':
      return { id: r.id, ok: true, result: cli(r.body) };
  }
  return { id: r.id, ok: false, error: 'unknown request' };
}

scope.onmessage = (e: MessageEvent) => {
  const r = e.data as Request;
  handle(r).then(
    (reply) => {
      const transfer = reply.transfer ?? [];
      delete reply.transfer;
      post(reply, transfer);
    },
    (err: unknown) => post({ id: r.id, ok: false, error: String(err instanceof Error ? err.message : err) }),
  );
};

loaded.then(
  () => post({ notice: 'loaded', text: '' }),
  (err: unknown) => post({ notice: 'loaded', text: String(err) }),
);
