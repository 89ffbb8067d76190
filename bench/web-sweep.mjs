// The page's side of bench/web-sweep.sh: an experiment by window.tarno.sweep
// on one worker and on one worker per core, and how late the page's main
// thread answers while every worker is busy.
//   node bench/web-sweep.mjs URL EXPERIMENT
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const require = createRequire(new URL('../web/package.json', import.meta.url));
const { chromium } = require('playwright');
const [url, experimentPath] = process.argv.slice(2);
const experiment = readFileSync(experimentPath, 'utf8');

const browser = await chromium.launch({ executablePath: process.env.TARNO_CHROMIUM ?? '/usr/bin/chromium' });
const page = await (await browser.newContext()).newPage();
await page.goto(url);
await page.waitForFunction(() => document.body.classList.contains('ready'));
const cores = await page.evaluate(() => navigator.hardwareConcurrency);

// Seconds for the sweep on n workers, and the main thread's lateness: a
// timer every 20 ms, how long past its time it ran, and a click's answer.
async function sweep(n) {
  return page.evaluate(
    async ([text, workers]) => {
      const late = [];
      let stop = false;
      const probe = () => {
        const due = performance.now() + 20;
        setTimeout(() => {
          late.push(performance.now() - due);
          if (!stop) probe();
        }, 20);
      };
      probe();
      const t0 = performance.now();
      const r = await window.tarno.sweep(text, { workers });
      const seconds = (performance.now() - t0) / 1000;
      stop = true;
      late.sort((a, b) => a - b);
      const p = (q) => late[Math.min(late.length - 1, Math.floor(q * late.length))] ?? NaN;
      return { seconds, lines: r.raw.split('\n').length - 1, p50: p(0.5), p99: p(0.99), max: late[late.length - 1] ?? NaN };
    },
    [experiment, n],
  );
}

// The page keeps its workers: the first sweep on n of them starts those it
// lacks, the next ones reuse them. The best of the later runs is the
// measure; the first one's extra time is what starting workers costs.
const best = async (n) => {
  const first = await sweep(n);
  let b = null;
  for (let i = 0; i < 2; ++i) {
    const r = await sweep(n);
    if (!b || r.seconds < b.seconds) b = r;
  }
  return { ...b, startup: first.seconds - b.seconds };
};
const one = await best(1);
const all = await best(cores);
console.log(`page, ${one.lines} tasks: 1 worker ${one.seconds.toFixed(2)} s, ${cores} workers ${all.seconds.toFixed(2)} s (workers reused)`);
console.log(`  a first sweep on ${cores} workers takes ${all.startup.toFixed(2)} s more: starting those workers`);
const s = one.seconds / all.seconds;
console.log(`  speed-up: ${s.toFixed(2)} on ${cores} cores (${(s / cores).toFixed(2)} x cores; target >= 0.7)`);
console.log(
  `  main thread while every worker is busy: timer lateness p50 ${all.p50.toFixed(1)} ms, p99 ${all.p99.toFixed(1)} ms, worst ${all.max.toFixed(1)} ms (target p99 < 50 ms)`,
);
console.log(`CORES ${cores} SPEEDUP ${s.toFixed(3)}`);
await browser.close();
