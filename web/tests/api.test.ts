// window.tarno: the texts tarno-cli writes, and its one line for a refusal.
import { expect, test } from '@playwright/test';
import { readdirSync } from 'node:fs';
import { example, examples, native, openPage, sourceRows } from './helpers';

test('run gives tarno-cli run --trace --stats for every example', async ({ page }) => {
  await openPage(page);
  for (const name of readdirSync(examples).filter((n) => n.endsWith('.json'))) {
    const text = example(name);
    const got = await page.evaluate(async (t) => window.tarno.run(t), text);
    const cli = native(['run', 'scenario.json', '--trace', 't.csv', '--stats', 's.jsonl'], { 'scenario.json': text }, [
      't.csv',
      's.jsonl',
    ]);
    expect(got.trace, name).toBe(cli.files['t.csv']);
    expect(got.stats, name).toBe(cli.files['s.jsonl']);
  }
  // Set lengths, one run each.
  const text = example('all-protocols.json');
  const got = await page.evaluate(async (t) => window.tarno.run(t, { until: [20000, 7000] }), text);
  const cli = native(['run', 'scenario.json', '--until', '20000', '--until', '7000', '--trace', 't.csv', '--stats', 's.jsonl'],
    { 'scenario.json': text }, ['t.csv', 's.jsonl']);
  expect(got.trace).toBe(cli.files['t.csv']);
  expect(got.stats).toBe(cli.files['s.jsonl']);
});

test('a refusal rejects with tarno-cli\'s one line, and the page stays as it was', async ({ page }) => {
  await openPage(page);
  const cases: [string, object][] = [
    ['{"sources": [{"type": "poisson", "lambda": "fast"}]}', {}],
    ['not json', {}],
    ['{"sources": []}', { until: [-5] }],
  ];
  for (const [text, options] of cases) {
    const message = await page.evaluate(
      async ([t, o]) => window.tarno.run(t, o).then(() => 'resolved', (e: Error) => e.message),
      [text, options] as const,
    );
    const until = (options as { until?: number[] }).until ?? [];
    const cli = native(['run', 'scenario.json', ...until.flatMap((u) => ['--until', String(u)])], { 'scenario.json': text }, []);
    expect(message).toBe(cli.stderr.trimEnd());
  }
  const opened = await page.evaluate(async () => window.tarno.open('{"sources": 5}').then(() => 'opened', (e: Error) => e.message));
  expect(opened).toBe('tarno-cli: "scenario.json": sources: must be an array of source entries, not a number');
  expect(await sourceRows(page)).toEqual([]);
});

test('open puts a scenario on the page; sweep and automation give tarno-cli\'s files', async ({ page }) => {
  await openPage(page);
  await page.evaluate(async (t) => window.tarno.open(t), example('builtin-mix.json'));
  await expect(page.locator('#source-rows tr')).toHaveCount(25);
  await expect(page.locator('#builtin-box')).toBeChecked();

  const experiment = JSON.stringify({
    scenario: JSON.parse(example('slotted-aloha.json')),
    length: 200000,
    replications: 3,
    vary: [{ key: 'lambda_scale', values: [1, 2] }],
  });
  const cli = native(['sweep', 'e.json', '--jobs', '1', '--out', 'raw.jsonl', '--summary', 'summary.csv'], { 'e.json': experiment }, [
    'raw.jsonl',
    'summary.csv',
  ]);
  for (const workers of [1, 2]) {
    const got = await page.evaluate(async ([e, w]) => window.tarno.sweep(e, { workers: w }), [experiment, workers] as const);
    expect(got.raw, `${workers} workers`).toBe(cli.files['raw.jsonl']);
    expect(got.summary, `${workers} workers`).toBe(cli.files['summary.csv']);
  }

  const auto = await page.evaluate(async () => window.tarno.automation({ trials: 3, trialDuration: 100000 }));
  const ref = native(['automation', '--trials', '3', '--trial-duration', '100000', '--results', 'r.txt', '--data', 'd.txt'], {}, [
    'r.txt',
    'd.txt',
  ]);
  expect(auto.data).toBe(ref.files['d.txt']);
  const noTime = (t: string) => t.replace(/^Time Taken.*\n/gm, '');
  expect(noTime(auto.results)).toBe(noTime(ref.files['r.txt']));
});
