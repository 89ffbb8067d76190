// The chart of an experiment's summary, drawn with Observable Plot from the
// chart model the worker gives (workbench/chartmodel.h): its series, their
// 95 % error bars, the theory curves it carries, its frame and its CSV.
import * as Plot from '@observablehq/plot';
import { namedGroups } from './dom';

export interface ChartPoint {
  x: number;
  y: number;
  ci: number | null;
}

export interface ChartModel {
  choices: { x: { name: string; label: string }[]; y: { name: string; label: string }[] };
  x: string;
  y: string;
  xLabel: string;
  yLabel: string;
  series: { name: string; points: ChartPoint[] }[];
  theoryApplies: boolean;
  theory: boolean;
  curves: { name: string; dash: number; points: [number, number][] }[];
  xDomain: [number, number];
  yDomain: [number, number];
  yLogDomain: [number, number];
  csv: string;
  error?: string;
}

export function draw(m: ChartModel, logY: boolean, width = 720): SVGSVGElement | HTMLElement {
  // A log scale has no room for 0 or below.
  const points = m.series.flatMap((s) =>
    s.points
      .filter((p) => !logY || p.y > 0)
      .map((p) => ({ series: s.name, x: p.x, y: p.y, lo: p.y - (p.ci ?? 0), hi: p.y + (p.ci ?? 0) })),
  );
  const [floor] = m.yLogDomain;
  const marks: Plot.Markish[] = [
    Plot.ruleY([logY ? floor : 0], { stroke: '#ccc' }),
    Plot.line(points, { x: 'x', y: 'y', stroke: 'series', sort: 'x' }),
    Plot.dot(points, { x: 'x', y: 'y', stroke: 'series', fill: 'series', r: 3 }),
    Plot.ruleX(points.filter((p) => p.hi > p.lo), {
      x: 'x',
      y1: (p: { lo: number }) => (logY ? Math.max(p.lo, floor) : p.lo),
      y2: 'hi',
      stroke: 'series',
    }),
  ];
  for (const c of m.curves) {
    const line = c.points.filter(([, y]) => !logY || y > 0).map(([x, y]) => ({ series: c.name, x, y }));
    marks.push(Plot.line(line, { x: 'x', y: 'y', stroke: 'series', strokeDasharray: ['5,4', '2,3', '8,3,2,3', '8,3,2,3,2,3'][c.dash] ?? '5,4' }));
  }
  const node = Plot.plot({
    width,
    height: 420,
    marginLeft: 60,
    style: { background: 'white', fontSize: '12px' },
    x: { label: m.xLabel, grid: true, domain: m.xDomain, nice: true },
    y: logY
      ? { label: m.yLabel, grid: true, type: 'log', domain: m.yLogDomain, tickFormat: '~g' }
      : { label: m.yLabel, grid: true, domain: m.yDomain, nice: true },
    color: { legend: true, domain: [...m.series.map((s) => s.name), ...m.curves.map((c) => c.name)] },
    marks,
  });
  return namedGroups(node as SVGSVGElement | HTMLElement);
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
      // The library colours a swatch's own SVG, or its shape.
      const colour =
        sw.querySelector('rect,circle,path')?.getAttribute('fill') ?? sw.querySelector('svg')?.getAttribute('fill') ?? '#000';
      const r = document.createElementNS('http://www.w3.org/2000/svg', 'rect');
      Object.entries({ x: '60', y: String(y - 10), width: '12', height: '12', fill: colour }).forEach(([k, v]) =>
        r.setAttribute(k, v),
      );
      const t = document.createElementNS('http://www.w3.org/2000/svg', 'text');
      Object.entries({ x: '78', y: String(y), 'font-size': '12', 'font-family': 'sans-serif', 'text-anchor': 'start' }).forEach(([k, v]) =>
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
