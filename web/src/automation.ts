// The automation in the page: tarno-cli's throughput-versus-load sweep on a
// worker of its own, its chart drawn trial by trial from the lines the
// command reports, beside ALOHA's theory, and its two files as downloads.
import * as Plot from '@observablehq/plot';
import type { WorkerClient } from './client';
import { giveBack, takeWorker } from './script';
import { message } from './dialogs';
import { download, el, namedGroups } from './dom';
import type { CliResult } from './protocol';
import { app, inPageWords } from './state';

// A trial's point: its load as the offered load G (packet attempts per
// packet time), the axis ALOHA's theory is drawn against.
interface Point {
  load: number;
  throughput: number;
}

// The card's controls, made once by buildAutomation.
function makeUi() {
  const results = el('button', { type: 'button', id: 'automation-results', text: 'Results file' });
  const data = el('button', { type: 'button', id: 'automation-data', text: 'Data file' });
  return {
    trials: el('input', { type: 'text', id: 'automation-trials', value: '35', size: 5 }),
    duration: el('input', { type: 'text', id: 'automation-duration', value: '1500000', size: 10 }),
    builtin: el('input', { type: 'checkbox', id: 'automation-builtin' }),
    run: el('button', { type: 'button', id: 'automation-run', class: 'primary', text: 'Run automation' }),
    cancel: el('button', { type: 'button', id: 'automation-cancel', text: 'Cancel', disabled: true }),
    state: el('span', { id: 'automation-state', 'aria-live': 'polite' }),
    chart: el('div', { id: 'automation-chart', class: 'chart' }),
    results,
    data,
    files: el('span', {}, results, data),
  };
}
let ui: ReturnType<typeof makeUi>;
// The command's options as the card names them.
const AUTOMATION_NAMES: [string, string][] = [['--trials', 'Trials'], ['--trial-duration', 'Trial duration (ms)']];
let worker: WorkerClient | null = null;
let files: { results: string; data: string } | null = null;

// The axes and the theory curves are the worker's to say (none under the
// built-in rule, which runs no one protocol alone).
let drawSerial = 0;
async function drawChart(points: Point[], builtIn: boolean): Promise<void> {
  const serial = ++drawSerial;
  type Curve = { curve: string; load: number; throughput: number };
  const axes = await app.call<{ g: number; sPct: number; curves: Curve[] }>({
    op: 'automationAxes',
    gmax: Math.max(0, ...points.map((p) => p.load)),
    smaxPct: Math.max(0, ...points.map((p) => p.throughput)),
    theory: !builtIn,
  });
  if (serial !== drawSerial) return;
  // The points as drawn, for a script or a test to read.
  ui.chart.dataset.points = points.map((p) => `${p.load},${p.throughput}`).join(' ');
  ui.chart.dataset.yTop = String(axes.sPct);
  const measured = points.map((p) => ({ ...p, curve: 'measured' }));
  ui.chart.replaceChildren(
    namedGroups(Plot.plot({
      width: 640,
      height: 340,
      style: { background: 'white' },
      x: { label: 'load G (packets per packet time)', grid: true, domain: [0, axes.g] },
      y: { label: 'throughput %', grid: true, domain: [0, axes.sPct] },
      color: { legend: true },
      marks: [
        ...(axes.curves.length === 0 ? [] : [Plot.line(axes.curves, { x: 'load', y: 'throughput', z: 'curve', stroke: 'curve', strokeDasharray: '5,4' })]),
        Plot.line(measured, { x: 'load', y: 'throughput', stroke: 'curve' }),
        Plot.dot(measured, { x: 'load', y: 'throughput', stroke: 'curve', r: 3 }),
      ],
    })),
  );
}

async function runAutomation(): Promise<void> {
  if (worker) return;
  const args = ['automation', '--results', 'results.txt', '--data', 'data.txt'];
  if (ui.trials.value.trim() !== '') args.push('--trials', ui.trials.value.trim());
  if (ui.duration.value.trim() !== '') args.push('--trial-duration', ui.duration.value.trim());
  if (ui.builtin.checked) args.push('--use-builtin');
  const points: Point[] = [];
  const builtIn = ui.builtin.checked;
  void drawChart(points, builtIn);
  files = null;
  ui.files.hidden = true;
  ui.run.disabled = true;
  ui.cancel.disabled = false;
  ui.state.textContent = 'Starting…';
  const w = takeWorker();
  worker = w;
  // The files as the trials done so far left them: a cancelled automation
  // keeps those, as tarno-cli's files keep what was written.
  let written: { results: string; data: string } | null = null;
  const unheard = w.onNotice((n) => {
    if (n.notice !== 'stderr') return;
    const m = /^trial (\d+)\/(\d+)\s+load (\S+)\s+throughput (\S+)%/.exec(n.text);
    if (!m) return;
    if (n.outputs) written = { results: n.outputs['results.txt'] ?? '', data: n.outputs['data.txt'] ?? '' };
    points.push({ load: Number(m[3]) * app.names.offeredLoadPerLoad, throughput: Number(m[4]) });
    ui.state.textContent = `Trial ${m[1]} of ${m[2]}: load ${m[3]}, throughput ${m[4]} %`;
    void drawChart(points, builtIn);
  });
  try {
    await w.loaded;
    const r = await w.request<CliResult>('cli', { args, files: {}, outputs: ['results.txt', 'data.txt'], watch: true });
    if (r.status === 2 || r.outputs['results.txt'] === null) {
      const line = r.stderr[r.stderr.length - 1];
      await message(line === undefined ? 'The automation could not run.' : await inPageWords(line, AUTOMATION_NAMES), 'Automation');
      ui.state.textContent = '';
      return;
    }
    files = { results: r.outputs['results.txt'] ?? '', data: r.outputs['data.txt'] ?? '' };
    ui.files.hidden = false;
    ui.state.textContent = `Done: ${points.length} trials.`;
  } catch {
    files = written;
    ui.files.hidden = files === null;
    ui.state.textContent = files
      ? `Cancelled after ${points.length} trials; the files keep them.`
      : `Cancelled after ${points.length} trials.`;
  } finally {
    unheard();
    giveBack(w);
    worker = null;
    ui.run.disabled = false;
    ui.cancel.disabled = true;
  }
}

export function buildAutomation(): void {
  ui = makeUi();
  ui.files.hidden = true;
  ui.results.addEventListener('click', () => files && download('automation-results.txt', files.results, 'text/plain'));
  ui.data.addEventListener('click', () => files && download('automation-data.txt', files.data, 'text/plain'));
  ui.run.addEventListener('click', () => void runAutomation());
  ui.cancel.addEventListener('click', () => worker?.terminate());
  const card = el(
    'section',
    { class: 'card', id: 'automation-card', 'aria-labelledby': 'automation-title' },
    el('h2', { id: 'automation-title', text: 'Automation: throughput against load' }),
    el('div', { class: 'row' },
      el('label', { for: 'automation-trials', text: 'Trials: ' }), ui.trials,
      el('label', { for: 'automation-duration', text: ' Trial duration (ms): ' }), ui.duration,
      el('span', { class: 'check' }, ui.builtin, el('label', { for: 'automation-builtin', text: 'Use Built In' })),
      ui.run, ui.cancel, ui.files),
    el('div', { class: 'row' }, ui.state),
    ui.chart,
  );
  (document.querySelector('main') ?? document.body).append(card);
}
