// The workbench's tables of cases (tests/workbench/), as the page's worker
// answers them: the same rules the desktop's views are tested against.
import { expect, test, type Page } from '@playwright/test';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { example, openPage, root } from './helpers';

function cases(name: string): any[] {
  return JSON.parse(readFileSync(join(root, 'tests', 'workbench', name), 'utf8')).cases;
}

// One request to a worker of the page's own, as the page makes them.
async function ask(page: Page, body: object): Promise<any> {
  return page.evaluate(
    (b) =>
      new Promise((resolve, reject) => {
        const w = new Worker('worker.js');
        w.onmessage = (e: MessageEvent) => {
          if (e.data.notice !== undefined) return;
          w.terminate();
          if (e.data.ok) resolve(e.data.result);
          else reject(new Error(e.data.error));
        };
        w.postMessage({ id: 1, kind: 'call', body: b });
      }),
    body,
  );
}

test('the chart model of every case', async ({ page }) => {
  await openPage(page);
  for (const c of cases('chart.json')) {
    const first = await ask(page, { op: 'chart', summary: c.summary });
    expect([first.x, first.y], c.what).toEqual([c.x0, c.y0]);
    // The experiment decides whether its scenario runs ALOHA.
    const experiment = JSON.stringify({
      scenario: { ...JSON.parse(example('slotted-aloha.json')), default_protocol: c.scenarioAloha ? 'aloha' : 'fhop' },
      length: 1000,
      vary: [{ key: 'lambda_scale', values: [1] }],
    });
    const m = await ask(page, { op: 'chart', summary: c.summary, x: c.x, y: c.y, experiment });
    expect(
      m.series.map((s: any) => [s.name, s.points.length]),
      c.what,
    ).toEqual(c.series);
    expect(
      m.curves.map((k: any) => k.name),
      c.what,
    ).toEqual(c.theory);
    expect(m.csv, c.what).toBe(c.csv);
  }
});

test('the time left of a sweep', async ({ page }) => {
  await openPage(page);
  for (const c of cases('timeleft.json')) {
    const { what, left, ...state } = c;
    expect((await ask(page, { op: 'timeLeft', ...state })).left, what).toBe(left);
  }
});

test('the fields of the dialogs, read from their texts', async ({ page }) => {
  await openPage(page);
  for (const c of cases('fields.json')) {
    const what = `${c.kind} ${JSON.stringify(c.text)}`;
    let got: { value?: number; refused?: string };
    if (c.kind === 'count') {
      const r = await ask(page, { op: 'readCount', text: c.text });
      got = r.refused !== undefined ? { refused: r.refused } : { value: r.count };
    } else if (c.kind === 'delay') {
      const r = await ask(page, { op: 'readDelay', text: c.text });
      got = r.refused !== undefined ? { refused: r.refused } : { value: r.delay };
    } else {
      const r = await ask(page, { op: 'readFields', fields: [{ key: 'f', kind: c.kind, text: c.text }] });
      got = r.refused !== undefined ? { refused: r.refused.message } : { value: r.values.f };
    }
    expect(got, what).toEqual(c.value !== undefined ? { value: c.value } : { refused: c.refused });
  }
});

test('the display settings\' sliders take the worker\'s bounds', async ({ page }) => {
  await openPage(page);
  const names = await page.evaluate(
    () =>
      new Promise<any>((resolve) => {
        const w = new Worker('worker.js');
        w.onmessage = (e: MessageEvent) => {
          if (e.data.notice !== undefined) return;
          w.terminate();
          resolve(e.data.result);
        };
        w.postMessage({ id: 1, kind: 'init', body: {} });
      }),
  );
  for (const key of ['dsusec', 'bwusec', 'dswidth', 'bwwidth']) {
    const bounds = names.displaySettings[key];
    const slider = page.locator(`#res-${key}`);
    await expect(slider, key).toHaveAttribute('min', String(bounds.low));
    await expect(slider, key).toHaveAttribute('max', String(bounds.high));
  }
});
