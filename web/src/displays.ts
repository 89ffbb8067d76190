// The three displays: the data-source timeline, the bandwidth display and
// the statistics. Each shows the part of its canvas that its frame has room
// for, scrolled and resized as the user likes (never larger than the whole
// canvas); the worker draws that part with the drawing library the desktop
// uses, and the page only puts the pixels on a canvas. A PNG download is of
// the whole canvas.
import { message, showDialog } from './dialogs';
import { byId, download, el } from './dom';
import { outcomeOf } from './log';
import type { Picture, View } from './protocol';
import { showSourceInfo } from './sources';
import { app } from './state';

export interface Display {
  name: string;
  title: string;
  file: string;
  scroller: HTMLElement;
  spacer: HTMLElement;
  canvas: HTMLCanvasElement;
  canvasWidth: number;
  canvasHeight: number;
  visible: boolean;
  lastDrawMs: number;
  // Where the part shown lies on the canvas, as last drawn.
  viewX: number;
  viewY: number;
}

export const displays: Display[] = [];

// Page pixels per picture pixel: 1, or 2 on a projector (each picture pixel
// then covers two by two, so the picture stays the desktop's). On a screen
// of several device pixels per page pixel a picture pixel covers a whole
// number of device pixels, never a fraction: the picture stays crisp.
export function magnify(): number {
  const z = app.settings.magnify === 2 ? 2 : 1;
  const dpr = window.devicePixelRatio || 1;
  return Math.max(1, Math.round(z * dpr)) / dpr;
}

// A window moved to a screen of another density draws its pictures afresh.
function followDensity(): void {
  const query = matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`);
  query.addEventListener(
    'change',
    () => {
      for (const d of displays) d.canvasWidth = d.canvasHeight = -1;
      app.wantFrame();
      followDensity();
    },
    { once: true },
  );
}

const ROW_HEIGHT = 30;
let paints = 0;

function make(name: string, title: string, file: string): Display {
  const card = byId('display-' + name);
  const scroller = card.querySelector<HTMLElement>('.display-scroller')!;
  const spacer = el('div', { class: 'display-spacer' });
  const canvas = el('canvas', { class: 'display-canvas', 'aria-label': title + ' picture' });
  scroller.append(spacer);
  spacer.append(canvas);
  const d: Display = {
    name,
    title,
    file,
    scroller,
    spacer,
    canvas,
    canvasWidth: 0,
    canvasHeight: 0,
    visible: true,
    lastDrawMs: 0,
    viewX: 0,
    viewY: 0,
  };
  scroller.addEventListener('scroll', () => app.wantFrame(), { passive: true });
  new ResizeObserver(() => {
    remember(d);
    app.wantFrame();
  }).observe(scroller);
  const saved = app.settings.panels[name];
  if (saved && name !== 'statistics') {
    scroller.style.width = saved.width + 'px';
    scroller.style.height = saved.height + 'px';
  }
  card.querySelector('.png-button')?.addEventListener('click', () => void savePng(d));
  new IntersectionObserver((entries) => {
    for (const e of entries) d.visible = e.isIntersecting;
    app.wantFrame();
  }).observe(scroller);
  return d;
}

// A size the user gave a frame by dragging its corner is kept.
let rememberTimer: ReturnType<typeof setTimeout> | undefined;
function remember(d: Display): void {
  if (d.name === 'statistics' || (!d.scroller.style.width && !d.scroller.style.height)) return;
  const width = Math.round(d.scroller.getBoundingClientRect().width);
  const height = Math.round(d.scroller.getBoundingClientRect().height);
  if (width < 50 || height < 50) return;
  app.settings.panels[d.name] = { width, height };
  clearTimeout(rememberTimer);
  rememberTimer = setTimeout(() => app.save(), 300);
}

export function buildDisplays(): void {
  displays.push(make('timeline', 'Data Sources', 'timeline.png'));
  displays.push(make('bandwidth', 'Bandwidth', 'bandwidth.png'));
  displays.push(make('statistics', 'Simulation Statistics', 'statistics.png'));
  const timeline = displays[0];
  followDensity();
  for (const z of [1, 2]) {
    const radio = byId<HTMLInputElement>('magnify-' + z);
    radio.checked = (app.settings.magnify === 2 ? 2 : 1) === z;
    radio.addEventListener('change', () => {
      if (!radio.checked) return;
      app.settings.magnify = z;
      app.save();
      for (const d of displays) d.canvasWidth = d.canvasHeight = -1;
      app.wantFrame();
    });
  }
  // A double-click on a row opens its source's inspector; a click on a
  // packet's mark, once it is clear that no double-click follows, the
  // packet's, as it was at the click.
  let clickTimer: ReturnType<typeof setTimeout> | undefined;
  for (const d of [displays[0], displays[1]]) {
    d.canvas.addEventListener('click', async (e) => {
      clearTimeout(clickTimer);
      const x = Math.floor(d.viewX + e.offsetX / magnify());
      const y = Math.floor(d.viewY + e.offsetY / magnify());
      const mark = await app.call<Mark>({ op: 'mark', display: d.name, x, y });
      if (!mark.found) return;
      clickTimer = setTimeout(() => void showPacket(mark), 400);
    });
  }
  timeline.canvas.addEventListener('dblclick', (e) => {
    clearTimeout(clickTimer);
    // The row under the pointer: the source it shows.
    const k = Math.floor((timeline.viewY + e.offsetY / magnify()) / ROW_HEIGHT);
    if (k >= 0 && k < app.model.rows.length) void showSourceInfo(k);
  });
  displays[1].canvas.addEventListener('dblclick', () => clearTimeout(clickTimer));
}

// The part of each display the page shows now.
export function views(): Record<string, View> {
  const v: Record<string, View> = {};
  for (const d of displays) {
    if (!d.visible) continue;
    const z = magnify();
    v[d.name] = {
      x: Math.round(d.scroller.scrollLeft / z),
      y: Math.round(d.scroller.scrollTop / z),
      width: Math.max(0, Math.floor(d.scroller.clientWidth / z)),
      height: Math.max(0, Math.floor(d.scroller.clientHeight / z)),
    };
  }
  return v;
}

export function visibility(): Record<string, boolean> {
  const v: Record<string, boolean> = {};
  for (const d of displays) v[d.name] = d.visible;
  return v;
}

// What stands in for a picture the library could not draw (a canvas too
// large to make: thousands of sources).
function placeholder(ctx: CanvasRenderingContext2D, w: number, h: number, title: string): void {
  ctx.fillStyle = '#000';
  ctx.fillRect(0, 0, w, h);
  ctx.fillStyle = '#d0d4da';
  ctx.font = '13px system-ui, sans-serif';
  ctx.textAlign = 'center';
  ctx.fillText(title + ': too large a picture to draw', w / 2, Math.min(h / 2, 40));
}

// Puts a frame's pictures on the canvases.
export function showPictures(pictures: Record<string, Picture>): void {
  for (const d of displays) {
    const p = pictures[d.name];
    if (!p) continue;
    const t0 = performance.now();
    const z = magnify();
    if (p.canvasWidth !== d.canvasWidth || p.canvasHeight !== d.canvasHeight) {
      d.canvasWidth = p.canvasWidth;
      d.canvasHeight = p.canvasHeight;
      // The desktop's scroll range stops a pixel short of the canvas's far edge.
      d.spacer.style.width = Math.max(0, p.canvasWidth - 1) * z + 'px';
      d.spacer.style.height = Math.max(0, p.canvasHeight - 1) * z + 'px';
      // Never larger than shows the whole canvas; the statistics are as
      // large as the desktop window's drawing area.
      if (d.name === 'statistics') {
        d.scroller.style.width = p.canvasWidth * z + 2 + 'px';
        d.scroller.style.height = p.canvasHeight * z + 2 + 'px';
      } else {
        d.scroller.style.maxWidth = p.canvasWidth * z + 2 + 'px';
        d.scroller.style.maxHeight = Math.max(p.canvasHeight * z + 2, 60) + 'px';
      }
    }
    const drawn = p.drawn && p.pixels;
    const w = drawn ? p.width : Math.max(1, d.scroller.clientWidth);
    const h = drawn ? p.height : Math.max(1, d.scroller.clientHeight);
    const cz = drawn ? z : 1;
    if (d.canvas.width !== w || d.canvas.height !== h || d.canvas.style.width !== w * cz + 'px') {
      d.canvas.width = w;
      d.canvas.height = h;
      d.canvas.style.width = w * cz + 'px';
      d.canvas.style.height = h * cz + 'px';
    }
    if (drawn) {
      d.viewX = p.x;
      d.viewY = p.y;
    }
    d.canvas.style.left = (drawn ? p.x * z : d.scroller.scrollLeft) + 'px';
    d.canvas.style.top = (drawn ? p.y * z : d.scroller.scrollTop) + 'px';
    const ctx = d.canvas.getContext('2d')!;
    if (drawn) ctx.putImageData(new ImageData(p.pixels as Uint8ClampedArray<ArrayBuffer>, p.width, p.height), 0, 0);
    else placeholder(ctx, w, h, d.title);
    d.lastDrawMs = performance.now() - t0;
    // What each repaint costs the page, for a PerformanceObserver (the
    // benchmark's); the browser's own list is emptied now and then.
    performance.measure('tarno-paint-' + d.name, { start: t0 });
    if (++paints % 1000 === 0) performance.clearMeasures();
  }
}

interface Mark {
  found: boolean;
  rows: [string, string][];
  time: number;
  source: number;
  type: number;
  next: boolean;
}

// The packet inspector of the desktop, its fate read off the event log.
export async function showPacket(mark: Mark): Promise<void> {
  let fate = mark.next ? "not yet handled: the run's next event" : outcomeOf(mark.time, mark.source, mark.type);
  if (!fate)
    fate =
      mark.type === 3 ? 'delivered' : 'not recorded (the Event Log records each event\'s fate while it is open)';
  const table = el('table', { class: 'inspector' });
  for (const [name, value] of [...mark.rows, ['Fate', fate]])
    table.append(el('tr', {}, el('th', { text: name }), el('td', { text: value })));
  await showDialog({
    title: 'Packet of Source ' + (mark.source + 1),
    id: 'packet-inspector',
    body: [table],
    buttons: [{ label: 'Close', value: 'ok', primary: true }],
  });
}

async function savePng(d: Display): Promise<void> {
  const whole: Record<string, View> = { [d.name]: { x: 0, y: 0, width: 0, height: 0, whole: true } };
  const f = await app.call({ op: 'picture', views: whole });
  const p: Picture = f.pictures[d.name];
  if (!p || p.canvasWidth <= 0 || p.canvasHeight <= 0) {
    await message('The ' + d.title + ' display has nothing to save yet.');
    return;
  }
  const canvas = document.createElement('canvas');
  canvas.width = p.canvasWidth;
  canvas.height = p.canvasHeight;
  const ctx = canvas.getContext('2d')!;
  if (p.drawn && p.pixels) ctx.putImageData(new ImageData(p.pixels as Uint8ClampedArray<ArrayBuffer>, p.width, p.height), 0, 0);
  else placeholder(ctx, canvas.width, canvas.height, d.title);
  canvas.toBlob((blob) => {
    if (blob) download(d.file, blob, 'image/png');
  }, 'image/png');
}
