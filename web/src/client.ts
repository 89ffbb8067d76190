// The page's side of a worker: requests answered by id, and its notices.
import { SHARED_MODULE, type Notice, type Reply } from './protocol';

// The simulator's WebAssembly, compiled once for the page: every worker
// instantiates it instead of fetching and compiling a copy of its own.
let compiled: Promise<WebAssembly.Module | null> | null = null;
function wasmModule(): Promise<WebAssembly.Module | null> {
  if (!compiled)
    compiled = WebAssembly.compileStreaming(fetch('tarno.wasm')).catch(async () => {
      try {
        return await WebAssembly.compile(await (await fetch('tarno.wasm')).arrayBuffer());
      } catch {
        return null;  // each worker tries for itself, and says why it cannot
      }
    });
  return compiled;
}

export class WorkerClient {
  private worker: Worker;
  private next = 1;
  private waiting = new Map<number, { resolve: (v: any) => void; reject: (e: Error) => void }>();
  private listeners: ((n: Notice) => void)[] = [];
  private ended = false;
  readonly loaded: Promise<void>;

  constructor(url: string) {
    this.worker = new Worker(url, { name: SHARED_MODULE });
    void wasmModule().then((m) => this.worker.postMessage({ wasm: m }));
    let loadedResolve: () => void = () => {};
    let loadedReject: (e: Error) => void = () => {};
    this.loaded = new Promise<void>((resolve, reject) => {
      loadedResolve = resolve;
      loadedReject = reject;
    });
    this.worker.onmessage = (e: MessageEvent) => {
      const data = e.data as Reply & Notice;
      if ('notice' in data && data.notice !== undefined) {
        if (data.notice === 'loaded') {
          if (data.text) loadedReject(new Error('The simulator could not be loaded: ' + data.text));
          else loadedResolve();
        }
        for (const l of this.listeners) l(data);
        return;
      }
      const w = this.waiting.get(data.id);
      if (!w) return;
      this.waiting.delete(data.id);
      if (data.ok) w.resolve(data.result);
      else w.reject(new Error(data.error ?? 'the worker failed'));
    };
    this.worker.onerror = (e: ErrorEvent) => {
      this.ended = true;
      loadedReject(new Error('The simulator could not be loaded: ' + (e.message || 'worker error')));
      for (const w of this.waiting.values()) w.reject(new Error(e.message || 'the worker failed'));
      this.waiting.clear();
    };
  }

  request<T = any>(kind: string, body: unknown, transfer: Transferable[] = []): Promise<T> {
    const id = this.next++;
    return new Promise<T>((resolve, reject) => {
      this.waiting.set(id, { resolve, reject });
      this.worker.postMessage({ id, kind, body }, transfer);
    });
  }

  // Returns what stops the listener hearing.
  onNotice(listener: (n: Notice) => void): () => void {
    this.listeners.push(listener);
    return () => {
      this.listeners = this.listeners.filter((l) => l !== listener);
    };
  }

  // Whether it can take requests: not terminated, not failed.
  get alive(): boolean {
    return !this.ended;
  }

  terminate(): void {
    this.ended = true;
    this.worker.terminate();
    for (const w of this.waiting.values()) w.reject(new Error('cancelled'));
    this.waiting.clear();
  }
}
