// The page's worker: the library compiled to WebAssembly. One worker follows
// the live run of the page, advancing it in short batches between which it
// hears the page; another answers window.tarno by running tarno-cli's own
// commands on files in the module's memory.
import { MAX_OUTPUT_BYTES, SHARED_MODULE, type CliResult, type Reply, type Request } from './protocol';

declare function importScripts(...urls: string[]): void;
declare function createTarnoModule(options: object): Promise<any>;

const scope = self as unknown as {
  postMessage(message: unknown, transfer?: Transferable[]): void;
  onmessage: ((e: MessageEvent) => void) | null;
};

let M: any = null;
let stdout: string[] = [];
let stderr: string[] = [];
// The outputs of the command under way that each of its progress lines
// carries as they stand, so that a command cut short keeps what it wrote.
let watched: string[] = [];
// The files of the command under way that grew past MAX_OUTPUT_BYTES.
const tooLarge = new Set<string>();

function readOutputs(names: string[]): Record<string, string | null> {
  const outputs: Record<string, string | null> = {};
  for (const name of names) {
    try {
      outputs[name] = M.FS.readFile(name, { encoding: 'utf8' });
    } catch {
      outputs[name] = null;
    }
  }
  return outputs;
}

// ---------------------------------------------------------------- the run's batches

// A turn of the event loop without a timer's clamping: a message to itself.
const turn = new MessageChannel();
let afterTurn: (() => void) | null = null;
turn.port1.onmessage = () => {
  const next = afterTurn;
  afterTurn = null;
  if (next) next();
};

// Whether a run's loop is open, and whether its batches are going.
let inLoop = false;
let advancing = false;
// A batch lasts about this long: a command waits no longer, and the page's
// frame requests are answered within a frame.
const BATCH_MS = 6;

function advance(): void {
  const why = M._tarno_advance(BATCH_MS);
  if (why === 0) {
    inLoop = false;
    advancing = false;
    post({ notice: 'ended', text: '' });
  } else if (why === 1) {
    // Standing still: a command or the delay's timer moves it on.
    advancing = false;
  } else {
    afterTurn = advance;
    turn.port2.postMessage(0);
  }
}

function kick(): void {
  if (!inLoop || advancing) return;
  advancing = true;
  afterTurn = advance;
  turn.port2.postMessage(0);
}

// The shell's timers: periodic until killed, a new setting restarting one.
const timers = new Map<number, ReturnType<typeof setInterval>>();
function setTimer(id: number, ms: number): void {
  killTimer(id);
  timers.set(
    id,
    setInterval(() => {
      M._tarno_timer(id);
      kick();
    }, ms),
  );
}
function killTimer(id: number): void {
  const t = timers.get(id);
  if (t !== undefined) clearInterval(t);
  timers.delete(id);
}

function post(message: unknown, transfer: Transferable[] = []): void {
  scope.postMessage(message, transfer);
}

// ---------------------------------------------------------------- live worker

// Straight to the export, the text through the module's memory.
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
  for (const name of Object.keys(f.pictures ?? {})) {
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

// Start, Pause, Stop, Step and Run Until: the command, then the batches of
// the run it opened or steered.
function live(body: { kind: string; ms?: number; n?: number }): any {
  const r = call({ op: 'steer', cmd: body.kind === 'continue' ? 'start' : body.kind, ms: body.ms ?? 0, n: body.n ?? 0 });
  const was = inLoop;
  inLoop = !!r.inLoop;
  if (was && !inLoop) post({ notice: 'ended', text: '' });
  kick();
  return r;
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
function cli(body: { args: string[]; files: Record<string, string>; outputs: string[]; watch?: boolean }): CliResult {
  for (const name of M.FS.readdir('.')) {
    if (name !== '.' && name !== '..') M.FS.unlink(name);
  }
  // A file named by a path (an experiment's "../scenario.json") goes where
  // the path leads, its folders made, and goes again after the command.
  for (const [name, text] of Object.entries(body.files)) {
    const parts = name.split('/').slice(0, -1);
    for (let i = 1; i <= parts.length; ++i) {
      const dir = parts.slice(0, i).join('/');
      if (dir !== '' && dir !== '.' && dir !== '..' && !M.FS.analyzePath(dir).exists) M.FS.mkdir(dir);
    }
    M.FS.writeFile(name, text);
  }
  stdout = [];
  stderr = [];
  tooLarge.clear();
  watched = body.watch ? body.outputs : [];
  M._tarno_reset_process();
  let status = 0;
  try {
    status = M.callMain(body.args);
  } finally {
    watched = [];
  }
  M._tarno_reset_process();
  const outputs = readOutputs(body.outputs);
  for (const name of Object.keys(body.files)) {
    try {
      M.FS.unlink(name);
    } catch {
      // gone already
    }
  }
  return { status, stderr, stdout: stdout.join('\n'), outputs, tooLarge: [...tooLarge] };
}

// ---------------------------------------------------------------- messages

// The page compiles the WebAssembly once and sends it first of all to each
// worker it names so (null: this worker fetches and compiles its own, as
// one made without that name does).
let gotModule: (m: WebAssembly.Module | null) => void = () => {};
const sharedModule =
  (self as unknown as { name: string }).name === SHARED_MODULE
    ? new Promise<WebAssembly.Module | null>((resolve) => (gotModule = resolve))
    : Promise.resolve(null);

async function load(): Promise<void> {
  importScripts('tarno.js');
  const compiled = await sharedModule;
  M = await createTarnoModule({
    ...(compiled
      ? {
          instantiateWasm(imports: WebAssembly.Imports, done: (instance: WebAssembly.Instance, module: WebAssembly.Module) => void) {
            void WebAssembly.instantiate(compiled, imports).then((instance) => done(instance, compiled));
            return {};
          },
        }
      : {}),
    print: (line: string) => stdout.push(line),
    // Also as it comes: a command's progress (the automation's trials) is
    // shown while the command runs.
    printErr: (line: string) => {
      stderr.push(line);
      post(watched.length ? { notice: 'stderr', text: line, outputs: readOutputs(watched) } : { notice: 'stderr', text: line });
    },
    tarnoSetTimer: setTimer,
    tarnoKillTimer: killTimer,
    tarnoNotify: (kind: string, text: string) => post({ notice: kind, text }),
  });
  M.FS.mkdir('/work');
  M.FS.chdir('/work');
  // A file that would outgrow what the page can hold fails with "File too
  // large" (EFBIG), as tarno-cli's writes fail on a full disk.
  const write = M.FS.write;
  M.FS.write = function (stream: any, _buffer: unknown, _offset: number, length: number, position?: number) {
    const at = typeof position === 'number' ? position : stream.position;
    if (M.FS.isFile(stream.node.mode) && at + length > MAX_OUTPUT_BYTES) {
      tooLarge.add(String(stream.path).replace(/^\/work\//, ''));
      throw new M.FS.ErrnoError(22);
    }
    return write.apply(this, arguments);
  };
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
      return { id: r.id, ok: true, result };
    }
    case 'live':
      return { id: r.id, ok: true, result: live(r.body) };
    case 'file':
      return { id: r.id, ok: true, result: openFile(r.body) };
    case 'cli':
      return { id: r.id, ok: true, result: cli(r.body) };
  }
  return { id: r.id, ok: false, error: 'unknown request' };
}

scope.onmessage = (e: MessageEvent) => {
  if (e.data && 'wasm' in e.data) {
    gotModule(e.data.wasm as WebAssembly.Module | null);
    return;
  }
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
