// A run as a user follows it: open an example, step, run until, start,
// pause, stop; the event log with its filter and copy.
import { expect, test } from '@playwright/test';
import { clockOf, example, logLines, native, openExample, openPage, pausedAt, runState } from './helpers';

test('a stepped run handles the events of an unbroken one, in its order', async ({ page, context }) => {
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  await openPage(page);
  await openExample(page, 'all-protocols.json');
  const state = page.locator('#run-state');

  // From a stop, Step starts the run and pauses at its first event.
  await page.locator('#step-button').click();
  await expect(state).toHaveText(/^Paused {2}\| {2}t = [0-9.]+ ms {2}\| {2}next: /);
  const steps = 25;
  for (let i = 0; i < steps; ++i) {
    const before = await page.locator('#log-count').textContent();
    await page.keyboard.press('n');
    await expect(page.locator('#log-count')).not.toHaveText(before ?? '');
  }
  await expect(page.locator('#log-count')).toHaveText(`${steps} events`);

  // The log's rows are the first rows of tarno-cli's trace.
  const trace = native(['run', 's.json', '--trace', 't.csv'], { 's.json': example('all-protocols.json') }, ['t.csv']);
  const first = trace.files['t.csv']
    .split('\n')
    .slice(1, steps + 1)
    .map((line) => {
      const [, time, type, source] = line.split(',');
      return [Number(time).toFixed(3), type, String(Number(source) + 1)];
    });
  const kinds: Record<string, string> = { '1': 'arrival', '3': 'delivery', '4': 'end of transmission' };
  const rows = await logLines(page);
  expect(rows.map((r) => [r[0], r[1], r[2]])).toEqual(first.map(([t, type, s]) => [t, kinds[type], s]));
});

test('run until, start, pause and stop answer the run at once', async ({ page }) => {
  await openPage(page);
  await openExample(page, 'slotted-aloha.json');
  const state = page.locator('#run-state');

  await page.locator('#until-button').click();
  const field = page.locator('#until-ms');
  await field.fill('5000');
  await field.press('Enter');
  await expect(state).toHaveText(/^Paused/);
  // Paused at the first event past 5000 ms.
  expect(clockOf(await runState(page))).toBeGreaterThan(5000);

  // A time already past is refused, in the desktop's words.
  await page.locator('#until-button').click();
  await page.locator('#until-ms').fill('100');
  await page.locator('#until-ms').press('Enter');
  await expect(page.locator('dialog[open] .message-text')).toHaveText(/^The run is at [0-9.]+ ms already; Run Until needs a later time\.$/);
  await page.locator('dialog[open] button', { hasText: 'OK' }).click();
  // Run Until Event: paused once the run has handled that many events.
  await page.keyboard.press('e');
  await page.locator('#until-event-n').fill('100000');
  await page.locator('#until-event-n').press('Enter');
  await expect(state).toHaveText(/^Paused/);

  await page.locator('#start-button').click();
  await expect(state).toHaveText(/^Running {2}\| {2}t = [0-9.]+ ms( \([0-9.]+ s\))? {2}\| {2}[0-9.]+( k| M)? events\/s$/);
  await expect(page.locator('#start-button')).toHaveText(/Start/);
  await page.locator('#pause-button').click();
  await expect(state).toHaveText(/^Paused/);
  await expect(page.locator('#pause-button')).toHaveAttribute('aria-pressed', 'true');
  await expect(page.locator('#start-button')).toHaveText(/Continue/);
  const t = clockOf(await runState(page));

  // Continue goes on from there.
  await page.keyboard.press('r');
  await expect(state).toHaveText(/^Running/);
  await expect.poll(async () => clockOf(await runState(page))).toBeGreaterThan(t);
  await page.keyboard.press('s');
  // The displays keep the run stopped: the line says which it is and how long it ran.
  await expect(state).toHaveText(/^Stopped {2}\| {2}run \d+ on screen: [0-9.]+ ms( \([0-9.]+ s\))?$/);
  await expect(page.locator('#add-button')).toBeEnabled();
});

test('the event log filters by source and copies what it shows', async ({ page, context }) => {
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  await pausedAt(page, 'pure-aloha.json', 20000);
  await expect(page.locator('#log-count')).not.toHaveText('0 events');

  // Every event of the run so far, as tarno-cli's run of that length has them.
  const trace = native(['run', 's.json', '--until', '20000', '--trace', 't.csv'], { 's.json': example('pure-aloha.json') }, [
    't.csv',
  ]);
  const kinds: Record<string, string> = { '1': 'arrival', '3': 'delivery', '4': 'end of transmission' };
  const expected = trace.files['t.csv']
    .trimEnd()
    .split('\n')
    .slice(1)
    .map((line) => {
      const [, time, type, source] = line.split(',');
      return [Number(time).toFixed(3), kinds[type], String(Number(source) + 1)];
    });
  expect((await logLines(page)).map((r) => [r[0], r[1], r[2]])).toEqual(expected);

  await page.locator('#log-filter').selectOption('3');
  const sources = await page.locator('#log-rows .log-row .c2').allTextContents();
  expect(sources.length).toBeGreaterThan(0);
  expect(new Set(sources)).toEqual(new Set(['3']));

  await page.locator('#log-copy').click();
  await expect(page.locator('#log-status')).toHaveText('Copied.');
  const text = await page.evaluate(() => navigator.clipboard.readText());
  const lines = text.trimEnd().split('\n');
  expect(lines[0]).toBe('Time (ms)\tEvent\tSource\tProtocol\tOutcome');
  const count = Number((await page.locator('#log-count').textContent())?.split(' ')[0]);
  expect(lines.length).toBe(count + 1);
  for (const line of lines.slice(1)) {
    const cells = line.split('\t');
    expect(cells[2]).toBe('3');
    expect(cells[3]).toBe('ALOHA');
    expect(['sent', 'retried', 'lost in a collision', 'transmitted', 'delivered']).toContain(cells[4]);
  }
  // The run is stopped: no messages wait.
  await page.locator('#stop-button').click();
  await expect(page.locator('#run-state')).toHaveText(/^Stopped {2}\| {2}run 1 on screen: /);
});

test('pause without a run says what the desktop says', async ({ page }) => {
  await openPage(page);
  await page.locator('#pause-button').click();
  await expect(page.locator('dialog[open] .message-text')).toHaveText('Please start the data sources first !');
  await page.locator('dialog[open] button', { hasText: 'OK' }).click();
  await page.locator('#start-button').click();
  await expect(page.locator('dialog[open] .message-text')).toHaveText('Please add data sources first');
});

test('a click on a packet\'s mark shows that packet, its fate from the log', async ({ page, context }) => {
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  await pausedAt(page, 'pure-aloha.json', 30000);
  const now = clockOf(await runState(page));
  // The newest arrival of a source in the first rows: its mark's place.
  const rows = await logLines(page);
  const arrival = [...rows].reverse().find((r) => r[1] === 'arrival' && Number(r[2]) <= 6 && now - Number(r[0]) < 2000)!;
  expect(arrival).toBeTruthy();
  const x = Math.floor((now - Number(arrival[0])) / 10 + 35) + 1;
  const y = 30 * (Number(arrival[2]) - 1) + 23;
  await page.locator('#display-timeline canvas').click({ position: { x, y } });
  const inspector = page.locator('#packet-inspector');
  await expect(inspector.locator('.dialog-title')).toHaveText('Packet of Source ' + arrival[2]);
  const value = (name: string) => inspector.locator('tr').filter({ hasText: name }).locator('td');
  await expect(value('Arrived at')).toHaveText(arrival[0] + ' ms');
  await expect(value('Fate')).toHaveText(arrival[4]);

  await inspector.getByRole('button', { name: 'Close' }).click();

  // A double-click on a row, off the marks: its source's inspector.
  await page.locator('#display-timeline canvas').dblclick({ position: { x: 12, y: 30 * 2 + 5 } });
  await expect(page.locator('#source-inspector .dialog-title')).toHaveText('Source 3');
  await expect(page.locator('#packet-inspector')).toHaveCount(0);
});
