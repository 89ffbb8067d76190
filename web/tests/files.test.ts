// Files and links: a bad file's message, share links whole and damaged,
// the trace and stats the page offers against tarno-cli's, settings kept
// over a reload.
import { expect, test, type Page } from '@playwright/test';
import { readFileSync } from 'node:fs';
import { example, native, openExample, openFile, openPage, savedText, showResolution, sourceRows, takeMessage } from './helpers';

test('a bad file gets tarno-cli\'s message and changes nothing', async ({ page }) => {
  await openPage(page);
  await openExample(page, 'vcfhop-reservations.json');
  const before = await sourceRows(page);
  const bad: Record<string, string> = {
    'negative.json': '{"sources": [{"type": "poisson", "lambda": -1}]}',
    'broken.json': '{"sources": [',
    'unknown.json': '{"sources": [], "colour": "red"}',
    'empty.json': '',
    // Past tarno-cli's cap: the page reads no more of it than the reader would.
    'huge.json': '{"sources": []}' + ' '.repeat(17 * 1024 * 1024),
  };
  for (const [name, text] of Object.entries(bad)) {
    await openFile(page, name, text);
    const shown = await takeMessage(page);
    const cli = native(['run', name], { [name]: text }, []);
    expect(cli.status).toBe(2);
    expect(shown).toBe(cli.stderr.trimEnd());
    expect(await sourceRows(page)).toEqual(before);
  }
});

// A drop of files made in the page, as a file manager's drop brings them.
async function drop(page: Page, files: { name: string; text: string }[]): Promise<void> {
  const transfer = await page.evaluateHandle((fs) => {
    const dt = new DataTransfer();
    for (const f of fs) dt.items.add(new File([f.text], f.name, { type: 'application/json' }));
    return dt;
  }, files);
  await page.dispatchEvent('main', 'dragenter', { dataTransfer: transfer });
  await expect(page.locator('#drop-overlay')).toBeVisible();
  await page.dispatchEvent('main', 'drop', { dataTransfer: transfer });
}

test('a file dropped on the page is opened', async ({ page }) => {
  await openPage(page);
  await drop(page, [{ name: 'dropped.json', text: example('slotted-aloha.json') }]);
  await expect(page.locator('#message-pane')).toHaveText('Opened dropped.json: 20 data sources.');
  await expect(page.locator('#drop-overlay')).toBeHidden();
  await expect(page.locator('#source-rows tr')).toHaveCount(20);
});

test('an experiment dropped with its scenario file is set up, the sources on screen left as they were', async ({ page }) => {
  await openPage(page);
  await drop(page, [
    { name: 'slotted-vs-pure.json', text: example('experiments/slotted-vs-pure.json') },
    { name: 'pure-aloha.json', text: example('pure-aloha.json') },
  ]);
  await expect(page.locator('#message-pane')).toHaveText('Opened the experiment slotted-vs-pure.json.');
  await expect(page.locator('#drop-overlay')).toBeHidden();
  await expect(page.locator('#experiment-saved')).toBeChecked();
  await expect(page.locator('#experiment-tasks')).toHaveText('120 tasks');
  await expect(page.locator('#source-rows tr')).toHaveCount(0);
});

test('the examples open from the page', async ({ page }) => {
  await openPage(page);
  await page.locator('#examples-button').click();
  await page.locator('#examples-dialog button.example', { hasText: 'vcfhop-reservations.json' }).click();
  await expect(page.locator('#message-pane')).toHaveText('Opened vcfhop-reservations.json: 6 data sources.');
  expect((await sourceRows(page)).map((r) => r[0])).toEqual(['Poisson', 'Poisson', 'Poisson', 'Poisson', 'Reserve', 'Reserve']);
});

test('a share link opens exactly the scenario; a damaged one changes nothing', async ({ page, browser }) => {
  await openPage(page);
  await openExample(page, 'all-protocols.json');
  const saved = await savedText(page);
  await page.locator('#share-button').click();
  const link = await page.locator('#share-link').inputValue();
  expect(link).toMatch(/#s1\.[A-Za-z0-9_-]+$/);

  const other = await browser.newPage();
  await openPage(other, link);
  await expect(other.locator('#message-pane')).toHaveText(/^Opened the shared scenario: 30 data sources/);
  expect(await savedText(other)).toBe(saved);
  expect(await sourceRows(other)).toEqual(await sourceRows(page));

  const fragment = link.slice(link.indexOf('#'));
  const damaged = [
    fragment.slice(0, fragment.length - 12), // cut short
    fragment.slice(0, 20) + '!!' + fragment.slice(22), // characters a link never has
    '#s1.' + 'A'.repeat(300 * 1024), // far too long
    '#hello', // not a scenario link
  ];
  for (const f of damaged) {
    const p = await browser.newPage();
    await openPage(p, '/' + f);
    const text = await takeMessage(p);
    expect(text).toMatch(/^This share link cannot be opened: /);
    expect(await sourceRows(p)).toEqual([]);
    await p.close();
  }
  await other.close();
});

test('a link to a bad scenario says why in tarno-cli\'s words', async ({ page }) => {
  await openPage(page);
  const fragment = await page.evaluate(async () => {
    const bytes = new TextEncoder().encode('{"sources": [{"type": "poisson", "count": 0}]}');
    const packed = await new Response(new Blob([bytes]).stream().pipeThrough(new CompressionStream('deflate-raw'))).arrayBuffer();
    let bin = '';
    for (const b of new Uint8Array(packed)) bin += String.fromCharCode(b);
    return 's1.' + btoa(bin).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  });
  await openPage(page, '/#' + fragment);
  const text = await takeMessage(page);
  expect(text).toBe(
    'This share link cannot be opened: tarno-cli: "shared-scenario.json": sources[0].count: must be an integer from 1 to 1000, not 0',
  );
});

test('the trace and stats the page offers are tarno-cli\'s', async ({ page }) => {
  await openPage(page);
  for (const name of ['all-protocols.json', 'vcfhop-reservations.json']) {
    await openExample(page, name);
    await page.locator('#export-button').click();
    const downloads: Record<string, string> = {};
    const got = new Promise<void>((resolve) => {
      page.on('download', async (d) => {
        downloads[d.suggestedFilename()] = readFileSync(await d.path(), 'utf8');
        if (Object.keys(downloads).length === 2) resolve();
      });
    });
    await page.locator('dialog[open] button.primary').click();
    await got;
    page.removeAllListeners('download');
    await page.locator('dialog[open] button', { hasText: 'Close' }).click();
    const cli = native(['run', 's.json', '--trace', 'trace.csv', '--stats', 'stats.jsonl'], { 's.json': example(name) }, [
      'trace.csv',
      'stats.jsonl',
    ]);
    expect(downloads['trace.csv']).toBe(cli.files['trace.csv']);
    expect(downloads['stats.jsonl']).toBe(cli.files['stats.jsonl']);
  }
});

test('settings are kept over a reload', async ({ page }) => {
  await openPage(page);
  await showResolution(page);
  const slider = page.locator('#res-bwusec');
  await slider.focus();
  for (let i = 0; i < 5; ++i) await page.keyboard.press('ArrowRight');
  await expect(page.locator('#res-bwusec-value')).toHaveText('15');
  await page.locator('#log-toggle').click();
  await expect(page.locator('#log-body')).toBeHidden();
  await page.reload();
  await expect(page.locator('body')).toHaveClass(/ready/);
  await expect(page.locator('#res-bwusec-value')).toHaveText('15');
  await expect(page.locator('#resolution-body')).toBeVisible();
  await expect(page.locator('#log-body')).toBeHidden();
  await expect(page.locator('#log-toggle')).toHaveText('Show');
});

test('the site works without a network after its first visit', async ({ page, context }) => {
  await openPage(page);
  await page.evaluate(async () => {
    await navigator.serviceWorker.ready;
  });
  await context.setOffline(true);
  await page.reload();
  await expect(page.locator('body')).toHaveClass(/ready/);
  await openExample(page, 'pure-aloha.json');
  const r = await page.evaluate(async (t) => (await window.tarno.run(t)).stats, example('pure-aloha.json'));
  expect(r).toBe(native(['run', 's.json', '--stats', 'x.jsonl'], { 's.json': example('pure-aloha.json') }, ['x.jsonl']).files['x.jsonl']);
  await context.setOffline(false);
});
