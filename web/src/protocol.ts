// The messages between the page and its workers.

// A view of a display: the part of its canvas the page shows.
export interface View {
  x: number;
  y: number;
  width: number;
  height: number;
  whole?: boolean;
}

export interface Picture {
  width: number;
  height: number;
  // Where the pixels lie on the canvas: the scroll position the library
  // allows, which stops a pixel short of the far edge as the desktop's does.
  x: number;
  y: number;
  canvasWidth: number;
  canvasHeight: number;
  drawn: boolean;
  pixels?: Uint8ClampedArray;
}

export interface LogBatch {
  count: number;
  times: Float64Array;
  // Per row: source, type, outcome, index into protocols.
  fields: Int32Array;
  protocols: string[];
}

export interface Frame {
  reset: boolean;
  state: string;
  running: boolean;
  paused: boolean;
  time: number;
  // Events handled since the worker started (for a rate), and by this run.
  events: number;
  runEvents: number;
  // How long the worker took to paint the pictures of this frame.
  paintMs?: number;
  sources: number;
  buttons: boolean;
  log: LogBatch;
  // The statistics' lines in words, labelled and with their units.
  statistics: string[];
  pictures: Record<string, Picture>;
}

export interface Row {
  type: string;
  details: string;
  slotted: string;
  protocol: string;
  serial: string;
}

export interface Model {
  rows: Row[];
  defaultLabel: string;
  defaultProtocol: string;
  useBuiltin: boolean;
  dsusec: number;
  runs: number[];
  seed: number | null;
  buttons: boolean;
  running: boolean;
  opened?: boolean;
  error?: string;
}

export interface Names {
  kinds: Record<string, string>;
  // The display settings' bounds and first values, by key ("dsusec").
  displaySettings: Record<string, { low: number; high: number; start: number }>;
  outcomes: string[];
  protocols: string[];
  // G, packet attempts per packet time, for one unit of the automation's load.
  offeredLoadPerLoad: number;
  // What Add starts from on the page: a source that runs.
  firstVisit: { defaultProtocol: string; count: number; lambda: number };
}

// Page to worker: a request with an id, answered by a Reply with the same id.
export interface Request {
  id: number;
  kind: 'call' | 'live' | 'file' | 'cli' | 'init';
  body: any;
}

export interface Reply {
  id: number;
  ok: boolean;
  result?: any;
  error?: string;
}

// Worker to page, unasked: a message box of the run, the run holding still,
// the source buttons, the run loop's end.
export interface Notice {
  notice: 'message' | 'held' | 'buttons' | 'ended' | 'loaded' | 'stderr';
  text: string;
  // With a progress line of a command that watches its outputs: them as they stand.
  outputs?: Record<string, string | null>;
}

// What a tarno-cli command of the scripting worker gives back.
export interface CliResult {
  status: number;
  stderr: string[];
  stdout: string;
  outputs: Record<string, string | null>;
  // The outputs that outgrew what the page can hold (their writing failed).
  tooLarge?: string[];
}

// The page holds an output as one text, and a text cannot be much over
// 512 MB: a file of the scripting worker may grow to this, and then its
// writing fails as on a full disk, with tarno-cli's own message and status.
export const MAX_OUTPUT_BYTES = 256 * 1024 * 1024;

// The name of a worker to which the page sends its compiled WebAssembly
// ({wasm: module}) before anything else.
export const SHARED_MODULE = 'tarno-shared-module';
