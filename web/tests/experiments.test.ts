// Experiments in the page as a user runs them: set up from a file, run on
// several workers, cancelled, the page reloaded and the experiment resumed;
// the downloads against tarno-cli's own files; lessons and share links.
import { expect, test, type Page } from '@playwright/test';
import { readFileSync } from 'node:fs';
import { dialog, example, native, openPage, takeMessage } from './helpers';

function experimentWith(replications: number, lambdaScales: number[]): string {
  return JSON.stringify({
    scenario: JSON.parse(example('slotted-aloha.json')),
    length: 300000,
    replications,
    seed: 7,
    vary: [
      { key: 'default_protocol', values: ['aloha', 'fhop'] },
      { key: 'lambda_scale', values: lambdaScales },
    ],
  });
}

async function openExperiment(page: Page, text: string): Promise<void> {
  await page.locator('#experiment-picker').setInputFiles({ name: 'e.json', mimeType: 'application/json', buffer: Buffer.from(text) });
}

async function downloaded(page: Page, button: string): Promise<string> {
  const [d] = await Promise.all([page.waitForEvent('download'), page.locator(button).click()]);
  return readFileSync(await d.path(), 'utf8');
}

function reference(text: string): { raw: string; summary: string } {
  const r = native(['sweep', 'e.json', '--jobs', '2', '--out', 'raw.jsonl', '--summary', 'summary.csv'], { 'e.json': text }, [
    'raw.jsonl',
    'summary.csv',
  ]);
  expect(r.status).toBe(0);
  return { raw: r.files['raw.jsonl'], summary: r.files['summary.csv'] };
}

test('an experiment on three workers downloads tarno-cli\'s raw lines and summary', async ({ page }) => {
  const policyComplaints: string[] = [];
  page.on('console', (m) => {
    if (m.type() === 'error' && /Content Security Policy/.test(m.text())) policyComplaints.push(m.text());
  });
  const text = experimentWith(3, [0.5, 1, 2]);
  await openPage(page);
  await openExperiment(page, text);
  await expect(page.locator('#experiment-tasks')).toHaveText('18 tasks');
  await page.locator('#experiment-workers').fill('3');
  await page.locator('#experiment-run').click();
  await expect(page.locator('#experiment-results')).toBeVisible();
  await expect(page.locator('#experiment-progress-text')).toHaveText(/^18 of 18 tasks/);
  const ref = reference(text);
  expect(await downloaded(page, '#download-raw')).toBe(ref.raw);
  expect(await downloaded(page, '#download-summary')).toBe(ref.summary);
  // The chart: against the offered load, a series per protocol along the
  // load scale and ALOHA's two curves; the CSV holds the points drawn.
  const legend = page.locator('#experiment-chart [class$="-swatch"]');
  await page.locator('#chart-x').selectOption('offered_pct');
  await expect(legend).toHaveCount(4);
  await expect(legend.filter({ hasText: 'slotted ALOHA: G e^-G' })).toHaveCount(1);
  const csv = await downloaded(page, '#download-csv');
  const rows = csv.trimEnd().split('\n');
  expect(rows[0]).toBe('series,offered_pct,offered_pct_ci95,throughput_pct,throughput_pct_ci95');
  expect(rows.slice(1).map((r) => r.split(',')[0])).toEqual([
    ...Array(3).fill('default_protocol=aloha'),
    ...Array(3).fill('default_protocol=fhop'),
  ]);
  // The delay has no theory curve.
  await page.locator('#chart-y').selectOption('mean_delay_ms');
  await expect(legend).toHaveCount(2);
  const svg = await downloaded(page, '#download-svg');
  expect(svg).toMatch(/^<svg/);
  // The legend keeps the series' colours and its labels start beside them.
  const swatches = [...svg.matchAll(/<rect x="60" y="[\d.]+" width="12" height="12" fill="([^"]+)"/g)].map((m) => m[1]);
  expect(swatches).toHaveLength(2);
  expect(swatches).not.toContain('#000');
  expect([...svg.matchAll(/<text x="78"[^>]*text-anchor="start"/g)]).toHaveLength(2);
  // The chart draws as the page's policy allows, without a complaint.
  expect(policyComplaints).toEqual([]);
});

// The y ticks' texts, and the ends of the error bars (vertical rules)
// against the frame the ticks span.
async function chartY(page: Page, chart: string): Promise<{ ticks: string[]; barsOutside: number }> {
  return page.locator(`${chart} svg`).last().evaluate((svg) => {
    const ticks = [...svg.querySelectorAll('g[aria-label="y-axis tick label"] text')].map((t) => t.textContent ?? '');
    const at = [...svg.querySelectorAll('g[aria-label="y-axis tick"] path, g[aria-label="y-axis tick"] line')].map(
      (t) => t.getBoundingClientRect().top + t.getBoundingClientRect().height / 2,
    );
    const top = Math.min(...at) - 0.5;
    const bottom = Math.max(...at) + 0.5;
    let barsOutside = 0;
    svg.querySelectorAll('g[aria-label="rule"] line').forEach((l) => {
      const r = l.getBoundingClientRect();
      if (r.width < 1 && r.height > 0 && (r.top < top || r.bottom > bottom)) ++barsOutside;
    });
    return { ticks, barsOutside };
  });
}

test('the chart reads off the page: log ticks as numbers, whole error bars, theory only where it applies', async ({ page }) => {
  // Loads low enough for throughputs below 1 %, with wide intervals.
  const scenario = JSON.parse(example('slotted-aloha.json'));
  const exp = (s: unknown) =>
    JSON.stringify({ scenario: s, length: 300000, replications: 2, seed: 7, vary: [{ key: 'default_protocol', values: ['aloha', 'fhop'] }, { key: 'lambda_scale', values: [0.01, 0.1, 1] }] });
  await openPage(page);
  await openExperiment(page, exp(scenario));
  await expect(page.locator('#experiment-tasks')).toHaveText('12 tasks');
  await page.locator('#experiment-run').click();
  await expect(page.locator('#experiment-results')).toBeVisible();
  for (const log of [false, true]) {
    await page.locator('#chart-logy').setChecked(log);
    await expect.poll(async () => (await chartY(page, '#experiment-chart')).ticks.includes('0.1')).toBe(log);
    const { ticks, barsOutside } = await chartY(page, '#experiment-chart');
    expect(ticks.filter((t) => t !== '' && !/^−?\d+(\.\d+)?$/.test(t)), `log ${log}`).toEqual([]);
    expect(barsOutside, `log ${log}`).toBe(0);
  }
  // Against the offered load ALOHA's curves are drawn, but not when every
  // task shares the sources out by the built-in rule.
  const legend = page.locator('#experiment-chart [class$="-swatch"]');
  for (const [builtIn, entries] of [[false, 4], [true, 2]] as const) {
    await openExperiment(page, exp({ ...scenario, use_builtin: builtIn }));
    await page.locator('#experiment-run').click();
    await expect(page.locator('#experiment-progress-text')).toHaveText(/^12 of 12 tasks/);
    await page.locator('#chart-x').selectOption('offered_pct');
    await expect(legend).toHaveCount(entries);
  }
});

// Tasks long enough (a fifth of a second each) for a cancel to fall mid-way.
function heavyExperiment(): string {
  const scenario = JSON.parse(example('lessons/vulnerable-period-scenario.json'));
  scenario.sources[0].count = 100;
  return JSON.stringify({
    scenario,
    length: 40000000,
    replications: 20,
    seed: 3,
    vary: [
      { key: 'slotted', values: [false, true] },
      { key: 'lambda_scale', values: [1, 2] },
    ],
  });
}

test('cancelled, reloaded and resumed, the experiment loses nothing', async ({ page }) => {
  const text = heavyExperiment();
  await openPage(page);
  await openExperiment(page, text);
  await expect(page.locator('#experiment-tasks')).toHaveText('80 tasks');
  await page.locator('#experiment-workers').fill('2');
  await page.locator('#experiment-run').click();
  await expect.poll(async () => Number(await page.locator('#experiment-progress').getAttribute('value')), { timeout: 120_000 }).toBeGreaterThan(0);
  await page.locator('#experiment-cancel').click();
  await expect(page.locator('#experiment-resume-bar')).toContainText('unfinished');
  const done = Number(await page.locator('#experiment-progress').getAttribute('value'));
  expect(done).toBeLessThan(80);
  // Run asks before it throws the finished tasks away; No keeps them.
  await page.locator('#experiment-run').click();
  await expect(dialog(page).locator('.message-text')).toContainText(`keeps ${done} finished task`);
  await dialog(page).getByRole('button', { name: 'No' }).click();
  await expect(page.locator('#experiment-resume-bar')).toContainText(`${done} done`);
  expect(Number(await page.locator('#experiment-progress').getAttribute('value'))).toBe(done);
  await page.reload();
  await expect(page.locator('body')).toHaveClass(/ready/);
  await expect(page.locator('#experiment-resume-bar')).toContainText('An experiment of 80 tasks is unfinished');
  await expect(page.locator('#experiment-resume-bar')).toContainText(`${done} done`);
  // The offer is seen at the top of the page, without a scroll.
  await expect(page.locator('#resume-notice')).toContainText(`An experiment of 80 tasks is unfinished: ${done} done`);
  await expect(page.locator('#resume-notice')).toBeInViewport();
  await page.locator('#resume-notice-resume').click();
  await expect(page.locator('#resume-notice')).toBeHidden();
  await expect(page.locator('#experiment-results')).toBeVisible({ timeout: 170_000 });
  const ref = reference(text);
  expect(await downloaded(page, '#download-raw')).toBe(ref.raw);
  expect(await downloaded(page, '#download-summary')).toBe(ref.summary);
});

test('a bad experiment file gets tarno-cli\'s message and changes no field', async ({ page }) => {
  await openPage(page);
  await openExperiment(page, experimentWith(3, [1]));
  await expect(page.locator('#experiment-tasks')).toHaveText('6 tasks');
  const bad = JSON.parse(experimentWith(3, [1]));
  bad.replications = 0;
  await openExperiment(page, JSON.stringify(bad));
  expect(await takeMessage(page)).toMatch(/e\.json.*replications/);
  await expect(page.locator('#experiment-replications')).toHaveValue('3');
});

test('the set-up fields: the live count and the desktop\'s messages', async ({ page }) => {
  await openPage(page);
  await openExperiment(page, experimentWith(2, [1]));
  await expect(page.locator('#experiment-tasks')).toHaveText('4 tasks');
  const values = page.locator('#axis-rows tr').nth(1);
  const cases: [string, string, string, string, RegExp][] = [
    ['', '0.5', '2', '0.5', /^16 tasks$/],
    ['1', '0.5', '2', '0.5', /not both$/],
    ['', '0.5', '', '0.5', /to is missing$/],
    ['', '0.5', 'x', '0.5', /to "x" is not a number$/],
    ['', '2', '1', '0.5', /step above 0 and to at or above from$/],
    ['', '0', '1', '0.000001', /more than 100000 values$/],
  ];
  for (const [list, from, to, step, want] of cases) {
    await values.locator('.axis-values').fill(list);
    await values.locator('.axis-from').fill(from);
    await values.locator('.axis-to').fill(to);
    await values.locator('.axis-step').fill(step);
    await expect(page.locator('#experiment-tasks')).toHaveText(want);
  }
});

test('a share link sets the experiment up, and a damaged one says so', async ({ page, context }) => {
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  await openPage(page);
  await openExperiment(page, experimentWith(2, [0.5, 1]));
  await expect(page.locator('#experiment-tasks')).toHaveText('8 tasks');
  await page.locator('#experiment-share').click();
  const link = await page.locator('#experiment-link').inputValue();
  await openPage(page, link.replace(/^.*#/, '/?fresh#') + '&run=1');
  await expect(page.locator('#experiment-tasks')).toHaveText('8 tasks');
  await expect(page.locator('#experiment-results')).toBeVisible();
  await openPage(page, '/?again#experiment=s1.AAAA');
  expect(await takeMessage(page)).toMatch(/link is damaged/);
  await expect(dialog(page)).toHaveCount(0);
});

test('a lesson link shows its text and sets its experiment up', async ({ page }) => {
  await openPage(page, '/#lesson=vulnerable-period');
  await expect(page.locator('#lesson-title')).toHaveText('Pure against slotted ALOHA: the vulnerable period');
  await expect(page.locator('#lesson-card')).toContainText('S = G · exp(−2G)');
  await expect(page.locator('#lesson-card')).not.toContainText('{{');
  await expect(page.locator('#experiment-tasks')).toHaveText('900 tasks');
  await expect(page.locator('#source-rows tr')).toHaveCount(20);
  // Another lesson from the page's list of them.
  await page.locator('#lessons-list summary').click();
  await page.locator('#lessons-list a[href="#lesson=tdma-fdma-delay"]').click();
  // It asks before it replaces the sources on screen, as a file does.
  await expect(dialog(page).locator('.message-text')).toHaveText(/^Replace the 20 data sources present/);
  await dialog(page).getByRole('button', { name: 'Yes' }).click();
  await expect(page.locator('#lesson-title')).toHaveText(/TDMA/);
  await expect(page.locator('#experiment-tasks')).toHaveText('480 tasks');
});

test('the automation draws its trials as they come and downloads tarno-cli\'s files', async ({ page }) => {
  await openPage(page);
  await page.locator('#automation-trials').fill('6');
  await page.locator('#automation-duration').fill('200000');
  await page.locator('#automation-run').click();
  await expect(page.locator('#automation-state')).toHaveText('Done: 6 trials.');
  await expect(page.locator('#automation-chart svg').first()).toBeVisible();
  const ref = native(['automation', '--trials', '6', '--trial-duration', '200000', '--results', 'r.txt', '--data', 'd.txt'], {}, [
    'r.txt',
    'd.txt',
  ]);
  const noTime = (t: string) => t.split('\n').filter((l) => !l.includes('Time Taken')).join('\n');
  expect(await downloaded(page, '#automation-data')).toBe(ref.files['d.txt']);
  expect(noTime(await downloaded(page, '#automation-results'))).toBe(noTime(ref.files['r.txt']));
  // Drawn against the offered load G, twice the load, the axis of ALOHA's
  // theory; the throughput as the data file has it.
  const drawn = ((await page.locator('#automation-chart').getAttribute('data-points')) ?? '')
    .split(' ')
    .map((p) => p.split(',').map(Number));
  const rows = ref.files['d.txt']
    .split('\n')
    .map((l) => l.split(/\t+/))
    .filter((f) => f.length === 2 && !Number.isNaN(Number(f[0])));
  expect(rows.length).toBe(6);
  expect(drawn).toEqual(rows.map(([load, th]) => [2 * Number(load), Number(th)]));
});

test('with Use Built In the automation draws no theory, and its throughput axis fits the trials', async ({ page }) => {
  await openPage(page);
  await page.locator('#automation-trials').fill('6');
  await page.locator('#automation-duration').fill('200000');
  await page.locator('#automation-builtin').check();
  await page.locator('#automation-run').click();
  await expect(page.locator('#automation-state')).toHaveText('Done: 6 trials.');
  const highest = Math.max(...((await page.locator('#automation-chart').getAttribute('data-points')) ?? '').split(' ').map((p) => Number(p.split(',')[1])));
  await expect(page.locator('#automation-chart [class$="-swatch"]')).toHaveText(['measured']);
  const top = Math.max(...(await chartY(page, '#automation-chart')).ticks.map(Number));
  expect(top).toBeGreaterThanOrEqual(highest);
  expect(top).toBeLessThan(3 * highest);
});

test('a cancelled automation keeps the trials done in its files, as tarno-cli wrote them', async ({ page }) => {
  const args = ['--trials', '35', '--trial-duration', '100000000'];
  await openPage(page);
  await page.locator('#automation-trials').fill('35');
  await page.locator('#automation-duration').fill('100000000');
  await page.locator('#automation-run').click();
  await expect(page.locator('#automation-state')).toHaveText(/^Trial [2-9] of 35/);
  await page.locator('#automation-cancel').click();
  await expect(page.locator('#automation-state')).toHaveText(/^Cancelled after \d+ trials; the files keep them\.$/);
  const done = Number(/after (\d+)/.exec((await page.locator('#automation-state').textContent()) ?? '')![1]);
  expect(done).toBeLessThan(35);
  const ref = native(['automation', ...args, '--results', 'r.txt', '--data', 'd.txt'], {}, ['r.txt', 'd.txt']);
  const noTime = (t: string) => t.split('\n').filter((l) => !l.includes('Time Taken')).join('\n');
  // Each a beginning of tarno-cli's file, with one line or report per trial done.
  const data = await downloaded(page, '#automation-data');
  expect(ref.files['d.txt'].startsWith(data)).toBe(true);
  expect(data.trimEnd().split('\n').filter((l) => /^\d\S*\t\t\S+$/.test(l))).toHaveLength(done);
  const results = noTime(await downloaded(page, '#automation-results'));
  expect(noTime(ref.files['r.txt']).startsWith(results)).toBe(true);
  expect(results.split('Start of Run :')).toHaveLength(done + 1);
});

test('an experiment naming its scenario by a relative path opens with that file chosen beside it', async ({ page }) => {
  await openPage(page);
  const file = (name: string, path: string) => ({ name, mimeType: 'application/json', buffer: Buffer.from(example(path)) });
  const experiment = file('slotted-vs-pure.json', 'experiments/slotted-vs-pure.json');
  // Alone, it is refused with the name of the file it needs; nothing changes.
  await page.locator('#experiment-picker').setInputFiles([experiment]);
  expect(await takeMessage(page)).toBe(
    'slotted-vs-pure.json names its scenario file "../pure-aloha.json", which was not opened with it. ' +
      'Choose slotted-vs-pure.json and pure-aloha.json together in Open…, or drop both on the page.',
  );
  await expect(page.locator('#experiment-saved')).toBeDisabled();
  // With it: set up, its task count tarno-cli's.
  await page.locator('#experiment-picker').setInputFiles([file('pure-aloha.json', 'pure-aloha.json'), experiment]);
  await expect(page.locator('#message-pane')).toHaveText('Opened the experiment slotted-vs-pure.json.');
  await expect(page.locator('#experiment-saved')).toBeChecked();
  await expect(page.locator('#experiment-tasks')).toHaveText('120 tasks');
  await expect(page.locator('#experiment-replications')).toHaveValue('10');
});
