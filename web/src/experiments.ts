// Experiments in the page: the set-up of the desktop's New Experiment dialog,
// the tasks run by tarno-cli's own sweep on one worker per core, kept in the
// browser's storage as they finish, the downloads and the chart.
import { draw, pngOf, svgText, type ChartModel } from './chart';
import { message, question } from './dialogs';
import { download, el } from './dom';
import { checkKept, countTasks, Sweep, type Progress } from './pool';
import { shareFragment, unpackFragment } from './share';
import { begin, forget, kept, pending, pendingAll, type Pending } from './store';
import { quoted } from './quote';
import { app, say } from './state';

// The keys most often varied first, then the rest.
const AXIS_KEYS = [
  'default_protocol', 'lambda_scale', 'lambda', 'count', 'use_builtin', 'length', 'slotted', 'alpha',
  'packet_length', 'protocol', 'reserve_prob', 'stream_length', 'stream_delay',
];
const MAX_RANGE_VALUES = 100000;

function isTextKey(key: string): boolean {
  const base = key.replace(/^sources\[\d+\]\./, '');
  return base === 'default_protocol' || base === 'protocol';
}

// A typed value: a number or boolean when it reads as one, else text for
// the experiment check to refuse by name.
function literal(text: string): unknown {
  const s = text.trim();
  if (s === '') return s;
  try {
    const v = JSON.parse(s);
    if (typeof v === 'number' || typeof v === 'boolean') return v;
  } catch {
    // text
  }
  return s;
}

function readNumber(text: string): number | null {
  const t = text.trim();
  if (!/^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/.test(t)) return null;
  const v = Number(t);
  return Number.isFinite(v) ? v : null;
}

// An axis's values from a list or from, to and step, as the desktop reads them.
export function axisValues(key: string, list: string, from: string, to: string, step: string): unknown[] | string {
  const hasList = list.trim() !== '';
  const hasRange = from.trim() !== '' || to.trim() !== '' || step.trim() !== '';
  if (hasList && hasRange) return 'give the values as a list or as from, to and step, not both';
  if (hasList) {
    const t = list.trim();
    const parts = t.includes(',') ? t.split(',') : t.split(/\s+/).filter((p) => p !== '');
    return parts.map((p) => {
      p = p.trim();
      if (isTextKey(key)) return p.length >= 2 && p.startsWith('"') && p.endsWith('"') ? p.slice(1, -1) : p;
      return literal(p);
    });
  }
  if (!hasRange) return [];
  const texts = [from, to, step];
  const names = ['from', 'to', 'step'];
  const nums: number[] = [];
  for (let i = 0; i < 3; ++i) {
    if (texts[i].trim() === '') return `a range needs from, to and step; ${names[i]} is missing`;
    const v = readNumber(texts[i]);
    if (v === null) return `${names[i]} "${texts[i].trim()}" is not a number`;
    nums.push(v);
  }
  const [f, t, s] = nums;
  if (!(s > 0) || t < f) return 'a range needs a step above 0 and to at or above from';
  const n = Math.floor(((t - f) / s) * (1 + 1e-12) + 1e-9) + 1;
  if (n > MAX_RANGE_VALUES) return `the range has more than ${MAX_RANGE_VALUES} values`;
  const out: number[] = [];
  for (let i = 0; i < n; ++i) out.push(Number((f + i * s).toPrecision(12)));
  return out;
}

interface AxisRow {
  row: HTMLTableRowElement;
  key: HTMLInputElement;
  values: HTMLInputElement;
  from: HTMLInputElement;
  to: HTMLInputElement;
  step: HTMLInputElement;
}

const ui = {
  card: null as unknown as HTMLElement,
  screen: null as unknown as HTMLInputElement,
  saved: null as unknown as HTMLInputElement,
  savedLabel: null as unknown as HTMLElement,
  axes: [] as AxisRow[],
  axisBody: null as unknown as HTMLTableSectionElement,
  length: null as unknown as HTMLInputElement,
  replications: null as unknown as HTMLInputElement,
  seed: null as unknown as HTMLInputElement,
  workers: null as unknown as HTMLInputElement,
  tasks: null as unknown as HTMLElement,
  run: null as unknown as HTMLButtonElement,
  cancel: null as unknown as HTMLButtonElement,
  progress: null as unknown as HTMLProgressElement,
  progressText: null as unknown as HTMLElement,
  resume: null as unknown as HTMLElement,
  // The same offer at the top of the page, seen on a reload without a scroll.
  resumeTop: null as unknown as HTMLElement,
  results: null as unknown as HTMLElement,
  chart: null as unknown as HTMLElement,
  x: null as unknown as HTMLSelectElement,
  y: null as unknown as HTMLSelectElement,
  logY: null as unknown as HTMLInputElement,
};

// The scenario of the experiment file last opened (or of a link or lesson).
let savedScenario: unknown = null;
let savedFiles: Record<string, string> = {};
let current: Sweep | null = null;
let last: {
  raw: string;
  summary: string;
  experiment: { text: string; files: Record<string, string> };
  model: ChartModel | null;
} | null = null;

function input(id: string, value = '', size = 8): HTMLInputElement {
  return el('input', { id, type: 'text', value, size, autocomplete: 'off', spellcheck: 'false' });
}

function addAxis(key = 'lambda_scale', values = '', from = '', to = '', step = ''): void {
  const keyInput = el('input', { type: 'text', value: key, list: 'axis-keys', size: 16, class: 'axis-key', 'aria-label': 'Key' });
  const a: AxisRow = {
    row: el('tr'),
    key: keyInput,
    values: el('input', { type: 'text', value: values, size: 24, class: 'axis-values', 'aria-label': 'Values' }),
    from: el('input', { type: 'text', value: from, size: 6, class: 'axis-from', 'aria-label': 'From' }),
    to: el('input', { type: 'text', value: to, size: 6, class: 'axis-to', 'aria-label': 'To' }),
    step: el('input', { type: 'text', value: step, size: 6, class: 'axis-step', 'aria-label': 'Step' }),
  };
  const remove = el('button', { type: 'button', text: 'Remove', class: 'axis-remove' });
  const up = el('button', { type: 'button', text: '↑', title: 'Move Up' });
  const down = el('button', { type: 'button', text: '↓', title: 'Move Down' });
  remove.addEventListener('click', () => {
    ui.axes = ui.axes.filter((x) => x !== a);
    a.row.remove();
    recount();
  });
  const move = (d: number) => {
    const i = ui.axes.indexOf(a);
    const j = i + d;
    if (j < 0 || j >= ui.axes.length) return;
    [ui.axes[i], ui.axes[j]] = [ui.axes[j], ui.axes[i]];
    ui.axisBody.replaceChildren(...ui.axes.map((x) => x.row));
    recount();
  };
  up.addEventListener('click', () => move(-1));
  down.addEventListener('click', () => move(1));
  for (const c of [a.key, a.values, a.from, a.to, a.step]) {
    c.addEventListener('input', recount);
    a.row.append(el('td', {}, c));
  }
  a.row.append(el('td', {}, up, down, remove));
  ui.axes.push(a);
  ui.axisBody.append(a.row);
  recount();
}

// The experiment as the fields set it up, or why it cannot be.
async function experimentText(): Promise<{ text: string; files: Record<string, string> } | { error: string }> {
  const j: Record<string, unknown> = {};
  if (ui.saved.checked && savedScenario !== null) {
    j.scenario = savedScenario;
  } else {
    const r = await app.call<{ text?: string; error?: string }>({ op: 'save' });
    if (r.text === undefined) return { error: `scenario: ${r.error ?? 'there are no data sources on screen'}` };
    if (!app.model.rows.length) return { error: 'scenario: there are no data sources on screen' };
    j.scenario = JSON.parse(r.text);
  }
  if (ui.length.value.trim() !== '') j.length = literal(ui.length.value);
  if (ui.replications.value.trim() !== '') j.replications = literal(ui.replications.value);
  if (ui.seed.value.trim() !== '') j.seed = literal(ui.seed.value);
  const vary: unknown[] = [];
  for (let r = 0; r < ui.axes.length; ++r) {
    const a = ui.axes[r];
    const key = a.key.value.trim();
    const values = axisValues(key, a.values.value, a.from.value, a.to.value, a.step.value);
    if (typeof values === 'string') return { error: `vary[${r}] (${key}): ${values}` };
    vary.push({ key, values });
  }
  j.vary = vary;
  return { text: JSON.stringify(j, null, 2) + '\n', files: ui.saved.checked ? savedFiles : {} };
}

let recountTimer: ReturnType<typeof setTimeout> | null = null;
let recountSerial = 0;
function recount(): void {
  if (recountTimer !== null) clearTimeout(recountTimer);
  recountTimer = setTimeout(() => void recountNow(), 150);
}

async function recountNow(): Promise<number | null> {
  const serial = ++recountSerial;
  const e = await experimentText();
  let text: string;
  let ok = false;
  let tasks = 0;
  if ('error' in e) text = e.error;
  else {
    try {
      tasks = await countTasks(e.text, e.files);
      text = `${tasks} task${tasks === 1 ? '' : 's'}`;
      ok = true;
    } catch (err) {
      text = err instanceof Error ? err.message : String(err);
    }
  }
  if (serial !== recountSerial) return null;
  ui.tasks.textContent = text;
  ui.tasks.classList.toggle('refused', !ok);
  return ok ? tasks : null;
}

function clock(ms: number): string {
  const s = Math.round(ms / 1000);
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  const sec = s % 60;
  const two = (n: number) => String(n).padStart(2, '0');
  return h ? `${h}:${two(m)}:${two(sec)}` : `${m}:${two(sec)}`;
}

// The time left is estimated as tarno-cli's sweep estimates it, by the worker.
let progressSerial = 0;
async function showProgress(p: Progress): Promise<void> {
  const serial = ++progressSerial;
  ui.progress.max = Math.max(1, p.tasks);
  ui.progress.value = p.done;
  const line = `${p.done} of ${p.tasks} tasks | elapsed ${clock(p.elapsedMs)}`;
  ui.progressText.textContent = line;
  const { left } = await app.call<{ left: number }>({ op: 'timeLeft', ...p.state });
  if (serial === progressSerial && left >= 0) ui.progressText.textContent = `${line} | left ${clock(left * 1000)}`;
}

function workerCount(): number {
  const v = Number(ui.workers.value.trim());
  return Number.isInteger(v) && v >= 1 ? Math.min(v, 64) : navigator.hardwareConcurrency || 1;
}

// resumed: the key an unfinished experiment is kept under, and its lines.
async function runExperiment(
  text: string,
  files: Record<string, string>,
  resumed: { key: string; lines: Map<number, string> } | null,
): Promise<void> {
  if (current) return;
  const sweep = new Sweep();
  current = sweep;
  ui.run.disabled = true;
  ui.cancel.disabled = false;
  ui.resume.hidden = true;
  ui.resumeTop.hidden = true;
  ui.card.classList.add('sweeping');
  let store: string | null = resumed?.key ?? null;
  try {
    // Without the browser's storage (a private window may refuse it, or it
    // fills up) the experiment still runs; only a reload loses it.
    const noStorage = () => {
      store = null;
      say('The browser keeps no more of this experiment (its storage is refused or full): it goes on, but a reload loses it.');
    };
    const tasks = await countTasks(text, files);
    if (!resumed) store = await begin({ text, files, tasks }).catch(() => (noStorage(), null));
    const out = await sweep.run({
      text,
      files,
      tasks,
      workers: workerCount(),
      onProgress: (p) => void showProgress(p),
      lines: resumed?.lines,
      store,
      onStoreFailed: noStorage,
    });
    if (out.cancelled) {
      cancelledHere = store;
      ++progressSerial;
      ui.progressText.textContent += store ? ' | cancelled: the finished tasks are kept' : ' | cancelled';
      void offerResume();
      return;
    }
    if (store) await forget(store).catch(() => {});
    await showResults(out.raw, out.summary, { text, files });
    say(out.status ? 'The experiment ended; some tasks were refused.' : 'The experiment ended.');
  } catch (e) {
    await message(e instanceof Error ? e.message : String(e), 'Experiment');
    void offerResume();
  } finally {
    current = null;
    ui.run.disabled = false;
    ui.cancel.disabled = true;
    ui.card.classList.remove('sweeping');
  }
}

// The experiment this page cancelled, kept with its finished tasks. A new
// Run asks before it throws them away; experiments kept by other tabs or
// before a reload stay kept, each with its own work.
let cancelledHere: string | null = null;

async function cancelledMayGo(): Promise<boolean> {
  const key = cancelledHere;
  if (key === null) return true;
  let done = 0;
  let p: Pending | string = 'gone';
  try {
    p = keptRecord(await pending(key));
    const lines = await kept(key);
    if (typeof p !== 'string') done = [...lines.keys()].filter((k) => Number.isInteger(k) && k >= 0 && k < (p as Pending).tasks).length;
  } catch {
    // counted as none
  }
  if (typeof p !== 'string' && done > 0) {
    const agreed = await question(
      `The experiment cancelled keeps ${done} finished task${done === 1 ? '' : 's'} of ${p.tasks}. ` +
        'Run starts afresh and throws them away (Resume goes on with them). Throw them away?',
      'Experiment',
    );
    if (!agreed) return false;
  }
  cancelledHere = null;
  await forget(key).catch(() => {});
  return true;
}

async function runFromFields(): Promise<void> {
  const e = await experimentText();
  if ('error' in e) {
    await message(`The experiment is not valid: ${e.error}`, 'Experiment');
    return;
  }
  try {
    await countTasks(e.text, e.files);
  } catch (err) {
    await message(err instanceof Error ? err.message : String(err), 'Experiment');
    return;
  }
  if (current || !(await cancelledMayGo())) return;
  await runExperiment(e.text, e.files, null);
}

// A kept record as this page writes it, or why it is not one.
function keptRecord(r: unknown): Pending | string {
  if (typeof r !== 'object' || r === null || Array.isArray(r)) return 'it is not a record';
  const p = r as Record<string, unknown>;
  if (typeof p.text !== 'string') return 'it holds no experiment text';
  const files = p.files;
  if (typeof files !== 'object' || files === null || Array.isArray(files) || Object.values(files).some((v) => typeof v !== 'string'))
    return 'its files are not texts';
  if (typeof p.tasks !== 'number' || !Number.isInteger(p.tasks) || p.tasks < 1 || p.tasks > 1_000_000)
    return 'its count of tasks is not one an experiment has';
  return { text: p.text, files: files as Record<string, string>, tasks: p.tasks };
}

// An experiment left unfinished by a cancel, a reload or a closed tab (the
// latest, when several are kept: another tab's among them). atStart: the
// page has just loaded, and the offer is shown at its top as well.
async function offerResume(atStart = false): Promise<void> {
  let stored;
  try {
    stored = await pendingAll();
  } catch {
    return;
  }
  if (!stored.length || current) {
    ui.resume.hidden = true;
    ui.resumeTop.hidden = true;
    return;
  }
  const { key, record } = stored[0];
  const p = keptRecord(record);
  let lines = new Map<number, unknown>();
  try {
    lines = await kept(key);
  } catch {
    // counted as none
  }
  const discardButton = el('button', { type: 'button', id: 'experiment-discard', text: 'Discard' });
  if (typeof p === 'string') {
    ui.resume.replaceChildren(
      el('span', { text: `The browser keeps an experiment this page did not write (${p}): it cannot be resumed. ` }),
      discardButton,
    );
  } else {
    const done = [...lines.keys()].filter((k) => Number.isInteger(k) && k >= 0 && k < p.tasks).length;
    ui.resume.replaceChildren(
      el('span', { text: `An experiment of ${p.tasks} tasks is unfinished: ${done} done. ` }),
      el('button', { type: 'button', id: 'experiment-resume', text: 'Resume', class: 'primary' }),
      discardButton,
    );
    const resume = ui.resume.querySelector('#experiment-resume') as HTMLButtonElement;
    resume.addEventListener('click', () => void resumeKept(key, p, lines));
    if (atStart) {
      const topResume = el('button', { type: 'button', id: 'resume-notice-resume', text: 'Resume', class: 'primary' });
      const show = el('button', { type: 'button', id: 'resume-notice-show', text: 'Show' });
      ui.resumeTop.replaceChildren(el('span', { text: `An experiment of ${p.tasks} tasks is unfinished: ${done} done. ` }), topResume, show);
      topResume.addEventListener('click', () => {
        ui.card.scrollIntoView({ block: 'start' });
        void resumeKept(key, p, lines);
      });
      show.addEventListener('click', () => {
        ui.card.scrollIntoView({ block: 'start' });
        resume.focus();
      });
      ui.resumeTop.hidden = false;
    }
  }
  ui.resume.hidden = false;
  discardButton.addEventListener('click', async () => {
    if (cancelledHere === key) cancelledHere = null;
    await forget(key).catch(() => {});
    ui.resume.hidden = true;
    ui.resumeTop.hidden = true;
    void offerResume();
  });
}

// The kept lines are checked, as sweep --resume checks a raw file, before
// any task runs: what cannot be resumed is refused and Discard stays.
async function resumeKept(key: string, p: Pending, lines: Map<number, unknown>): Promise<void> {
  let refused: string | null;
  try {
    const tasks = await countTasks(p.text, p.files);
    refused = tasks !== p.tasks ? `it was kept as ${p.tasks} tasks, but its experiment has ${tasks}` : await checkKept(p.text, p.files, tasks, lines as Map<number, string>);
  } catch (e) {
    refused = e instanceof Error ? e.message : String(e);
  }
  if (refused !== null) {
    await message(`The kept experiment cannot be resumed: ${refused}. Discard it to start again.`, 'Experiment');
    return;
  }
  if (cancelledHere === key) cancelledHere = null;
  fillFields(p.text, p.files);
  void runExperiment(p.text, p.files, { key, lines: lines as Map<number, string> });
}

async function showResults(raw: string, summary: string, experiment: { text: string; files: Record<string, string> }): Promise<void> {
  last = { raw, summary, experiment, model: null };
  ui.results.hidden = false;
  await redraw(true);
}

// The chart as the worker's chart model has it: the choices of x and y
// (the ones made kept where the summary has them), then what is drawn.
async function redraw(fresh = false): Promise<void> {
  if (!last) return;
  const shown = last;
  const m = await app.call<ChartModel>({
    op: 'chart',
    summary: shown.summary,
    x: ui.x.value,
    y: ui.y.value,
    experiment: shown.experiment.text,
    files: shown.experiment.files,
  });
  if (last !== shown) return;
  if (m.error !== undefined) {
    ui.chart.replaceChildren(el('p', { class: 'refused', text: m.error }));
    return;
  }
  if (fresh) {
    ui.x.replaceChildren(...m.choices.x.map((c) => el('option', { value: c.name, text: c.label })));
    ui.y.replaceChildren(...m.choices.y.map((c) => el('option', { value: c.name, text: c.label })));
  }
  ui.x.value = m.x;
  ui.y.value = m.y;
  shown.model = m;
  ui.chart.replaceChildren(draw(m, ui.logY.checked, Math.min(900, Math.max(480, ui.card.clientWidth - 40))));
}

// The fields from an experiment's text: its scenario is kept as the saved one.
function fillFields(text: string, files: Record<string, string>): void {
  let j: any;
  try {
    j = JSON.parse(text);
  } catch {
    return;
  }
  let scenario = j.scenario;
  if (typeof scenario === 'string' && files[scenario] !== undefined) {
    try {
      scenario = JSON.parse(files[scenario]);
    } catch {
      // left as named: tarno-cli names the fault
    }
  }
  savedScenario = scenario ?? null;
  savedFiles = files;
  ui.saved.disabled = savedScenario === null;
  ui.saved.checked = savedScenario !== null;
  ui.screen.checked = savedScenario === null;
  const w = (v: unknown) => (v === undefined ? '' : typeof v === 'string' ? v : JSON.stringify(v));
  ui.length.value = w(j.length);
  ui.replications.value = w(j.replications);
  ui.seed.value = w(j.seed);
  for (const a of ui.axes) a.row.remove();
  ui.axes = [];
  for (const a of Array.isArray(j.vary) ? j.vary : []) {
    const values = Array.isArray(a?.values) ? a.values.map((v: unknown) => (typeof v === 'string' ? v : JSON.stringify(v))).join(', ') : '';
    addAxis(String(a?.key ?? ''), values);
  }
  recount();
}

// An experiment file: checked by tarno-cli before a field changes.
export async function openExperimentText(name: string, text: string, files: Record<string, string> = {}): Promise<string | null> {
  try {
    await countTasks(text, files);
  } catch (e) {
    const line = e instanceof Error ? e.message : String(e);
    return line.replace(/experiment\.json/g, name);
  }
  fillFields(text, files);
  ui.card.scrollIntoView({ block: 'start' });
  return null;
}

// Whether a file's text is an experiment's rather than a scenario's.
export function isExperimentText(text: string): boolean {
  try {
    const j = JSON.parse(text);
    return j !== null && typeof j === 'object' && !Array.isArray(j) && ('vary' in j || 'scenario' in j);
  } catch {
    return false;
  }
}

const baseName = (path: string) => path.split(/[\\/]/).pop() ?? path;

// Files opened together (picked or dropped): the experiment among them, and
// the scenario file it names by a path found among the others by its name,
// as the folder beside the experiment would hold it.
export async function openExperimentFiles(chosen: File[]): Promise<void> {
  const texts = await Promise.all(chosen.map((f) => f.text()));
  const k = Math.max(0, texts.findIndex(isExperimentText));
  const name = await quoted(chosen[k].name);
  let named: unknown;
  try {
    named = JSON.parse(texts[k]).scenario;
  } catch {
    named = undefined;
  }
  const files: Record<string, string> = {};
  if (typeof named === 'string') {
    const i = chosen.findIndex((f, j) => j !== k && f.name === baseName(named as string));
    const shownNamed = await quoted(named);
    if (i < 0) {
      await message(
        `${name} names its scenario file "${shownNamed}", which was not opened with it. ` +
          `Choose ${name} and ${await quoted(baseName(named))} together in Open…, or drop both on the page.`,
        'Experiment',
      );
      return;
    }
    files[named] = texts[i];
  }
  const refused = await openExperimentText(name, texts[k], files);
  if (refused) await message(refused, 'Experiment');
  else say(`Opened the experiment ${name}.`);
}

async function saveExperiment(): Promise<void> {
  const e = await experimentText();
  if ('error' in e) {
    await message(`The experiment is not valid: ${e.error}`, 'Experiment');
    return;
  }
  download('experiment.json', e.text, 'application/json');
}

async function shareExperiment(): Promise<void> {
  const e = await experimentText();
  if ('error' in e) {
    await message(`The experiment is not valid: ${e.error}`, 'Experiment');
    return;
  }
  const link = `${location.origin}${location.pathname}#experiment=${await shareFragment(e.text)}`;
  const box = el('input', { type: 'text', value: link, readonly: true, size: 60, id: 'experiment-link' });
  ui.resume.replaceChildren(el('span', { text: 'Share link (add &run=1 to start it on opening): ' }), box);
  ui.resume.hidden = false;
  box.select();
  try {
    await navigator.clipboard.writeText(link);
  } catch {
    // the link stays selected for copying
  }
}

// An experiment in the page's address: set up, and started when the link asks.
export async function openExperimentLink(): Promise<boolean> {
  const m = /^#experiment=([^&]*)(&run=1)?$/.exec(location.hash);
  if (!m) {
    if (location.hash.startsWith('#experiment=')) {
      await message('This experiment link is damaged: it cannot be read.', 'Share link');
      return true;
    }
    return false;
  }
  const unpacked = await unpackFragment(m[1]);
  let text: string | null = null;
  try {
    if (unpacked.ok) text = new TextDecoder('utf-8', { fatal: true }).decode(unpacked.bytes);
  } catch {
    // not text: damaged
  }
  if (text === null) {
    await message('This experiment link is damaged: it cannot be read.', 'Share link');
    return true;
  }
  const refused = await openExperimentText('the link', text);
  if (refused) {
    await message('This experiment link cannot be opened: ' + refused, 'Share link');
    return true;
  }
  if (m[2] && (await smallOrAgreed(text))) void runFromFields();
  return true;
}

// Work a link starts at once only when it is small (a few seconds: each
// task costs a little besides its run, and a run about 0.5 s per 1e9 ms of
// a busy channel); else the user is asked, told the task count and the
// simulated time in all.
const SMALL_TASKS = 1000;
const SMALL_WORK_MS = 1e10;
async function smallOrAgreed(text: string): Promise<boolean> {
  let tasks: number;
  try {
    tasks = await countTasks(text, {});
  } catch {
    return true;  // refused when run, with tarno-cli's message
  }
  const x = JSON.parse(text) as { length?: unknown; scenario?: { runs?: unknown }; vary?: { key?: unknown; values?: unknown }[] };
  const lengths: number[] = [];
  for (const axis of Array.isArray(x.vary) ? x.vary : [])
    if (axis?.key === 'length' && Array.isArray(axis.values)) lengths.push(...axis.values.filter((v): v is number => typeof v === 'number'));
  if (!lengths.length) {
    const runs = x.scenario?.runs;
    lengths.push(typeof x.length === 'number' ? x.length : Array.isArray(runs) && typeof runs[0] === 'number' ? runs[0] : 1500000);
  }
  const longest = Math.max(...lengths);
  const work = tasks * longest;
  if (tasks <= SMALL_TASKS && work <= SMALL_WORK_MS) return true;
  return question(
    `This link starts an experiment of ${tasks} task${tasks === 1 ? '' : 's'}, each a run of up to ${longest} ms ` +
      `(${Number(work.toPrecision(2))} ms of simulated time in all), which can take a long time. Start it now?`,
    'Share link',
  );
}

// The downloads and the chart of an experiment's results.
function buildResults(): HTMLElement {
  const dl = (id: string, label: string, f: () => unknown) => {
    const b = el('button', { type: 'button', id, text: label });
    b.addEventListener('click', () => void f());
    return b;
  };
  const results = el(
    'div',
    { id: 'experiment-results' },
    el('div', { class: 'row' },
      dl('download-raw', 'Raw JSONL', () => last && download('experiment.raw.jsonl', last.raw, 'application/x-ndjson')),
      dl('download-summary', 'Summary CSV', () => last && download('experiment.summary.csv', last.summary, 'text/csv')),
      el('label', { for: 'chart-y', text: ' y ' }), ui.y,
      el('label', { for: 'chart-x', text: ' x ' }), ui.x,
      el('span', { class: 'check' }, ui.logY, el('label', { for: 'chart-logy', text: 'log y' })),
      dl('download-png', 'PNG', async () => last && download('experiment-chart.png', await pngOf(svgText(ui.chart.firstElementChild!)))),
      dl('download-svg', 'SVG', () => last && download('experiment-chart.svg', svgText(ui.chart.firstElementChild!), 'image/svg+xml')),
      dl('download-csv', 'CSV', () => last?.model && download('experiment-chart.csv', last.model.csv, 'text/csv')),
    ),
    ui.chart,
  );
  results.hidden = true;
  return results;
}

export function buildExperiments(): void {
  // A link pasted into an open tab opens as on a first load.
  window.addEventListener('hashchange', () => void openExperimentLink());
  ui.screen = el('input', { type: 'radio', name: 'experiment-scenario', id: 'experiment-screen', checked: true });
  ui.saved = el('input', { type: 'radio', name: 'experiment-scenario', id: 'experiment-saved', disabled: true });
  ui.axisBody = el('tbody', { id: 'axis-rows' });
  ui.length = input('experiment-length', '', 10);
  ui.length.placeholder = "the scenario's first run";
  ui.replications = input('experiment-replications', '5', 6);
  ui.seed = input('experiment-seed', '1', 10);
  ui.workers = input('experiment-workers', String(navigator.hardwareConcurrency || 1), 4);
  ui.tasks = el('span', { id: 'experiment-tasks', 'aria-live': 'polite' });
  ui.run = el('button', { type: 'button', id: 'experiment-run', class: 'primary', text: 'Run' });
  ui.cancel = el('button', { type: 'button', id: 'experiment-cancel', text: 'Cancel', disabled: true });
  ui.progress = el('progress', { id: 'experiment-progress', value: 0, max: 1 });
  ui.progressText = el('span', { id: 'experiment-progress-text', 'aria-live': 'polite' });
  ui.resume = el('div', { id: 'experiment-resume-bar', class: 'notice' });
  ui.resume.hidden = true;
  ui.resumeTop = el('div', { id: 'resume-notice', class: 'notice', role: 'region', 'aria-label': 'Unfinished experiment' });
  ui.resumeTop.hidden = true;
  document.querySelector('header')?.after(ui.resumeTop);
  ui.x = el('select', { id: 'chart-x' });
  ui.y = el('select', { id: 'chart-y' });
  ui.logY = el('input', { type: 'checkbox', id: 'chart-logy' });
  ui.chart = el('div', { id: 'experiment-chart', class: 'chart' });
  const picker = el('input', { type: 'file', accept: '.json,application/json', id: 'experiment-picker', hidden: true, multiple: true });
  const open = el('button', { type: 'button', id: 'experiment-open', text: 'Open…', title: 'Fill the fields from a saved experiment file' });
  const save = el('button', { type: 'button', id: 'experiment-save', text: 'Save' });
  const shareButton = el('button', { type: 'button', id: 'experiment-share', text: 'Share' });
  const addButton = el('button', { type: 'button', id: 'axis-add', text: 'Add Axis' });
  ui.results = buildResults();
  const keys = el('datalist', { id: 'axis-keys' }, ...AXIS_KEYS.map((k) => el('option', { value: k })));
  ui.card = el(
    'section',
    { class: 'card', id: 'experiment-card', 'aria-labelledby': 'experiment-title' },
    el('h2', { id: 'experiment-title', text: 'Experiment' }),
    el('fieldset', {},
      el('legend', { text: 'Scenario' }),
      el('span', { class: 'check' }, ui.screen, el('label', { for: 'experiment-screen', text: 'The data sources on screen' })),
      el('span', { class: 'check' }, ui.saved, el('label', { for: 'experiment-saved', text: 'The scenario saved in the experiment file opened' })),
    ),
    el('fieldset', {},
      el('legend', { text: 'Axes (outermost first): a list of values, or from, to and step' }),
      el('table', { class: 'axes' },
        el('thead', {}, el('tr', {}, ...['Key', 'Values', 'From', 'To', 'Step', ''].map((h) => el('th', h ? { text: h } : {}, h ? null : el('span', { class: 'visually-hidden', text: 'Remove' }))))),
        ui.axisBody),
      addButton, keys,
    ),
    el('div', { class: 'row' },
      el('label', { for: 'experiment-length', text: 'Run length (ms): ' }), ui.length,
      el('label', { for: 'experiment-replications', text: ' Replications: ' }), ui.replications,
      el('label', { for: 'experiment-seed', text: ' Seed: ' }), ui.seed,
      el('label', { for: 'experiment-workers', text: ' Workers: ' }), ui.workers,
      el('span', { class: 'muted', text: ` of ${navigator.hardwareConcurrency || 1} cores ` }),
    ),
    el('div', { class: 'row' }, ui.tasks),
    el('div', { class: 'row' }, open, save, shareButton, ui.run, ui.cancel, ui.progress, ui.progressText, picker),
    ui.resume,
    ui.results,
  );
  (document.querySelector('main') ?? document.body).append(ui.card);
  addButton.addEventListener('click', () => addAxis());
  for (const c of [ui.length, ui.replications, ui.seed, ui.screen, ui.saved]) c.addEventListener('input', recount);
  for (const c of [ui.screen, ui.saved]) c.addEventListener('change', recount);
  ui.run.addEventListener('click', () => void runFromFields());
  ui.cancel.addEventListener('click', () => current?.cancel());
  save.addEventListener('click', () => void saveExperiment());
  shareButton.addEventListener('click', () => void shareExperiment());
  open.addEventListener('click', () => picker.click());
  picker.addEventListener('change', async () => {
    const chosen = [...(picker.files ?? [])];
    picker.value = '';
    if (chosen.length) await openExperimentFiles(chosen);
  });
  for (const c of [ui.x, ui.y, ui.logY]) c.addEventListener('change', () => void redraw());
  app.onModel(recount);
  recount();
  void offerResume(true);
}

// For window.tarno: an experiment on n workers, by the same pool as the page's.
// window.tarno's sweep: the page's pool of workers, in the API's lane; a
// signal cancels it.
export async function sweepOn(
  text: string,
  workers: number,
  signal?: AbortSignal,
): Promise<{ raw: string; summary: string; status: number; messages: string[] }> {
  signal?.throwIfAborted();
  const sweep = new Sweep();
  const stop = () => sweep.cancel();
  signal?.addEventListener('abort', stop);
  try {
    const out = await sweep.run({ text, files: {}, workers, lane: 'api' });
    signal?.throwIfAborted();
    return out;
  } finally {
    signal?.removeEventListener('abort', stop);
  }
}
