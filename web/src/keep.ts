// The sources on the page kept by the browser for this site, as the settings
// are: a reload or a closed tab finds them again. A page whose sources
// changed since they were last opened or saved asks before it goes.
import { openBytes } from './files';
import { app, say } from './state';

const KEY = 'tarno.sources.v1';

let unsaved = false;
// Changes are kept from the moment the last visit's sources are back: the
// page's own start (its settings given to the worker) must not replace them.
let watching = false;
let keepTimer: ReturnType<typeof setTimeout> | undefined;

// What was opened or saved is the user's file: leaving loses nothing of it.
export function markSaved(): void {
  unsaved = false;
}

async function keep(): Promise<void> {
  try {
    if (app.model.rows.length === 0) {
      localStorage.removeItem(KEY);
      return;
    }
    const r = await app.call<{ text?: string }>({ op: 'save' });
    if (r.text !== undefined) localStorage.setItem(KEY, JSON.stringify({ name: app.fileName, text: r.text }));
  } catch {
    // A browser that keeps nothing (private mode, storage full) keeps no sources.
  }
}

export function buildKeep(): void {
  app.onModel(() => {
    if (!watching) return;
    unsaved = app.model.rows.length > 0;
    clearTimeout(keepTimer);
    // Soon, and once for a burst of changes (a slider dragged).
    keepTimer = setTimeout(() => void keep(), 50);
  });
  window.addEventListener('beforeunload', (e) => {
    if (!unsaved) return;
    e.preventDefault();
    // Older browsers ask only when a text is set.
    e.returnValue = '';
  });
}

// The sources of the last visit, before any link is opened (a link then
// asks before it replaces them).
export async function restoreSources(): Promise<void> {
  let kept: { name?: unknown; text?: unknown } | null = null;
  try {
    kept = JSON.parse(localStorage.getItem(KEY) ?? 'null');
  } catch {
    kept = null;
  }
  try {
    if (!kept || typeof kept.text !== 'string') return;
    const name = typeof kept.name === 'string' && kept.name ? kept.name : 'scenario.json';
    const refused = await openBytes(name, new TextEncoder().encode(kept.text).buffer as ArrayBuffer, false);
    if (refused === null) say(`The sources of your last visit are back: ${app.model.rows.length} data sources.`);
  } finally {
    watching = true;
  }
}
