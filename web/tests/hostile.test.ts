// Hostile input to the page: kept work that is not what the page wrote,
// storage that fills up, names the page uses itself, names and ids that
// would break a message.
import { expect, test, type Page } from '@playwright/test';
import { readFileSync } from 'node:fs';
import { dialog, example, native, openPage, takeMessage } from './helpers';

const experiment = JSON.stringify({
  scenario: JSON.parse(example('slotted-aloha.json')),
  length: 200000,
  replications: 4,
  vary: [{ key: 'lambda_scale', values: [1, 2] }],
});

function reference(): string[] {
  const r = native(['sweep', 'e.json', '--jobs', '1', '--out', 'raw.jsonl'], { 'e.json': experiment }, ['raw.jsonl']);
  expect(r.status).toBe(0);
  return r.files['raw.jsonl'].split(/(?<=\n)/);
}

// tarno-cli's refusal of these lines as a raw file to resume.
function nativeRefusal(lines: string[]): string {
  const r = native(['sweep', 'e.json', '--jobs', '1', '--resume', '--out', 'raw.jsonl', '--tasks', '0-0'],
    { 'e.json': experiment, 'raw.jsonl': lines.join('') }, []);
  expect(r.status).not.toBe(0);
  return r.stderr.trim().replace(/^tarno-cli: /, '');
}

// Records and lines put in the browser's storage as another page (or a
// hand) might have left them, then the page opened on them.
async function keepInStorage(page: Page, kept: { key: string; record: unknown; lines: [number, unknown][] }[]): Promise<void> {
  await page.evaluate(async (kept) => {
    const db: IDBDatabase = await new Promise((resolve, reject) => {
      const r = indexedDB.open('tarno-experiments', 1);
      r.onsuccess = () => resolve(r.result);
      r.onerror = () => reject(r.error);
    });
    const t = db.transaction(['experiment', 'lines'], 'readwrite');
    t.objectStore('experiment').clear();
    t.objectStore('lines').clear();
    for (const k of kept) {
      t.objectStore('experiment').put(k.record, k.key);
      for (const [task, line] of k.lines) t.objectStore('lines').put(line, [k.key, task]);
    }
    await new Promise((resolve) => (t.oncomplete = resolve));
    db.close();
  }, kept);
  await page.reload();
  await expect(page.locator('body')).toHaveClass(/ready/);
}

async function downloaded(page: Page, button: string): Promise<string> {
  const [d] = await Promise.all([page.waitForEvent('download'), page.locator(button).click()]);
  return readFileSync(await d.path(), 'utf8');
}

test('kept work the page did not write is refused before anything runs, and Discard clears it', async ({ page }) => {
  const raw = reference();
  const record = { text: experiment, files: {}, tasks: 8 };
  const other = raw[1].replace(/"experiment":"[0-9a-f]+"/, '"experiment":"0123456789abcdef"');
  const cases: { name: string; record: unknown; lines: [number, unknown][]; bar?: RegExp; refusal?: string | RegExp }[] = [
    { name: 'a record that is not one', record: 'garbage', lines: [], bar: /did not write \(it is not a record\)/ },
    { name: 'a count that is not one', record: { ...record, tasks: 'x' }, lines: [[0, raw[0]]], bar: /count of tasks/ },
    { name: 'files that are not texts', record: { ...record, files: { 's.json': 7 } }, lines: [], bar: /files are not texts/ },
    { name: 'a count that is not its experiment\'s', record: { ...record, tasks: 100 }, lines: [[0, raw[0]]], refusal: /kept as 100 tasks, but its experiment has 8/ },
    { name: 'a garbage line', record, lines: [[0, raw[0]], [1, '{"task": 1, "garbage": true}\n']], refusal: nativeRefusal([raw[0], '{"task": 1, "garbage": true}\n']) },
    { name: 'another experiment\'s line', record, lines: [[0, raw[0]], [1, other]], refusal: nativeRefusal([raw[0], other]) },
    { name: 'another task\'s line', record, lines: [[0, raw[0]], [3, raw[5]]], refusal: /the line kept for task 3 is the line of task 5/ },
    { name: 'a task past the last', record, lines: [[0, raw[0]], [103, raw[1]]], refusal: /a line is kept for task 103, which the experiment does not have/ },
    { name: 'two lines as one', record, lines: [[0, raw[0] + raw[1]]], refusal: /the line kept for task 0 is not one line/ },
  ];
  await openPage(page);
  for (const c of cases) {
    await test.step(c.name, async () => {
      await keepInStorage(page, [{ key: '000000000000001-test', record: c.record, lines: c.lines }]);
      const bar = page.locator('#experiment-resume-bar');
      if (c.bar) {
        await expect(bar).toContainText(c.bar);
        await expect(page.locator('#experiment-resume')).toHaveCount(0);
      } else {
        await expect(bar).toContainText('unfinished');
        // Only the lines of its own tasks are counted as done.
        await expect(bar).toContainText(`${c.lines.filter(([k]) => k < 8).length} done`);
        await page.locator('#experiment-resume').click();
        const text = await takeMessage(page);
        expect(text).toMatch(/^The kept experiment cannot be resumed: /);
        if (typeof c.refusal === 'string') expect(text).toContain(c.refusal);
        else expect(text).toMatch(c.refusal!);
        // Nothing ran.
        await expect(page.locator('#experiment-progress')).toHaveJSProperty('value', 0);
        await expect(page.locator('#experiment-results')).toBeHidden();
      }
      await page.locator('#experiment-discard').click();
      await expect(bar).toBeHidden();
      await page.reload();
      await expect(page.locator('body')).toHaveClass(/ready/);
      await expect(bar).toBeHidden();
    });
  }
});

test('each experiment keeps its own work: another\'s end or Discard leaves it', async ({ page }) => {
  const raw = reference();
  const record = { text: experiment, files: {}, tasks: 8 };
  await openPage(page);
  // Two kept (two tabs, or two cancels): the latest is offered first.
  await keepInStorage(page, [
    { key: '000000000000001-older', record, lines: [[0, raw[0]], [1, raw[1]]] },
    { key: '000000000000002-newer', record, lines: [[0, raw[0]], [1, raw[1]], [2, raw[2]]] },
  ]);
  const bar = page.locator('#experiment-resume-bar');
  await expect(bar).toContainText('An experiment of 8 tasks is unfinished: 3 done');
  await page.locator('#experiment-discard').click();
  await expect(bar).toContainText('An experiment of 8 tasks is unfinished: 2 done');
  // An experiment run to its end meanwhile forgets only its own lines.
  await page.locator('#experiment-picker').setInputFiles({ name: 'e.json', mimeType: 'application/json', buffer: Buffer.from(experiment) });
  await expect(page.locator('#experiment-tasks')).toHaveText('8 tasks');
  await page.locator('#experiment-run').click();
  await expect(page.locator('#experiment-results')).toBeVisible();
  await page.reload();
  await expect(page.locator('body')).toHaveClass(/ready/);
  await expect(bar).toContainText('An experiment of 8 tasks is unfinished: 2 done');
  await page.locator('#experiment-resume').click();
  await expect(page.locator('#experiment-results')).toBeVisible();
  expect(await downloaded(page, '#download-raw')).toBe(raw.join(''));
});

test('storage that is full stops nothing: the experiment goes on and says so', async ({ page }) => {
  await page.addInitScript(() => {
    const put = IDBObjectStore.prototype.put;
    IDBObjectStore.prototype.put = function (this: IDBObjectStore, value: unknown, key?: IDBValidKey) {
      if (this.name === 'lines') throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
      return put.call(this, value, key);
    };
  });
  await openPage(page);
  await page.locator('#experiment-picker').setInputFiles({ name: 'e.json', mimeType: 'application/json', buffer: Buffer.from(experiment) });
  await expect(page.locator('#experiment-tasks')).toHaveText('8 tasks');
  await page.locator('#experiment-run').click();
  await expect(page.locator('#experiment-results')).toBeVisible();
  await expect(dialog(page)).toHaveCount(0);
  expect(await downloaded(page, '#download-raw')).toBe(reference().join(''));
});

test('names the page uses itself, control bytes and long ids are a user\'s like any other', async ({ page }) => {
  await openPage(page);
  // A scenario file named as the page names its own files runs as natively.
  for (const name of ['raw.jsonl', 'experiment.json', 'summary.csv', 'experiment-2.json']) {
    await test.step(name, async () => {
      const scenario = example('slotted-aloha.json');
      const text = JSON.stringify({ scenario: name, length: 100000, replications: 2 });
      const r = native(['sweep', 'x.json', '--jobs', '1', '--out', 'out.jsonl'], { 'x.json': text, [name]: scenario }, ['out.jsonl']);
      expect(r.status).toBe(0);
      await page.locator('#experiment-picker').setInputFiles([
        { name: 'x.json', mimeType: 'application/json', buffer: Buffer.from(text) },
        { name, mimeType: 'application/json', buffer: Buffer.from(scenario) },
      ]);
      await expect(page.locator('#experiment-tasks')).toHaveText('2 tasks');
      await page.locator('#experiment-run').click();
      await expect(page.locator('#message-pane')).toHaveText(/^The experiment ended/);
      expect(await downloaded(page, '#download-raw')).toBe(r.files['out.jsonl']);
    });
  }
  // What a message or the title echoes is escaped and cut as tarno-cli's messages do.
  await page.locator('#file-picker').setInputFiles({ name: 'a\u001b[31mb.json', mimeType: 'application/json', buffer: Buffer.from(example('pure-aloha.json')) });
  await expect(page.locator('#message-pane')).toHaveText(/^Opened a\\x1b\[31mb\.json: /);
  expect(await page.title()).toBe('a\\x1b[31mb.json - Tarno');
  await openPage(page, '/?long#lesson=' + 'x'.repeat(1_000_000));
  const text = await takeMessage(page);
  expect(text.length).toBeLessThan(2000);
  expect(text).toMatch(/^There is no lesson "x{100,}\.\.\. \(1000000 bytes\)"/);
});

test('an output larger than the page holds is refused with the limit and what to do, never an empty success', async ({ page }) => {
  await openPage(page);
  const limit = /would be larger than the 256 MB the page can hold, so nothing is kept; tarno-cli \(or its Node build, node tarno-cli\.js\) writes it to a file of any size\.$/;
  const scenario = example('all-protocols.json');
  // A million tasks: refused as soon as the first lines tell their size.
  const million = JSON.stringify({
    scenario: JSON.parse(example('pure-aloha.json')),
    length: 1000,
    replications: 1000,
    vary: [{ key: 'lambda_scale', values: Array.from({ length: 1000 }, (_, i) => 1 + i / 1000) }],
  });
  const calls: [string, string][] = [
    ['tarno.run of a trace over the limit', `tarno.run(${JSON.stringify(scenario)}, { until: [40000000] })`],
    ['tarno.sweep of a million tasks', `tarno.sweep(${JSON.stringify(million)}, { workers: 2 })`],
  ];
  for (const [name, call] of calls) {
    const said = await page.evaluate(
      (c) => (eval(c) as Promise<unknown>).then((r) => 'resolved: ' + JSON.stringify(r).slice(0, 200), (e: Error) => e.message),
      call,
    );
    expect(said, name).toMatch(limit);
  }
  // Trace & stats says so and downloads nothing.
  await page.locator('#file-picker').setInputFiles({ name: 'a.json', mimeType: 'application/json', buffer: Buffer.from(scenario) });
  await expect(page.locator('#message-pane')).toHaveText(/^Opened a\.json/);
  let downloads = 0;
  page.on('download', () => ++downloads);
  await page.locator('#export-button').click();
  await page.locator('#export-runs').fill('40000000');
  await page.locator('dialog[open] button.primary').click();
  await expect(page.locator('dialog[open] p.hint[aria-live]')).toHaveText(limit);
  expect(downloads).toBe(0);
  await page.locator('dialog[open] button', { hasText: 'Close' }).click();
  // The page's own experiment: the message, and no results.
  await page.locator('#experiment-picker').setInputFiles({ name: 'm.json', mimeType: 'application/json', buffer: Buffer.from(million) });
  await expect(page.locator('#experiment-tasks')).toHaveText('1000000 tasks');
  await page.locator('#experiment-run').click();
  expect(await takeMessage(page)).toMatch(limit);
  await expect(page.locator('#experiment-results')).toBeHidden();
});

test('links ask before large work or replacing sources, a pasted link opens, and a run is never cut under a lesson', async ({ page }) => {
  await openPage(page);
  const scenario = JSON.parse(example('pure-aloha.json'));
  const linkOf = async (experiment: object): Promise<string> => {
    await page.locator('#experiment-picker').setInputFiles({ name: 'l.json', mimeType: 'application/json', buffer: Buffer.from(JSON.stringify(experiment)) });
    await expect(page.locator('#experiment-tasks')).toHaveText(/^\d+ tasks?$/);
    await page.locator('#experiment-share').click();
    return (await page.locator('#experiment-link').inputValue()).replace(/^.*#/, '#');
  };
  // Work a link would start: asked first with the count, and No runs nothing.
  const large: [string, object, RegExp][] = [
    ['a million tasks', { scenario, length: 1000, replications: 1000, vary: [{ key: 'lambda_scale', values: Array.from({ length: 1000 }, (_, i) => 1 + i) }] }, /of 1000000 tasks, each a run of up to 1000 ms/],
    ['a run that never ends', { scenario, length: 1e300 }, /of 1 task, each a run of up to 1e\+300 ms/],
  ];
  for (const [name, experiment, asked] of large) {
    await test.step(name, async () => {
      const link = await linkOf(experiment);
      await openPage(page, '/?' + name.replace(/ /g, '-') + link + '&run=1');
      await expect(dialog(page).locator('.message-text')).toHaveText(asked);
      await dialog(page).getByRole('button', { name: 'No' }).click();
      await expect(page.locator('#experiment-progress')).toHaveJSProperty('value', 0);
      await expect(page.locator('#experiment-cancel')).toBeDisabled();
    });
  }
  // A link pasted into the open tab opens as on a first load.
  const small = await linkOf({ scenario, length: 1000, replications: 3 });
  await openPage(page, '/?pasted');
  await page.evaluate((h) => (location.hash = h), small);
  await expect(page.locator('#experiment-tasks')).toHaveText('3 tasks');
  // A lesson asks before it replaces the sources on screen; No keeps them.
  await page.locator('#file-picker').setInputFiles({ name: 'p.json', mimeType: 'application/json', buffer: Buffer.from(example('pure-aloha.json')) });
  await expect(page.locator('#message-pane')).toHaveText(/^Opened p\.json/);
  const rows = await page.locator('#source-rows tr').count();
  await page.evaluate(() => (location.hash = '#lesson=tdma-fdma-delay'));
  await expect(dialog(page).locator('.message-text')).toHaveText(/^Replace the /);
  await dialog(page).getByRole('button', { name: 'No' }).click();
  await expect(page.locator('#lesson-title')).toHaveText(/TDMA/);
  await expect(page.locator('#source-rows tr')).toHaveCount(rows);
  // During a run a lesson's scenario is not opened, and the page says why.
  await page.locator('#start-button').click();
  await expect(page.locator('#run-state')).toHaveText(/^Running/);
  await page.evaluate(() => (location.hash = '#lesson=vulnerable-period'));
  expect(await takeMessage(page)).toBe('A scenario cannot be opened during a run. Stop the run first.');
  await expect(page.locator('#source-rows tr')).toHaveCount(rows);
});

test('window.tarno: a call can be cancelled, the page never waits behind one, and odd arguments are refused by name', async ({ page }) => {
  await openPage(page);
  const scenario = example('all-protocols.json');
  const experimentText = JSON.stringify({ scenario: JSON.parse(scenario), length: 1e12, replications: 4 });
  // Work that would not end for hours, cancelled by its signal once under way.
  const calls: [string, string][] = [
    ['run', `tarno.run(${JSON.stringify(scenario)}, { until: [1e15], signal })`],
    ['sweep', `tarno.sweep(${JSON.stringify(experimentText)}, { workers: 2, signal })`],
    ['automation', 'tarno.automation({ trials: 35, trialDuration: 1e15, signal })'],
  ];
  for (const [name, call] of calls) {
    await test.step(name, async () => {
      await page.evaluate((c) => {
        const w = window as unknown as { abort: AbortController; outcome: Promise<string> };
        w.abort = new AbortController();
        const signal = w.abort.signal;
        void signal;
        w.outcome = (eval(c) as Promise<unknown>).then(() => 'resolved', (e: Error) => e.name + ': ' + e.message);
      }, call);
      // Meanwhile the page's own commands answer: an experiment's count.
      await page.locator('#experiment-picker').setInputFiles({ name: 'e.json', mimeType: 'application/json', buffer: Buffer.from(experimentText) });
      await expect(page.locator('#experiment-tasks')).toHaveText('4 tasks');
      await page.locator('#experiment-replications').fill('3');
      await expect(page.locator('#experiment-tasks')).toHaveText('3 tasks');
      const outcome = await page.evaluate(() => {
        const w = window as unknown as { abort: AbortController; outcome: Promise<string> };
        w.abort.abort();
        return w.outcome;
      });
      expect(outcome).toMatch(/^AbortError/);
      // The next call runs at once, on a fresh worker.
      const next = await page.evaluate((t) => window.tarno.run(t, { until: [2000] }).then((r: { stats: string }) => r.stats.split('\n').length), scenario);
      expect(next).toBe(2);
    });
  }
  const refused: [string, RegExp][] = [
    [`tarno.sweep(${JSON.stringify(experimentText)}, { workers: 150 })`, /^tarno\.sweep: workers must be an integer from 1 to 64/],
    [`tarno.sweep(${JSON.stringify(experimentText)}, { workers: 2.5 })`, /^tarno\.sweep: workers must be an integer from 1 to 64/],
    [`tarno.run(${JSON.stringify(scenario)}, null)`, /^tarno\.run: the options must be an object \(until, signal\), not null$/],
    ['tarno.automation(7)', /^tarno\.automation: the options must be an object/],
    [`tarno.run(${JSON.stringify(scenario)}, { until: Array(1000000).fill(10) })`, /^until: at most 10000 run lengths, not 1000000$/],
    [`tarno.run(${JSON.stringify(scenario)}, { untill: [10] })`, /^tarno\.run: no option "untill"/],
    [`tarno.run(${JSON.stringify(scenario)}, { signal: 5 })`, /^tarno\.run: signal must be an AbortSignal$/],
  ];
  for (const [call, said] of refused) {
    const got = await page.evaluate((c) => (eval(c) as Promise<unknown>).then(() => 'resolved', (e: Error) => e.message), call);
    expect(got, call).toMatch(said);
  }
});
