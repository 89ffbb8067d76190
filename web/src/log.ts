// "Event Log": the last 10,000 handled events of the run, newest at the
// bottom, with what became of each; a filter by source, and Copy (or
// Ctrl+C) as tab-separated text. It records only while it is open, so that
// a run with the log closed pays nothing for it. Only the rows in sight are
// made, so that it follows a fast run.
import { byId, el, foldable } from './dom';
import { clickSelect } from './selection';
import type { LogBatch } from './protocol';
import { selectSource } from './sources';
import { app } from './state';

const CAPACITY = 10000;
const ROW = 24;
const HEADINGS = ['Time (ms)', 'Event', 'Source', 'Protocol', 'Outcome'];

// Every source's rows, oldest first: a ring of CAPACITY.
const times = new Float64Array(CAPACITY);
const fields = new Int32Array(4 * CAPACITY);
const seqs = new Float64Array(CAPACITY);
let start = 0;
let count = 0;
let nextSeq = 0;
let protocols: string[] = [];

// The rows the filter lets through, by sequence number, oldest first; with
// no filter every row is shown and this stays empty.
let shownSeqs: number[] = [];
let filter = -1;
let sourceCount = -1;
let selectedSeqs = new Set<number>();
let anchorSeq = -1;
let follow = true;

function at(k: number): number {
  return (start + k) % CAPACITY;
}

function passes(pos: number): boolean {
  return filter < 0 || fields[4 * pos] === filter;
}

function cellText(pos: number, column: number): string {
  const f = 4 * pos;
  switch (column) {
    case 0:
      return times[pos].toFixed(3);
    case 1:
      return app.names.kinds[String(fields[f + 1])] ?? '?';
    case 2:
      return String(fields[f] + 1);
    case 3:
      return fields[f + 3] >= 0 ? (protocols[fields[f + 3]] ?? '') : '';
    default:
      return app.names.outcomes[fields[f + 2]] ?? '';
  }
}

export function isLogOpen(): boolean {
  return app.settings.logOpen;
}

export function buildLog(): void {
  foldable('log', app.settings.logOpen, (open) => {
    app.settings.logOpen = open;
    app.save();
    app.wantFrame();
    if (open) render();
  });
  byId<HTMLSelectElement>('log-filter').addEventListener('change', (e) => {
    const v = Number((e.target as HTMLSelectElement).value);
    filter = v <= 0 ? -1 : v - 1;
    rebuildShown();
    follow = true;
    render();
  });
  byId('log-copy').addEventListener('click', () => void copy());
  const view = byId('log-view');
  view.addEventListener('scroll', () => {
    // The scroll a render made to follow the newest row has been drawn already.
    if (view.scrollTop === renderedTop) return;
    follow = view.scrollTop + view.clientHeight >= view.scrollHeight - ROW;
    render();
  });
  view.addEventListener('keydown', (e) => {
    if ((e.ctrlKey || e.metaKey) && e.key === 'c') {
      e.preventDefault();
      void copy();
    } else if ((e.ctrlKey || e.metaKey) && e.key === 'a') {
      e.preventDefault();
      selectedSeqs = new Set(Array.from({ length: shownCount() }, (_, i) => seqs[shownAt(i)]));
      render();
    }
  });
  new ResizeObserver(() => {
    viewHeight = view.clientHeight;
    render();
  }).observe(view);
  // One listener for every row: which row is the event's.
  const rows = byId('log-rows');
  const rowSeq = (e: Event) => {
    const tr = (e.target as HTMLElement).closest<HTMLElement>('.log-row');
    return tr?.dataset.seq !== undefined ? Number(tr.dataset.seq) : null;
  };
  rows.addEventListener('mousedown', (e) => {
    const seq = rowSeq(e);
    if (seq === null) return;
    e.preventDefault();
    view.focus();
    choose(seq, e.shiftKey, e.ctrlKey || e.metaKey);
  });
  rows.addEventListener('dblclick', (e) => {
    const seq = rowSeq(e);
    if (seq !== null && seq >= nextSeq - count) selectSource(fields[4 * posOfSeq(seq)]);
  });
  setSourceCount(0);
  render();
}

export function setSourceCount(n: number): void {
  if (n === sourceCount) return;
  sourceCount = n;
  const select = byId<HTMLSelectElement>('log-filter');
  const current = filter + 1;
  select.replaceChildren(el('option', { value: '0', text: 'All' }));
  for (let i = 1; i <= n; ++i) select.append(el('option', { value: String(i), text: String(i) }));
  // A source that no longer exists shows every source again.
  const keep = current >= 0 && current <= n ? current : 0;
  select.value = String(keep);
  if (keep !== current) {
    filter = keep - 1;
    rebuildShown();
  }
}

export function clearLog(): void {
  start = 0;
  count = 0;
  shownSeqs = [];
  selectedSeqs.clear();
  render();
}

// The ring position of the row with sequence number seq (which must be held).
function posOfSeq(seq: number): number {
  const oldest = nextSeq - count;
  return at(seq - oldest);
}

function shownCount(): number {
  return filter < 0 ? count : shownSeqs.length;
}

// The ring position of the i-th row shown.
function shownAt(i: number): number {
  return filter < 0 ? at(i) : posOfSeq(shownSeqs[i]);
}

function rebuildShown(): void {
  shownSeqs = [];
  if (filter < 0) return;
  for (let k = 0; k < count; ++k) if (passes(at(k))) shownSeqs.push(seqs[at(k)]);
}

export function appendLog(batch: LogBatch): void {
  if (batch.count === 0) return;
  protocols = batch.protocols;
  // Only the newest CAPACITY of a batch can stay; they go into the ring in
  // at most two pieces.
  const from = Math.max(0, batch.count - CAPACITY);
  let i = from;
  while (i < batch.count) {
    const pos = (start + count) % CAPACITY;
    const room = Math.min(CAPACITY - pos, batch.count - i);
    times.set(batch.times.subarray(i, i + room), pos);
    fields.set(batch.fields.subarray(4 * i, 4 * (i + room)), 4 * pos);
    for (let k = 0; k < room; ++k) seqs[pos + k] = nextSeq + (i - from) + k;
    const grow = Math.min(room, CAPACITY - count);
    count += grow;
    start = (start + (room - grow)) % CAPACITY;
    i += room;
  }
  const first = nextSeq;
  nextSeq += batch.count - from;
  if (filter >= 0) {
    const oldest = nextSeq - count;
    let drop = 0;
    while (drop < shownSeqs.length && shownSeqs[drop] < oldest) ++drop;
    if (drop) shownSeqs.splice(0, drop);
    for (let seq = Math.max(first, oldest); seq < nextSeq; ++seq) if (passes(posOfSeq(seq))) shownSeqs.push(seq);
  }
  render();
}

// The rows in sight, made once and filled again at each render.
const pool: HTMLElement[] = [];
let viewHeight = 0;
// Where the last render left the view scrolled.
let renderedTop = -1;

function rowElement(i: number): HTMLElement {
  while (pool.length <= i) {
    const tr = el('div', { class: 'log-row', role: 'row' });
    for (let c = 0; c < 5; ++c) tr.append(el('span', { class: 'c' + c, role: 'cell' }));
    pool.push(tr);
  }
  return pool[i];
}

function render(): void {
  if (!app.settings.logOpen) return;
  const view = byId('log-view');
  const n = shownCount();
  byId('log-spacer').style.height = n * ROW + 'px';
  if (viewHeight === 0) viewHeight = view.clientHeight;
  if (follow) view.scrollTop = n * ROW;
  renderedTop = view.scrollTop;
  const first = Math.max(0, Math.floor(renderedTop / ROW) - 2);
  const last = Math.min(n, first + Math.ceil(viewHeight / ROW) + 5);
  const rows = byId('log-rows');
  rows.style.transform = `translateY(${first * ROW}px)`;
  for (let i = first; i < last; ++i) {
    const pos = shownAt(i);
    const tr = rowElement(i - first);
    tr.dataset.seq = String(seqs[pos]);
    tr.classList.toggle('selected', selectedSeqs.has(seqs[pos]));
    const cells = tr.children;
    for (let c = 0; c < 5; ++c) {
      const text = cellText(pos, c);
      if (cells[c].textContent !== text) cells[c].textContent = text;
    }
    if (tr.parentNode !== rows || rows.children[i - first] !== tr) rows.append(tr);
  }
  while (rows.children.length > last - first) rows.lastElementChild!.remove();
  byId('log-count').textContent = n === 1 ? '1 event' : `${n} events`;
}

function choose(seq: number, range: boolean, toggle: boolean): void {
  const between = (lo: number, hi: number) => {
    const keys: number[] = [];
    for (let i = 0; i < shownCount(); ++i) {
      const k = seqs[shownAt(i)];
      if (k >= lo && k <= hi) keys.push(k);
    }
    return keys;
  };
  ({ selected: selectedSeqs, anchor: anchorSeq } = clickSelect(selectedSeqs, anchorSeq, seq, range, toggle, between));
  render();
}

// The selected rows, or every row shown, as tab-separated text with a heading line.
export function logText(): string {
  const all = Array.from({ length: shownCount() }, (_, i) => shownAt(i));
  let chosen = all.filter((p) => selectedSeqs.has(seqs[p]));
  if (chosen.length === 0) chosen = all;
  const lines = [HEADINGS.join('\t')];
  for (const p of chosen) lines.push([0, 1, 2, 3, 4].map((c) => cellText(p, c)).join('\t'));
  return lines.join('\n') + '\n';
}

async function copy(): Promise<void> {
  const text = logText();
  try {
    await navigator.clipboard.writeText(text);
    byId('log-status').textContent = 'Copied.';
  } catch {
    // Without clipboard access (an insecure origin), a field to copy from.
    const area = el('textarea', { class: 'copy-fallback', 'aria-label': 'Event log text' });
    area.value = text;
    document.body.append(area);
    area.select();
    const ok = document.execCommand('copy');
    area.remove();
    byId('log-status').textContent = ok ? 'Copied.' : 'Copying was refused by the browser.';
  }
  setTimeout(() => (byId('log-status').textContent = ''), 2000);
}

// What became of the event at time of source and kind type, if the log
// holds it (the newest such row), else ''.
export function outcomeOf(time: number, source: number, type: number): string {
  for (let k = count - 1; k >= 0; --k) {
    const pos = at(k);
    if (times[pos] === time && fields[4 * pos] === source && fields[4 * pos + 1] === type)
      return app.names.outcomes[fields[4 * pos + 2]] ?? '';
  }
  return '';
}
