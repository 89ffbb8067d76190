// A sample of the generated cases (scripts/differential.sh runs many more
// with tarno-cli for Node) through window.tarno: the page gives the native
// tarno-cli's trace, stats, raw file and summary, byte for byte.
import { expect, test } from '@playwright/test';
import { generatedCase, native, openPage } from './helpers';

test('generated scenarios and experiments give in the page what they give the native tarno-cli', async ({ page }) => {
  await openPage(page);
  for (let seed = 1; seed <= 32; seed += 1) {
    const c = generatedCase(seed);
    const label = `case seed ${seed} (build/tests/tarno-cases case ${seed} DIR)`;
    const run = await page.evaluate(async ([t, u]) => window.tarno.run(t, { until: u }), [c.scenario, c.until] as const);
    const lengths = c.until.flatMap((ms) => ['--until', String(ms)]);
    const cli = native(['run', 's.json', ...lengths, '--trace', 't.csv', '--stats', 's.jsonl'], { 's.json': c.scenario }, [
      't.csv',
      's.jsonl',
    ]);
    expect(run.trace, label).toBe(cli.files['t.csv']);
    expect(run.stats, label).toBe(cli.files['s.jsonl']);
    expect(run.status, label).toBe(cli.status);

    const sweep = await page.evaluate(async (e) => window.tarno.sweep(e, { workers: 2 }), c.experiment);
    const ref = native(['sweep', 'e.json', '--jobs', '1', '--out', 'raw.jsonl', '--summary', 'summary.csv'], { 'e.json': c.experiment }, [
      'raw.jsonl',
      'summary.csv',
    ]);
    expect(sweep.raw, label).toBe(ref.files['raw.jsonl']);
    expect(sweep.summary, label).toBe(ref.files['summary.csv']);
    expect(sweep.status, label).toBe(ref.status);
  }
});
