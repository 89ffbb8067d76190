// The page's side of bench/web.sh: Chromium driven by Playwright.
//   node bench/web-page.mjs URL SCENARIO NATIVE_EVENTS_PER_S SECONDS
import { existsSync, readFileSync, statSync } from 'node:fs';
import http from 'node:http';
import { createRequire } from 'node:module';
import { extname, join } from 'node:path';
import { gzipSync } from 'node:zlib';

const require = createRequire(new URL('../web/package.json', import.meta.url));
const { chromium } = require('playwright');
const [url, scenarioPath, nativeRate, seconds] = process.argv.slice(2);
const scenario = readFileSync(scenarioPath, 'utf8');
const runSeconds = Number(seconds);

const browser = await chromium.launch({ executablePath: process.env.TARNO_CHROMIUM ?? '/usr/bin/chromium' });
const pct = (xs, p) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length ? s[Math.min(s.length - 1, Math.floor((p / 100) * s.length))] : NaN;
};
const ms = (x) => (Number.isFinite(x) ? x.toFixed(1) + ' ms' : 'n/a');

// A first visit as the server sees it: every request of the page and of its
// service worker, each file sent gzip-compressed when the browser takes it,
// as a static host sends it; the bytes are those the browser receives.
{
  const site = new URL('../build-web/site/', import.meta.url).pathname;
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.css': 'text/css',
    '.json': 'application/json', '.svg': 'image/svg+xml', '.md': 'text/markdown' };
  const served = [];
  const server = http.createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url, 'http://host').pathname);
    const file = join(site, path.endsWith('/') ? path + 'index.html' : path);
    if (!file.startsWith(site) || !existsSync(file) || !statSync(file).isFile()) {
      res.writeHead(404).end();
      served.push({ path, bytes: 0 });
      return;
    }
    const body = readFileSync(file);
    const gzip = /\bgzip\b/.test(req.headers['accept-encoding'] ?? '');
    const out = gzip ? gzipSync(body, { level: 9 }) : body;
    const headers = { 'Content-Type': types[extname(file)] ?? 'application/octet-stream', 'Content-Length': out.length,
      'Last-Modified': statSync(file).mtime.toUTCString() };
    if (gzip) headers['Content-Encoding'] = 'gzip';
    res.writeHead(200, headers).end(out);
    served.push({ path, bytes: out.length });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await page.waitForFunction(() => document.body.classList.contains('ready'));
  // Installed: every file of the site is in its cache.
  await page.evaluate(() => navigator.serviceWorker.ready);
  await context.close();
  server.close();
  const counts = new Map();
  for (const r of served) counts.set(r.path, (counts.get(r.path) ?? 0) + 1);
  const twice = [...counts].filter(([, n]) => n > 1).map(([p]) => p);
  const bytes = served.reduce((a, r) => a + r.bytes, 0);
  console.log(`first visit: ${served.length} requests for ${counts.size} files, ${(bytes / 1048576).toFixed(2)} MB on the wire (gzip)` +
    `; fetched more than once: ${twice.length ? twice.join(' ') : 'none'} (target: none)`);
}

// Time to usable: from the navigation's start to the page ready for a
// scenario, on a first visit (nothing cached) and on a later one.
{
  const first = [];
  const later = [];
  for (let i = 0; i < 5; ++i) {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(url);
    await page.waitForFunction(() => document.body.classList.contains('ready'));
    first.push(await page.evaluate(() => performance.now()));
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.reload();
    await page.waitForFunction(() => document.body.classList.contains('ready'));
    later.push(await page.evaluate(() => performance.now()));
    await context.close();
  }
  console.log(`time to usable, first visit: median ${ms(pct(first, 50))}, worst ${ms(Math.max(...first))}`);
  console.log(`time to usable, later visit: median ${ms(pct(later, 50))}, worst ${ms(Math.max(...later))}`);
}

async function answersWhileRunning(page) {
  // Keys and clicks while it runs: Pause and Continue by key, the Run Until
  // dialog opened and closed by click; each timed from the input event to
  // what it shows.
  return page.evaluate(async () => {
    const state = document.getElementById('run-state');
    const waitFor = (test) =>
      new Promise((resolve) => {
        const check = () => {
          if (test()) resolve(performance.now());
          else requestAnimationFrame(check);
        };
        const obs = new MutationObserver(() => {
          if (test()) {
            obs.disconnect();
            resolve(performance.now());
          }
        });
        obs.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
        check();
      });
    const key = (k) => {
      const e = new KeyboardEvent('keydown', { key: k, bubbles: true });
      document.body.dispatchEvent(e);
      return e.timeStamp;
    };
    const out = { pause: [], resume: [], dialog: [] };
    for (let i = 0; i < 30; ++i) {
      let t = key('p');
      out.pause.push((await waitFor(() => state.textContent.startsWith('Paused'))) - t);
      t = key('r');
      out.resume.push((await waitFor(() => state.textContent.startsWith('Running'))) - t);
      await new Promise((r) => setTimeout(r, 100));
      const button = document.getElementById('until-button');
      t = performance.now();
      button.click();
      out.dialog.push((await waitFor(() => !!document.querySelector('dialog[open]'))) - t);
      document.querySelector('dialog[open] button:not(.primary)').click();
      await waitFor(() => !document.querySelector('dialog[open]'));
      await new Promise((r) => setTimeout(r, 100));
    }
    return out;
  });
}

function report({ logShown, displaysShown, rate, paints, workerPaints, answers, longtasks }) {
  const label = logShown ? 'with the event log shown' : 'with the event log hidden';
  console.log(`free run in the worker, ${displaysShown ? 'every display shown' : 'no display shown'}, ${label}:`);
  console.log(`  ${rate.toFixed(0)} events/s, ${(rate / Number(nativeRate)).toFixed(2)} of tarno-cli's ${nativeRate}`);
  console.log(
    `  repaints: ${(paints.length / 3 / runSeconds).toFixed(1)} a second per display; ` +
      `one display ${ms(pct(paints, 50))} median, ${ms(pct(paints, 99))} p99, ${ms(Math.max(...paints))} worst`,
  );
  console.log(`  the worker paints a frame's pictures in ${ms(pct(workerPaints, 50))} median, ${ms(Math.max(...workerPaints))} worst`);
  for (const [what, xs] of Object.entries(answers))
    console.log(`  answer to ${what}: ${ms(pct(xs, 50))} median, ${ms(pct(xs, 99))} p99, ${ms(Math.max(...xs))} worst`);
  console.log(`  main-thread tasks over 50 ms: ${longtasks.length}${longtasks.length ? ', worst ' + ms(Math.max(...longtasks)) : ''}`);
}

async function freeRun(logShown, displaysShown = true) {
  const context = await browser.newContext({ viewport: { width: 1920, height: 1080 } });
  const page = await context.newPage();
  await page.goto(url);
  await page.waitForFunction(() => document.body.classList.contains('ready'));
  await page.evaluate(async (t) => window.tarno.open(t), scenario);
  const shown = await page.locator('#log-body').isVisible();
  if (shown !== logShown) await page.locator('#log-toggle').click();
  // Displays out of the page: no picture is painted or sent.
  if (!displaysShown) await page.evaluate(() => document.querySelectorAll('.display').forEach((d) => (d.hidden = true)));
  await page.evaluate(() => {
    window.__bench = { paints: [], longtasks: [] };
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) if (e.name.startsWith('tarno-paint-')) window.__bench.paints.push(e.duration);
    }).observe({ entryTypes: ['measure'] });
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) window.__bench.longtasks.push(e.duration);
    }).observe({ entryTypes: ['longtask'] });
  });
  await page.keyboard.press('r');
  await page.waitForFunction(() => document.getElementById('run-state').textContent.startsWith('Running'));
  const sample = () =>
    page.evaluate(() => ({ events: Number(document.getElementById('run-state').dataset.events), t: performance.now() }));
  await page.waitForTimeout(2000); // the run settles in
  await page.evaluate(() => window.__bench.paints.splice(0));
  const a = await sample();
  await page.waitForTimeout(runSeconds * 1000);
  const b = await sample();
  const rate = ((b.events - a.events) / (b.t - a.t)) * 1000;
  const paints = await page.evaluate(() => window.__bench.paints.splice(0));
  // The worker's time to paint a frame's three pictures, sampled.
  const workerPaints = [];
  for (let i = 0; i < 40; ++i) {
    workerPaints.push(await page.evaluate(() => Number(document.getElementById('run-state').dataset.paintMs)));
    await page.waitForTimeout(25);
  }

  const answers = await answersWhileRunning(page);
  const longtasks = await page.evaluate(() => window.__bench.longtasks);
  await context.close();
  report({ logShown, displaysShown, rate, paints, workerPaints, answers, longtasks });
}

await freeRun(false, false);
await freeRun(false);
await freeRun(true);
await browser.close();
