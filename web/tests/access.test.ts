// Access without a mouse or without sight: axe finds nothing against the
// WCAG 2.1 A/AA and 2.2 AA rules and its own best practices on any state of
// the page a class meets.
import AxeBuilder from '@axe-core/playwright';
import { expect, test, type Page } from '@playwright/test';
import { clockOf, dialog, example, openFile, openPage, pausedAt, runState, showResolution } from './helpers';

const TAGS = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22aa', 'best-practice'];

async function violations(page: Page): Promise<string[]> {
  const r = await new AxeBuilder({ page }).withTags(TAGS).analyze();
  return r.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
}

const experiment = JSON.stringify({
  scenario: JSON.parse(example('slotted-aloha.json')),
  length: 100000,
  replications: 2,
  seed: 7,
  vary: [{ key: 'lambda_scale', values: [0.5, 1] }],
});

// Each state as a user reaches it, from a fresh page.
const states: [string, (page: Page) => Promise<void>][] = [
  ['a first visit', async (page) => openPage(page)],
  ['a run paused', async (page) => pausedAt(page, 'pure-aloha.json', 3000)],
  [
    'the properties and reservation dialogs',
    async (page) => {
      await openPage(page);
      await page.locator('#add-button').click();
      await page.locator('#props-reserve').check();
      await expect(page.locator('#reservation-dialog')).toBeVisible();
    },
  ],
  [
    'the protocol dialog',
    async (page) => {
      await openPage(page);
      await page.locator('#choose-button').click();
      await expect(page.locator('#protocol-dialog')).toBeVisible();
    },
  ],
  [
    'a message',
    async (page) => {
      await openPage(page);
      await page.locator('#count-edit').fill('0');
      await page.locator('#add-button').click();
      await expect(dialog(page).locator('.message-text')).toBeVisible();
    },
  ],
  [
    'the examples',
    async (page) => {
      await openPage(page);
      await page.locator('#examples-button').click();
      await expect(dialog(page).locator('button.example').first()).toBeVisible();
    },
  ],
  [
    'run until',
    async (page) => {
      await openPage(page);
      await page.locator('#until-button').click();
      await expect(page.locator('#until-ms')).toBeVisible();
    },
  ],
  [
    "a source's inspector",
    async (page) => {
      await pausedAt(page, 'pure-aloha.json', 3000);
      await page.locator('#source-table').focus();
      await page.keyboard.press('ArrowDown');
      await page.keyboard.press('Enter');
      await expect(page.locator('#source-inspector')).toBeVisible();
    },
  ],
  [
    'the experiment chart',
    async (page) => {
      await openPage(page);
      await page.locator('#experiment-picker').setInputFiles({ name: 'e.json', mimeType: 'application/json', buffer: Buffer.from(experiment) });
      await expect(page.locator('#experiment-tasks')).toHaveText('4 tasks');
      await page.locator('#experiment-run').click();
      await expect(page.locator('#experiment-chart svg').first()).toBeVisible();
    },
  ],
  [
    'the automation chart',
    async (page) => {
      await openPage(page);
      await page.locator('#automation-trials').fill('3');
      await page.locator('#automation-duration').fill('100000');
      await page.locator('#automation-run').click();
      await expect(page.locator('#automation-state')).toHaveText('Done: 3 trials.');
    },
  ],
  [
    'the presentation style, a run paused',
    async (page) => {
      await pausedAt(page, 'pure-aloha.json', 3000);
      await showResolution(page);
      await page.locator('#presentation-box').check();
      await expect(page.locator('body')).toHaveClass(/presentation/);
    },
  ],
  [
    'a lesson',
    async (page) => {
      await openPage(page, '/#lesson=vulnerable-period');
      await expect(page.locator('#lesson-title')).toBeVisible();
    },
  ],
];

for (const [name, reach] of states) {
  test(`axe finds no violation: ${name}`, async ({ page }) => {
    await reach(page);
    expect(await violations(page)).toEqual([]);
  });
}

test('the displays in words: the statistics and the packets in view, packets by the keyboard', async ({ page }) => {
  await pausedAt(page, 'pure-aloha.json', 3000);
  const stats = page.locator('#statistics-twin');
  await stats.locator('summary').click();
  const cell = (label: string) => stats.locator('tr').filter({ has: page.locator('th', { hasText: label }) }).locator('td');
  const clock = async () => Math.trunc(clockOf(await runState(page)));
  await expect(cell('Simulated time')).toHaveText(`${await clock()} ms`);
  await expect(cell('Packets sent')).toHaveText(/^\d+ packets$/);
  // It follows the picture: a step on, the new time.
  await page.locator('#step-button').click();
  await expect.poll(clock).not.toBe(3082);
  await expect(cell('Simulated time')).toHaveText(`${await clock()} ms`);

  for (const [name, columns] of [['timeline', 4], ['bandwidth', 5]] as const) {
    const twin = page.locator(`#${name}-twin`);
    await twin.locator('summary').click();
    await expect(twin.locator('tbody tr').first()).toBeVisible();
    const rows = await twin.locator('tbody tr').evaluateAll((trs) => trs.map((tr) => [...tr.children].map((td) => td.textContent ?? '')));
    for (const r of rows) {
      expect(r).toHaveLength(columns);
      expect(Number(r[0])).toBeGreaterThanOrEqual(1);
      expect(Number(r[2])).toBeGreaterThan(Number(r[1]));
      if (columns === 5) expect(r[3]).toMatch(/^\d+ to \d+$/);
    }
    // Arrow keys go from packet to packet and say which; Enter opens it.
    await page.locator(`#display-${name} .display-scroller`).focus();
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowRight');
    const said = page.locator(`#${name}-twin-say`);
    await expect(said).toHaveText(/^Packet 2 of \d+: source \d+, /);
    const source = /source (\d+)/.exec((await said.textContent()) ?? '')![1];
    await page.keyboard.press('Enter');
    const inspector = page.locator('#packet-inspector');
    await expect(inspector.locator('.dialog-title')).toHaveText('Packet of Source ' + source);
    await page.keyboard.press('Escape');
    await expect(inspector).toHaveCount(0);
  }
});

test('the run state is announced when the run comes to stand, not at every frame', async ({ page }) => {
  await openPage(page);
  await openFile(page, 'short.json', JSON.stringify({ default_protocol: 'aloha', sources: [{ type: 'poisson', count: 5, lambda: 0.004 }] }));
  await expect(page.locator('#source-rows tr')).toHaveCount(5);
  await page.evaluate(() => {
    (window as any).said = [];
    new MutationObserver(() => (window as any).said.push(document.getElementById('run-announce')!.textContent)).observe(
      document.getElementById('run-announce')!,
      { childList: true, characterData: true, subtree: true },
    );
  });
  const said = () => page.evaluate(() => (window as any).said as string[]);
  await showResolution(page);
  await page.locator('#delay-edit').fill('2');
  await page.locator('#delay-edit').press('Enter');
  await page.locator('#start-button').click();
  await expect(page.locator('#run-state')).toHaveText(/^Running/);
  await expect.poll(async () => Number((await page.locator('#run-state').getAttribute('data-events')) ?? 0)).toBeGreaterThan(20);
  expect(await said()).toEqual([]);
  await page.locator('#pause-button').click();
  await expect.poll(said).toHaveLength(1);
  expect((await said())[0]).toMatch(/^Paused/);
  // Continued, then stopped: the stop is said once.
  await page.locator('#start-button').click();
  await expect(page.locator('#run-state')).toHaveText(/^Running/);
  await page.locator('#stop-button').click();
  await expect(page.locator('#run-state')).toHaveText(/^Stopped/);
  await expect.poll(said).toHaveLength(2);
  expect((await said())[1]).toBe(await runState(page));
  await expect(page.locator('#run-state')).toHaveAttribute('aria-live', 'off');
});
