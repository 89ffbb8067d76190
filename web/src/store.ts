// The experiment under way and its finished raw lines, kept in IndexedDB as
// they arrive, so that a reload or a closed tab loses no finished task.
const DB = 'tarno-experiments';

export interface Pending {
  // The experiment's text and the files it names (a scenario file).
  text: string;
  files: Record<string, string>;
  tasks: number;
}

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

// A new experiment replaces the one kept, lines and all.
export async function begin(p: Pending): Promise<void> {
  const t = (await database()).transaction(['experiment', 'lines'], 'readwrite');
  t.objectStore('lines').clear();
  t.objectStore('experiment').put(p, 'current');
  await done(t);
}

export async function pending(): Promise<Pending | null> {
  const t = (await database()).transaction('experiment', 'readonly');
  return ((await request(t.objectStore('experiment').get('current'))) as Pending | undefined) ?? null;
}

export async function keep(lines: Map<number, string>): Promise<void> {
  const t = (await database()).transaction('lines', 'readwrite');
  const s = t.objectStore('lines');
  for (const [task, line] of lines) s.put(line, task);
  await done(t);
}

export async function kept(): Promise<Map<number, string>> {
  const t = (await database()).transaction('lines', 'readonly');
  const s = t.objectStore('lines');
  const [keys, values] = await Promise.all([request(s.getAllKeys()), request(s.getAll())]);
  const m = new Map<number, string>();
  keys.forEach((k, i) => m.set(Number(k), String(values[i])));
  return m;
}

export async function forget(): Promise<void> {
  const t = (await database()).transaction(['experiment', 'lines'], 'readwrite');
  t.objectStore('lines').clear();
  t.objectStore('experiment').clear();
  await done(t);
}
