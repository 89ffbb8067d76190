// The chart of an experiment's summary, drawn with Observable Plot: a
// measure for y against an axis or a measure for x, a series per
// combination of the other axes, 95 % error bars, ALOHA's theory curves
// when x is the offered load, and a log y.
import * as Plot from '@observablehq/plot';

export interface Table {
  header: string[];
  rows: string[][];
}

// The summary as tarno-cli writes it: plain fields, text quoted when it must be.
export function parseCsv(text: string): Table {
  const lines: string[][] = [];
  let row: string[] = [];
  let cell = '';
  let quoted = false;
  for (let i = 0; i < text.length; ++i) {
    const c = text[i];
    if (quoted) {
      if (c === '"' && text[i + 1] === '"') {
        cell += '"';
        ++i;
      } else if (c === '"') quoted = false;
      else cell += c;
    } else if (c === '"') quoted = true;
    else if (c === ',') {
      row.push(cell);
      cell = '';
    } else if (c === '\n') {
      row.push(cell);
      lines.push(row);
      row = [];
      cell = '';
    } else if (c !== '\r') cell += c;
  }
  if (cell !== '' || row.length) {
    row.push(cell);
    lines.push(row);
  }
  return { header: lines[0] ?? [], rows: lines.slice(1) };
}

export interface ChartChoice {
  x: string;
  y: string;
  logY: boolean;
}

export interface Drawn {
  node: SVGSVGElement | HTMLElement;
  csv: string;
}

// The columns of the summary: the axes before "replications", the measures' means after.
export function columns(t: Table): { axes: string[]; measures: string[] } {
  const r = t.header.indexOf('replications');
  const axes = r < 0 ? [] : t.header.slice(0, r);
  const measures = t.header.slice(r + 2).filter((h) => !h.endsWith('_ci95'));
  return { axes, measures };
}

function csvField(s: string): string {
  return /[",\n]/.test(s) ? '"' + s.replace(/"/g, '""') + '"' : s;
}

export function draw(t: Table, c: ChartChoice, width = 720): Drawn {
  const { axes } = columns(t);
  const col = (name: string) => t.header.indexOf(name);
  const xi = col(c.x);
  const yi = col(c.y);
  const ci = col(c.y + '_ci95');
  const others = axes.filter((a) => a !== c.x);
  const points = t.rows
    .map((r) => {
      const series = others.map((a) => `${a}=${r[col(a)]}`).join(', ') || c.y;
      const x = Number(r[xi]);
      const y = Number(r[yi]);
      const h = ci >= 0 && r[ci] !== '' ? Number(r[ci]) : 0;
      return { series, x, y, lo: y - h, hi: y + h, ci: ci >= 0 ? r[ci] : '' };
    })
    .filter((p) => r(p.x) && r(p.y) && (!c.logY || p.y > 0));
  function r(v: number): boolean {
    return Number.isFinite(v);
  }
  const marks: Plot.Markish[] = [
    Plot.ruleY([c.logY ? (points.length ? Math.min(...points.map((p) => p.y)) : 1) : 0], { stroke: '#ccc' }),
    Plot.line(points, { x: 'x', y: 'y', stroke: 'series', sort: 'x' }),
    Plot.dot(points, { x: 'x', y: 'y', stroke: 'series', fill: 'series', r: 3 }),
    Plot.ruleX(points, { x: 'x', y1: (p: any) => (c.logY ? Math.max(p.lo, p.y / 10) : p.lo), y2: 'hi', stroke: 'series' }),
  ];
  let csv = ['series', c.x, c.y, c.y + '_ci95'].map(csvField).join(',') + '\n';
  for (const p of points) csv += [p.series, String(p.x), String(p.y), p.ci].map(csvField).join(',') + '\n';
  // ALOHA's theory when x is the offered load in percent of the channel.
  if (c.x === 'offered_pct' && points.length) {
    const top = Math.max(...points.map((p) => p.x));
    const theory: { series: string; x: number; y: number }[] = [];
    for (let i = 0; i <= 200; ++i) {
      const g = ((top / 100) * i) / 200;
      if (i > 0 || !c.logY) {
        theory.push({ series: 'theory, pure: G e^-2G', x: 100 * g, y: 100 * g * Math.exp(-2 * g) });
        theory.push({ series: 'theory, slotted: G e^-G', x: 100 * g, y: 100 * g * Math.exp(-g) });
      }
    }
    marks.push(Plot.line(theory, { x: 'x', y: 'y', z: 'series', stroke: 'series', strokeDasharray: '5,4' }));
    for (const p of theory) csv += [p.series, String(p.x), String(p.y), ''].map(csvField).join(',') + '\n';
  }
  const node = Plot.plot({
    width,
    height: 420,
    marginLeft: 60,
    style: { background: 'white', fontSize: '12px' },
    x: { label: c.x, grid: true },
    y: { label: c.y, grid: true, type: c.logY ? 'log' : 'linear' },
    color: { legend: true },
    marks,
  });
  return { node: node as SVGSVGElement | HTMLElement, csv };
}

// The chart's SVG alone (the legend drawn above it is part of the figure).
export function svgText(node: Element): string {
  const clone = node.cloneNode(true) as Element;
  const svgs = clone.tagName.toLowerCase() === 'svg' ? [clone] : Array.from(clone.querySelectorAll('svg'));
  const main = svgs[svgs.length - 1];
  if (!main) return '';
  main.setAttribute('xmlns', 'http://www.w3.org/2000/svg');
  // The legend's swatches and labels, written into the figure's SVG.
  const legend = clone.querySelectorAll('[class$="-swatch"]');
  if (legend.length) {
    const w = Number(main.getAttribute('width') ?? 720);
    const h = Number(main.getAttribute('height') ?? 420);
    const g = document.createElementNS('http://www.w3.org/2000/svg', 'g');
    let y = h + 16;
    legend.forEach((sw) => {
      const colour = sw.querySelector('rect,circle,path')?.getAttribute('fill') ?? '#000';
      const r = document.createElementNS('http://www.w3.org/2000/svg', 'rect');
      Object.entries({ x: '60', y: String(y - 10), width: '12', height: '12', fill: colour }).forEach(([k, v]) =>
        r.setAttribute(k, v),
      );
      const t = document.createElementNS('http://www.w3.org/2000/svg', 'text');
      Object.entries({ x: '78', y: String(y), 'font-size': '12', 'font-family': 'sans-serif' }).forEach(([k, v]) =>
        t.setAttribute(k, v),
      );
      t.textContent = sw.textContent ?? '';
      g.append(r, t);
      y += 18;
    });
    main.append(g);
    main.setAttribute('height', String(y));
    main.setAttribute('viewBox', `0 0 ${w} ${y}`);
  }
  return new XMLSerializer().serializeToString(main);
}

export async function pngOf(svg: string): Promise<Blob> {
  const url = URL.createObjectURL(new Blob([svg], { type: 'image/svg+xml' }));
  try {
    const img = new Image();
    await new Promise<void>((resolve, reject) => {
      img.onload = () => resolve();
      img.onerror = () => reject(new Error('the chart could not be drawn as an image'));
      img.src = url;
    });
    const canvas = document.createElement('canvas');
    canvas.width = img.width || 720;
    canvas.height = img.height || 420;
    const g = canvas.getContext('2d');
    if (!g) throw new Error('no canvas');
    g.fillStyle = 'white';
    g.fillRect(0, 0, canvas.width, canvas.height);
    g.drawImage(img, 0, 0);
    return await new Promise<Blob>((resolve, reject) =>
      canvas.toBlob((b) => (b ? resolve(b) : reject(new Error('no PNG'))), 'image/png'),
    );
  } finally {
    URL.revokeObjectURL(url);
  }
}
