// The experiments under way and their finished raw lines, kept in IndexedDB
// as they arrive, so that a reload or a closed tab loses no finished task.
// Each experiment started has a key of its own, its lines filed under it:
// two tabs, or two cancelled experiments, never touch each other's.
const DB = 'tarno-experiments';

export interface Pending {
  // The experiment's text and the files it names (a scenario file).
  text: string;
  files: Record<string, string>;
  tasks: number;
}

// A record as the storage holds it: what this page wrote, or anything else.
export interface Stored {
  key: string;
  record: unknown;
}

// The key of the one experiment an earlier version of the page kept, its
// lines filed under their task numbers alone.
const LEGACY = 'current';

function open(): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    const r = indexedDB.open(DB, 1);
    r.onupgradeneeded = () => {
      r.result.createObjectStore('experiment');
      r.result.createObjectStore('lines');
    };
    r.onsuccess = () => resolve(r.result);
    r.onerror = () => reject(r.error ?? new Error('the browser storage could not be opened'));
  });
}

let db: Promise<IDBDatabase> | null = null;
function database(): Promise<IDBDatabase> {
  if (!db) db = open();
  return db;
}

function done(t: IDBTransaction): Promise<void> {
  return new Promise((resolve, reject) => {
    t.oncomplete = () => resolve();
    t.onerror = () => reject(t.error ?? new Error('the browser storage failed'));
    t.onabort = () => reject(t.error ?? new Error('the browser storage failed'));
  });
}

function request<T>(r: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    r.onsuccess = () => resolve(r.result);
    r.onerror = () => reject(r.error ?? new Error('the browser storage failed'));
  });
}

function lineKey(key: string, task: number): IDBValidKey {
  return key === LEGACY ? task : [key, task];
}

function linesOf(key: string): IDBKeyRange {
  return key === LEGACY ? IDBKeyRange.bound(-Infinity, Infinity) : IDBKeyRange.bound([key, -Infinity], [key, Infinity]);
}

// A new experiment: its record under a key of its own, which it returns.
export async function begin(p: Pending): Promise<string> {
  const key = `${String(Date.now()).padStart(15, '0')}-${Math.random().toString(36).slice(2, 10)}`;
  const t = (await database()).transaction('experiment', 'readwrite');
  t.objectStore('experiment').put(p, key);
  await done(t);
  return key;
}

// Every experiment kept, the latest first.
export async function pendingAll(): Promise<Stored[]> {
  const t = (await database()).transaction('experiment', 'readonly');
  const s = t.objectStore('experiment');
  const [keys, values] = await Promise.all([request(s.getAllKeys()), request(s.getAll())]);
  return keys.map((k, i) => ({ key: String(k), record: values[i] as unknown })).reverse();
}

export async function pending(key: string): Promise<unknown> {
  const t = (await database()).transaction('experiment', 'readonly');
  return (await request(t.objectStore('experiment').get(key))) as unknown;
}

export async function keep(key: string, lines: Map<number, string>): Promise<void> {
  const t = (await database()).transaction('lines', 'readwrite');
  const s = t.objectStore('lines');
  for (const [task, line] of lines) s.put(line, lineKey(key, task));
  await done(t);
}

// The lines kept under key, by the task they are filed under.
export async function kept(key: string): Promise<Map<number, unknown>> {
  const t = (await database()).transaction('lines', 'readonly');
  const s = t.objectStore('lines');
  const [keys, values] = await Promise.all([request(s.getAllKeys(linesOf(key))), request(s.getAll(linesOf(key)))]);
  const m = new Map<number, unknown>();
  keys.forEach((k, i) => m.set(Number(Array.isArray(k) ? k[1] : k), values[i]));
  return m;
}

export async function forget(key: string): Promise<void> {
  const t = (await database()).transaction(['experiment', 'lines'], 'readwrite');
  t.objectStore('lines').delete(linesOf(key));
  t.objectStore('experiment').delete(key);
  await done(t);
}
