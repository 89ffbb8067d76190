// Start/Continue, Pause, Stop, Step and Run Until, the run state line, and
// the frames: while a run goes the page asks the worker for what the
// displays need once per animation frame, never more than one request at a
// time, so that a slow page gets fewer frames instead of a queue of them.
import { askValue, message } from './dialogs';
import { byId } from './dom';
import { realText } from './fields';
import { showPictures, views, visibility } from './displays';
import { updateTwins } from './twins';
import { appendLog, clearLog, isLogOpen, setSourceCount } from './log';
import { enableSourceButtons } from './sources';
import type { Frame, Notice } from './protocol';
import { app, say } from './state';

let frameDue = true;
let inFlight = false;
let lastTime = 0;
let lastRunEvents = 0;

export function buildRunControls(): void {
  byId('start-button').addEventListener('click', () => void start());
  byId('pause-button').addEventListener('click', () => void pause());
  byId('stop-button').addEventListener('click', () => void stop());
  byId('step-button').addEventListener('click', () => void step());
  byId('until-button').addEventListener('click', () => void runUntil());
  byId('until-event-button').addEventListener('click', () => void runUntilEvent());
  app.live.onNotice(onNotice);
  app.onWantFrame(() => (frameDue = true));
  requestAnimationFrame(tick);
}

function onNotice(n: Notice): void {
  if (n.notice === 'message') void message(n.text);
  if (n.notice === 'ended' || n.notice === 'held' || n.notice === 'buttons') frameDue = true;
  if (n.notice === 'ended') void app.callModel({ op: 'model' });
}

export async function start(): Promise<void> {
  say('Ready');
  await app.live.request('live', { kind: 'start' });
  frameDue = true;
}

// A command of the Simulation menu that takes nothing more.
function command(kind: 'pause' | 'stop' | 'step'): () => Promise<void> {
  return async () => {
    await app.live.request('live', { kind });
    frameDue = true;
  };
}
export const pause = command('pause');
export const stop = command('stop');
export const step = command('step');

// The two Run Until dialogs: what each asks, suggests and takes.
const UNTIL = {
  until: {
    title: 'Run Until',
    id: 'until-dialog',
    label: 'Pause at the first event past this simulated time (ms):',
    fieldId: 'until-ms',
    suggest: () => realText(app.running ? lastTime + 100000 : 100000),
    pattern: /^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/,
    min: 0,
    refused: 'Please enter a number between 0 and 1e+15.',
  },
  untilEvent: {
    title: 'Run Until Event',
    id: 'until-event-dialog',
    label: 'Pause once the run has handled this many events:',
    fieldId: 'until-event-n',
    suggest: () => String(app.running ? lastRunEvents + 1000 : 1000),
    pattern: /^[+]?\d+$/,
    min: 1,
    refused: 'Please enter a whole number between 1 and 1e+15.',
  },
};

async function askUntil(kind: keyof typeof UNTIL): Promise<void> {
  const u = UNTIL[kind];
  const v = await askValue({
    title: u.title,
    id: u.id,
    label: u.label,
    value: u.suggest(),
    fieldId: u.fieldId,
    read: (text) => {
      const v = u.pattern.test(text) ? Number(text) : NaN;
      return Number.isFinite(v) && v >= u.min && v <= 1e15 ? { value: v } : { refused: u.refused };
    },
  });
  if (v === null) return;
  await app.live.request('live', kind === 'until' ? { kind, ms: v } : { kind, n: v });
  frameDue = true;
}
export const runUntil = () => askUntil('until');
export const runUntilEvent = () => askUntil('untilEvent');

// What a screen reader is told of the run: the state it comes to stand in
// (a pause, a step, a stop, the run's end), never each frame of a run.
let wasRunning = false;
let announced = '';
function announce(f: Frame): void {
  const stands = f.running ? f.paused : wasRunning;
  wasRunning = f.running;
  if (!stands || f.state === announced) return;
  announced = f.state;
  byId('run-announce').textContent = f.state;
}

function showState(f: Frame): void {
  const line = byId('run-state');
  line.textContent = f.state;
  announce(f);
  if (f.running && !f.paused) announced = '';
  // The worker's count of handled events and its time to paint the
  // frame's pictures, for the benchmark.
  line.dataset.events = String(f.events);
  line.dataset.paintMs = String(f.paintMs ?? 0);
  app.running = f.running;
  app.paused = f.paused;
  lastTime = f.time;
  lastRunEvents = f.runEvents;
  // Written only when it changes: a text set anew is laid out anew, at every frame.
  const label = byId('start-button').querySelector('.label')!;
  const startText = f.paused ? 'Continue' : 'Start';
  if (label.textContent !== startText) label.textContent = startText;
  byId('pause-button').setAttribute('aria-pressed', f.paused ? 'true' : 'false');
  document.body.classList.toggle('running', f.running);
  enableSourceButtons(f.buttons && !f.running);
}

async function requestFrame(): Promise<void> {
  inFlight = true;
  frameDue = false;
  try {
    const f = await app.call<Frame>({ op: 'frame', views: views(), visible: visibility(), log: isLogOpen() });
    if (f.reset) clearLog();
    setSourceCount(f.sources);
    showState(f);
    appendLog(f.log);
    showPictures(f.pictures);
    updateTwins(f);
    // A run that goes on wants the next frame; one that stands still only
    // when something changes.
    if (f.running && !f.paused) frameDue = true;
  } finally {
    inFlight = false;
  }
}

// At most one frame in 16 ms, whatever rate the display refreshes at.
let lastRequest = 0;
function tick(now: number): void {
  if (frameDue && !inFlight && now - lastRequest >= 15) {
    lastRequest = now;
    void requestFrame();
  }
  requestAnimationFrame(tick);
}
