// The displays in words, for a reader without the pictures and for the
// keyboard: the statistics as a table that follows the picture; the packets
// in view of the timeline and the bandwidth display as a table; arrow keys
// that move from packet to packet of the focused display, Enter that opens
// the one marked.
import { byId, el } from './dom';
import { displays, magnify, showPacket, views } from './displays';
import { outcomeOf } from './log';
import type { Frame } from './protocol';
import { app } from './state';

interface MarkRow {
  index: number;
  box: [number, number, number, number];
  source: number;
  time: number;
  type: number;
  start: string;
  end: string;
  band: string;
  next: boolean;
}

let statsShown = '';
// The packet each display's keyboard cursor stands on (its history index).
const current: Record<string, number> = {};
const outlines: Record<string, HTMLElement> = {};
let lastPacketTables = 0;

function fate(m: MarkRow): string {
  if (m.next) return 'not yet handled';
  return outcomeOf(m.time, m.source, m.type) || (m.type === 3 ? 'delivered' : 'not recorded');
}

async function marksInView(name: string): Promise<MarkRow[]> {
  const v = views()[name];
  if (!v) return [];
  const r = await app.call<{ marks: MarkRow[] }>({ op: 'marksInView', display: name, ...v });
  // Reading order: the timeline row by row, the bandwidth display from its newest.
  const key = (m: MarkRow) => (name === 'timeline' ? [m.box[1], m.box[0]] : [m.box[0], m.box[1]]);
  return r.marks.sort((a, b) => key(a)[0] - key(b)[0] || key(a)[1] - key(b)[1]);
}

function fillPacketTable(name: string, marks: MarkRow[]): void {
  const body = byId(name + '-twin-rows');
  const heads = name === 'timeline' ? 4 : 5;
  body.replaceChildren(
    ...marks.map((m) => {
      const cells = [String(m.source + 1), m.start, m.end, ...(heads === 5 ? [m.band] : []), fate(m)];
      return el('tr', { class: current[name] === m.index ? 'current' : undefined }, ...cells.map((c) => el('td', { text: c })));
    }),
  );
  byId(name + '-twin-count').textContent = marks.length ? `${marks.length} packets in view` : 'No packets in view.';
}

// Each frame: the statistics' table when its lines changed; the packet
// tables that are open, now and then while a run goes.
export function updateTwins(f: Frame): void {
  const text = f.statistics.join('\n');
  if (text !== statsShown) {
    statsShown = text;
    byId('statistics-twin-rows').replaceChildren(
      ...f.statistics.map((line) => {
        const at = line.indexOf(': ');
        return at < 0
          ? el('tr', {}, el('td', { colspan: 2, text: line }))
          : el('tr', {}, el('th', { scope: 'row', text: line.slice(0, at) }), el('td', { text: line.slice(at + 2) }));
      }),
    );
  }
  const now = performance.now();
  if (f.running && !f.paused && now - lastPacketTables < 500) return;
  lastPacketTables = now;
  for (const name of ['timeline', 'bandwidth']) {
    if ((byId(name + '-twin') as HTMLDetailsElement).open) void marksInView(name).then((m) => fillPacketTable(name, m));
  }
  for (const name of Object.keys(current)) placeOutline(name);
}

function placeOutline(name: string, box?: [number, number, number, number]): void {
  const o = outlines[name];
  if (!o) return;
  if (!box) {
    o.hidden = true;
    return;
  }
  const z = magnify();
  o.hidden = false;
  o.style.left = box[0] * z - 2 + 'px';
  o.style.top = box[1] * z - 2 + 'px';
  o.style.width = Math.max(1, box[2] - box[0]) * z + 4 + 'px';
  o.style.height = (box[3] - box[1]) * z + 4 + 'px';
}

async function onKey(name: string, e: KeyboardEvent): Promise<void> {
  const forward = e.key === 'ArrowRight' || e.key === 'ArrowDown';
  const back = e.key === 'ArrowLeft' || e.key === 'ArrowUp';
  if (!forward && !back && e.key !== 'Enter') return;
  if (e.ctrlKey || e.metaKey || e.altKey || e.shiftKey) return;
  e.preventDefault();
  const marks = await marksInView(name);
  const here = marks.findIndex((m) => m.index === current[name]);
  if (e.key === 'Enter') {
    if (here < 0) return;
    const mark = await app.call({ op: 'mark', index: marks[here].index });
    if (mark.found) await showPacket(mark);
    return;
  }
  if (!marks.length) {
    say(name, 'No packets in view.');
    return;
  }
  const to = here < 0 ? (forward ? 0 : marks.length - 1) : Math.max(0, Math.min(marks.length - 1, here + (forward ? 1 : -1)));
  const m = marks[to];
  current[name] = m.index;
  placeOutline(name, m.box);
  const band = m.band ? `, band ${m.band} kbps` : '';
  say(name, `Packet ${to + 1} of ${marks.length}: source ${m.source + 1}, ${m.start} to ${m.end} ms${band}, ${fate(m)}. Enter opens it.`);
  if ((byId(name + '-twin') as HTMLDetailsElement).open) fillPacketTable(name, marks);
}

function say(name: string, text: string): void {
  byId(name + '-twin-say').textContent = text;
}

export function buildTwins(): void {
  for (const d of displays) {
    if (d.name === 'statistics') continue;
    const name = d.name;
    const outline = el('div', { class: 'mark-outline', hidden: true, 'aria-hidden': 'true' });
    d.spacer.append(outline);
    outlines[name] = outline;
    d.scroller.addEventListener('keydown', (e) => void onKey(name, e));
    d.scroller.addEventListener('blur', () => placeOutline(name));
    byId(name + '-twin').addEventListener('toggle', () => {
      if ((byId(name + '-twin') as HTMLDetailsElement).open) void marksInView(name).then((m) => fillPacketTable(name, m));
    });
  }
  app.onModel(() => {
    for (const name of Object.keys(current)) delete current[name];
  });
}
