// The "Add Data sources" window of the desktop program as a panel: the types
// of sources, the count to add, the buttons, the default protocol, "Use
// Built In" and the list of current sources; with its dialogs, "Poisson
// DataSource Properties", "Set Reservation Parameters" and "Protocol".
import { checkbox, field, message, OK_CANCEL, question, refuseField, showDialog } from './dialogs';
import { byId, el } from './dom';
import { clickSelect } from './selection';
import { realText } from './fields';
import { app } from './state';

// One Add makes no more sources than a run can serve.
const MAX_TO_ADD = 100;
const TYPES = ['Poisson Data Source', 'Reservation Stream', 'Audio Data Source', 'CBR Data Source'];

let numToAdd = 0;

// The count and the lambda Add starts from, once the worker has said them.
export function firstVisitFields(): void {
  numToAdd = app.names.firstVisit.count;
  byId<HTMLInputElement>('count-edit').value = String(numToAdd);
}

// Why a type without sources adds none (the desktop's words).
function typeNote(type: number): string {
  if (type === 1)
    return 'Reservation sources are made with "Poisson Data Source": tick "Channel Reservation Policy" in its properties.';
  return `There are no ${type === 2 ? 'audio' : 'constant bit rate (CBR)'} sources in Tarno yet; "Poisson Data Source" makes Poisson sources, and reservation sources with "Channel Reservation Policy" ticked.`;
}
let selected = new Set<number>();
let anchor = -1;
let focusRow = -1;

function typeIcon(kind: number): SVGSVGElement {
  const ns = 'http://www.w3.org/2000/svg';
  const svg = document.createElementNS(ns, 'svg');
  svg.setAttribute('viewBox', '0 0 16 16');
  svg.setAttribute('width', '16');
  svg.setAttribute('height', '16');
  svg.setAttribute('aria-hidden', 'true');
  const colours = ['#2f7d4a', '#2f7d4a', '#8a5a16', '#3b5ea8'];
  const bars = [
    [2, 9, 3, 5],
    [6, 4, 3, 10],
    [10, 7, 3, 7],
  ];
  for (const [x, y, w, h] of bars) {
    const r = document.createElementNS(ns, 'rect');
    r.setAttribute('x', String(x));
    r.setAttribute('y', String(y));
    r.setAttribute('width', String(w));
    r.setAttribute('height', String(h));
    r.setAttribute('fill', colours[kind]);
    if (kind === 1 && x === 6) r.setAttribute('fill', '#c9a400');
    svg.append(r);
  }
  return svg;
}

export function buildSourcesPanel(): void {
  const typeList = byId('type-list');
  TYPES.forEach((name, i) => {
    const item = el(
      'li',
      {
        role: 'option',
        id: 'type-' + i,
        'aria-selected': i === 0 ? 'true' : 'false',
        'data-index': i,
        title: i > 0 ? typeNote(i) : undefined,
      },
      typeIcon(i),
      el('span', { text: name }),
    );
    item.addEventListener('click', () => selectType(i));
    typeList.append(item);
  });
  typeList.setAttribute('aria-activedescendant', 'type-0');
  typeList.addEventListener('keydown', (e) => {
    const now = selectedType();
    if (e.key === 'ArrowDown') selectType(Math.min(TYPES.length - 1, now + 1));
    else if (e.key === 'ArrowUp') selectType(Math.max(0, now - 1));
    else if (e.key === 'Enter') void onAdd();
    else return;
    e.preventDefault();
  });

  byId('add-button').addEventListener('click', () => void onAdd());
  byId<HTMLInputElement>('count-edit').addEventListener('keydown', (e) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      void onAdd();
    }
  });
  byId('delete-button').addEventListener('click', () => void onDelete());
  byId('edit-button').addEventListener('click', () => void onEdit());
  byId('choose-button').addEventListener('click', () => void onChooseProtocol());
  byId('default-button').addEventListener('click', () => void onDefaultProtocol());
  byId<HTMLInputElement>('builtin-box').addEventListener('change', (e) => {
    void app.callModel({ op: 'useBuiltin', on: (e.target as HTMLInputElement).checked });
  });

  const table = byId('source-table');
  table.addEventListener('keydown', onTableKey);
  app.onModel(render);
  render();
}

function selectedType(): number {
  const items = byId('type-list').querySelectorAll('li');
  for (let i = 0; i < items.length; ++i) if (items[i].getAttribute('aria-selected') === 'true') return i;
  return -1;
}

function selectType(i: number): void {
  const list = byId('type-list');
  list.querySelectorAll('li').forEach((li, k) => li.setAttribute('aria-selected', k === i ? 'true' : 'false'));
  list.setAttribute('aria-activedescendant', 'type-' + i);
}

// ---------------------------------------------------------------- the list

// Add, Delete and Edit: only between runs, and while the run allows them.
export function enableSourceButtons(enabled: boolean): void {
  for (const id of ['add-button', 'delete-button', 'edit-button']) byId<HTMLButtonElement>(id).disabled = !enabled;
}

function render(): void {
  const m = app.model;
  byId('default-label').textContent = m.defaultLabel;
  byId<HTMLInputElement>('builtin-box').checked = m.useBuiltin;
  enableSourceButtons(m.buttons && !app.running);
  byId('source-count').textContent = `(${m.rows.length})`;
  byId('no-sources').hidden = m.rows.length > 0;
  // The page gives the displays its first screen once there is something to show.
  document.body.classList.toggle('has-sources', m.rows.length > 0);
  const body = byId('source-rows');
  // The selection is of rows; rows that are gone leave it.
  selected = new Set([...selected].filter((r) => r < m.rows.length));
  if (focusRow >= m.rows.length) focusRow = m.rows.length - 1;
  body.replaceChildren(
    ...m.rows.map((r, i) => {
      const tr = el(
        'tr',
        { 'data-row': i, 'aria-selected': selected.has(i) ? 'true' : 'false', role: 'row' },
        el('td', {}, typeIcon(r.type === 'Reserve' ? 1 : 0), ' ' + r.type),
        el('td', { text: r.details, title: r.details }),
        el('td', { text: r.slotted }),
        el('td', { text: r.protocol }),
        el('td', { text: r.serial }),
      );
      tr.addEventListener('mousedown', (e) => {
        e.preventDefault();
        byId('source-table').focus();
        clickRow(i, e.shiftKey, e.ctrlKey || e.metaKey);
      });
      tr.addEventListener('dblclick', () => void showSourceInfo(i));
      return tr;
    }),
  );
  markFocus();
}

function markFocus(): void {
  const body = byId('source-rows');
  body.querySelectorAll('tr').forEach((tr, i) => {
    tr.classList.toggle('focus', i === focusRow);
    tr.setAttribute('aria-selected', selected.has(i) ? 'true' : 'false');
  });
}

function clickRow(i: number, range: boolean, toggle: boolean): void {
  const between = (lo: number, hi: number) => Array.from({ length: hi - lo + 1 }, (_, k) => lo + k);
  ({ selected, anchor } = clickSelect(selected, anchor, i, range, toggle, between));
  focusRow = i;
  markFocus();
}

function onTableKey(e: KeyboardEvent): void {
  const n = app.model.rows.length;
  if (n === 0) return;
  const move = (to: number) => {
    to = Math.max(0, Math.min(n - 1, to));
    clickRow(to, e.shiftKey, false);
    byId('source-rows').querySelectorAll('tr')[to]?.scrollIntoView({ block: 'nearest' });
  };
  if (e.key === 'ArrowDown') move(focusRow + 1);
  else if (e.key === 'ArrowUp') move(focusRow < 0 ? 0 : focusRow - 1);
  else if (e.key === 'Home') move(0);
  else if (e.key === 'End') move(n - 1);
  else if (e.key === 'a' && (e.ctrlKey || e.metaKey)) {
    selected = new Set(Array.from({ length: n }, (_, k) => k));
    markFocus();
  } else if (e.key === ' ') {
    if (focusRow >= 0) clickRow(focusRow, false, true);
  } else if (e.key === 'Delete') void onDelete();
  else if (e.key === 'Enter' && focusRow >= 0) void showSourceInfo(focusRow);
  else return;
  e.preventDefault();
}

// Selects one source's row (from the event log).
export function selectSource(i: number): void {
  if (i < 0 || i >= app.model.rows.length) return;
  selected = new Set([i]);
  anchor = focusRow = i;
  markFocus();
  byId('source-rows').querySelectorAll('tr')[i]?.scrollIntoView({ block: 'nearest' });
  byId('source-table').focus();
}

// A source's inspector, as the desktop's double-click opens it: its rows
// follow the run while it is open.
export async function showSourceInfo(i: number): Promise<void> {
  const table = el('table', { class: 'inspector', 'aria-label': 'Source ' + (i + 1) });
  const fill = (rows: [string, string][]) =>
    table.replaceChildren(...rows.map(([name, value]) => el('tr', {}, el('th', { text: name }), el('td', { text: value }))));
  fill((await app.call<{ rows: [string, string][] }>({ op: 'info', row: i })).rows);
  let open = true;
  const follow = async () => {
    while (open) {
      await new Promise((r) => setTimeout(r, 250));
      if (open) fill((await app.call<{ rows: [string, string][] }>({ op: 'info', row: i })).rows);
    }
  };
  void follow();
  await showDialog({
    title: 'Source ' + (i + 1),
    id: 'source-inspector',
    body: [table],
    buttons: [{ label: 'Close', value: 'ok', primary: true }],
  });
  open = false;
}

// ---------------------------------------------------------------- commands

async function onAdd(): Promise<void> {
  if (app.running) return;
  const count = byId<HTMLInputElement>('count-edit');
  // One refusal says what is wrong with the count; no second follows.
  const read = await app.call<{ count?: number; refused?: string }>({ op: 'readCount', text: count.value });
  if (read.refused !== undefined) {
    await refuseField(count, read.refused);
    return;
  }
  numToAdd = read.count ?? 0;
  const t = selectedType();
  if (numToAdd < 1 || numToAdd > MAX_TO_ADD) {
    await message('Enter appropriate no. of sources');
    return;
  }
  if (t === -1) {
    await message('Please Select a Data Source type to add');
    return;
  }
  // Only the Poisson type has a source kind behind it; reservation sources
  // come from it with the reservation box ticked.
  if (t !== 0) {
    await message(typeNote(t));
    return;
  }
  // Said before anything is made, not first at Start.
  const after = app.model.rows.length + numToAdd;
  if (
    after > MAX_TO_ADD &&
    !(await question(
      `A run can serve at most ${MAX_TO_ADD} data sources: with these ${numToAdd} there would be ${after}, ` +
        'and Start would refuse to run them. Add them anyway?',
    ))
  )
    return;
  const props = await askProperties();
  if (!props || app.running) return;
  await app.callModel({ op: 'add', count: numToAdd, ...props });
}

interface Reservation {
  reserveProb: number;
  streamLength: number;
  streamDelay: number;
}

async function askReservation(start: Reservation): Promise<Reservation | null> {
  const prob = field('Reserv. Packet prob.', realText(start.reserveProb), 'res-prob');
  const length = field('Stream Length', String(start.streamLength), 'res-length');
  const delay = field('Initial Stream delay', realText(start.streamDelay), 'res-delay');
  return askForm({
    title: 'Set Reservation Parameters',
    id: 'reservation-dialog',
    body: [el('fieldset', {}, el('legend', { text: 'Standard' }), prob.row, length.row, delay.row)],
    focus: prob.input,
    op: 'checkReservation',
    fields: {
      reserveProb: { input: prob.input, kind: 'real' },
      streamDelay: { input: delay.input, kind: 'real' },
      streamLength: { input: length.input, kind: 'int' },
    },
    take: (v) => ({ reserveProb: v.reserveProb, streamLength: v.streamLength, streamDelay: v.streamDelay }),
  });
}

type Reader = { input: HTMLInputElement; kind: 'real' | 'int' };

// A form whose OK reads its fields (readChecked) into what it gives: null
// when cancelled.
async function askForm<K extends string, T>(o: {
  title: string;
  id: string;
  body: Node[];
  focus: HTMLInputElement;
  op: string;
  fields: Record<K, Reader>;
  take: (values: Record<K, number>) => T;
}): Promise<T | null> {
  let result: T | null = null;
  const r = await showDialog({
    title: o.title,
    id: o.id,
    body: o.body,
    buttons: OK_CANCEL,
    initialFocus: o.focus,
    accept: async () => {
      const v = await readChecked(o.op, o.fields);
      if (v) result = o.take(v);
      return v !== null;
    },
  });
  return r === null ? null : result;
}

// The fields read by the worker in their order, then checked: the first
// refusal goes to its field, and gives null.
async function readChecked<K extends string>(
  op: string,
  fields: Record<K, Reader>,
): Promise<Record<K, number> | null> {
  const keys = Object.keys(fields) as K[];
  const read = await app.call<{ values?: Record<K, number>; refused?: { field: string; message: string } }>({
    op: 'readFields',
    fields: keys.map((key) => ({ key, kind: fields[key].kind, text: fields[key].input.value })),
  });
  const values = read.values;
  const check = values ? await app.call({ op, ...values }) : read;
  if (check.refused || !values) {
    await refuseField(fields[check.refused.field as K].input, check.refused.message);
    return null;
  }
  return values;
}

interface Properties extends Reservation {
  lambda: number;
  packetLength: number;
  slotted: boolean;
  alpha: boolean;
  reserve: boolean;
}

// The properties of the sources to add, or of those to edit (start).
async function askProperties(start?: Properties): Promise<Properties | null> {
  // Each Add starts from these; the reservation parameters keep what the
  // reservation dialog last accepted while this dialog is open.
  let reservation: Reservation = start
    ? { reserveProb: start.reserveProb, streamLength: start.streamLength, streamDelay: start.streamDelay }
    : { reserveProb: 0.02, streamLength: 10, streamDelay: 4.0 };
  const lambda = field('Lambda', realText(start ? start.lambda : app.names.firstVisit.lambda), 'props-lambda');
  const length = field('PacketLength', start ? String(start.packetLength) : '8192', 'props-length');
  const bwList = el('select', { id: 'props-bandwidth', size: 3 });
  for (const b of ['64 kbps', '128 kbps', '256 kbps']) bwList.append(el('option', { text: b }));
  bwList.selectedIndex = 0;
  const bandwidth = el('div', { class: 'field' }, el('label', { for: 'props-bandwidth', text: 'Bandwidth' }), bwList);
  const slotted = checkbox('Slotted', !!start?.slotted, 'props-slotted');
  const alpha = checkbox('Alpha Retransmission policy', !!start?.alpha, 'props-alpha');
  const reserve = checkbox('Channel Reservation Policy', !!start?.reserve, 'props-reserve');
  slotted.row.querySelector('label')!.setAttribute('accesskey', 's');
  reserve.input.addEventListener('change', async () => {
    if (!reserve.input.checked) return;
    // Cancelling keeps the box ticked and the parameters as they were.
    const r = await askReservation(reservation);
    if (r) reservation = r;
  });
  return askForm({
    title: 'Poisson DataSource Properties',
    id: 'properties-dialog',
    body: [
      el(
        'div',
        { class: 'props' },
        el('div', { class: 'props-fields' }, lambda.row, length.row, bandwidth),
        el('fieldset', { class: 'props-extra' }, el('legend', { text: 'Extra' }), slotted.row, alpha.row, reserve.row),
      ),
    ],
    focus: lambda.input,
    op: 'checkProperties',
    fields: {
      lambda: { input: lambda.input, kind: 'real' },
      packetLength: { input: length.input, kind: 'int' },
    },
    take: (v) => ({
      lambda: v.lambda,
      packetLength: v.packetLength,
      slotted: slotted.input.checked,
      alpha: alpha.input.checked,
      reserve: reserve.input.checked,
      ...reservation,
    }),
  });
}

// "Protocol": one of the simulation's protocol names; OK with none chosen
// gives the empty name, as the desktop's does.
async function askProtocol(): Promise<string | null> {
  const list = el('select', { id: 'protocol-list', size: Math.max(2, app.names.protocols.length), 'aria-label': 'Protocol' });
  for (const p of app.names.protocols) list.append(el('option', { text: p, value: p }));
  list.selectedIndex = -1;
  list.addEventListener('dblclick', () => (list.closest('form')?.querySelector('button.primary') as HTMLElement)?.click());
  let choice = '';
  const r = await showDialog({
    title: 'Protocol',
    id: 'protocol-dialog',
    body: [list],
    buttons: OK_CANCEL,
    initialFocus: list,
    accept: () => {
      choice = list.selectedIndex >= 0 ? list.options[list.selectedIndex].value : '';
      return true;
    },
  });
  return r === null ? null : choice;
}

// Not a command of the desktop's window: the selected sources given new
// properties in the same dialog, each keeping its protocol and serial.
async function onEdit(): Promise<void> {
  if (app.running) return;
  const rows = [...selected].sort((a, b) => a - b);
  if (rows.length === 0) {
    await message('Please select the sources to edit first.');
    return;
  }
  const start = await app.call<Properties>({ op: 'entry', row: rows[0] });
  const props = await askProperties(start);
  if (!props || app.running) return;
  await app.callModel({ op: 'edit', rows, ...props });
}

async function onDelete(): Promise<void> {
  if (app.running || selected.size === 0) return;
  const rows = [...selected];
  selected.clear();
  anchor = -1;
  await app.callModel({ op: 'delete', rows });
}

async function onChooseProtocol(): Promise<void> {
  const name = await askProtocol();
  if (name === null) return;
  await app.callModel({ op: 'protocol', rows: [...selected], name });
}

async function onDefaultProtocol(): Promise<void> {
  const name = await askProtocol();
  if (name === null) return;
  await app.callModel({ op: 'defaultProtocol', name });
  app.settings.defaultProtocol = name;
  app.save();
}
