// The page's layout at a classroom's screen sizes: the displays take the
// screen, nothing is drawn over anything else, and pictures stay crisp.
import { expect, test, type Page } from '@playwright/test';
import { openExample, openPage } from './helpers';

type Box = { x: number; y: number; width: number; height: number };

async function box(page: Page, selector: string): Promise<Box> {
  const b = await page.locator(selector).boundingBox();
  if (!b) throw new Error(selector + ' is not shown');
  return b;
}

// The part of a box inside the viewport, in square page pixels.
function areaInView(b: Box, w: number, h: number): number {
  const cut = (lo: number, len: number, max: number) => Math.max(0, Math.min(lo + len, max) - Math.max(lo, 0));
  return cut(b.x, b.width, w) * cut(b.y, b.height, h);
}

function overlaps(a: Box, b: Box): boolean {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

async function setMagnify(page: Page, z: 1 | 2): Promise<void> {
  const toggle = page.locator('#resolution-toggle');
  if ((await toggle.getAttribute('aria-expanded')) !== 'true') await toggle.click();
  await page.locator('#magnify-' + z).check();
  // A display out of view is drawn again once it is back in view.
  await page.locator('#display-timeline').scrollIntoViewIfNeeded();
}

test('at 1366 x 768 an example open gives the displays most of the screen, every source column in view', async ({ page }) => {
  await openPage(page);
  await openExample(page, 'pure-aloha.json');
  let shown = 0;
  for (const name of ['timeline', 'bandwidth', 'statistics'])
    shown += areaInView(await box(page, `#display-${name} .display-scroller`), 1366, 768);
  expect(shown / (1366 * 768)).toBeGreaterThan(0.5);
  // The Protocol column lies inside the table's frame, not beyond its scroll.
  const wrap = await box(page, '.table-wrap');
  const protocol = await box(page, '#source-table th:nth-child(4)');
  expect(protocol.x + protocol.width).toBeLessThanOrEqual(wrap.x + wrap.width);
});

test('no display reaches over another card, at 1x and 2x, with sources and without', async ({ page }) => {
  await openPage(page);
  const cards = ['#display-timeline', '#display-bandwidth', '#display-statistics', '#log-card', '#sources-card'];
  for (const withSources of [false, true]) {
    if (withSources) await openExample(page, 'pure-aloha.json');
    for (const z of [1, 2] as const) {
      await setMagnify(page, z);
      // The statistics' frame follows its picture before it is measured.
      await expect
        .poll(async () => (await box(page, '#display-statistics .display-scroller')).width)
        .toBeGreaterThan(z * 235);
      const boxes = await Promise.all(cards.map((c) => box(page, c)));
      const scrollers = await Promise.all(
        ['timeline', 'bandwidth', 'statistics'].map((n) => box(page, `#display-${n} .display-scroller`)),
      );
      for (let i = 0; i < boxes.length; ++i)
        for (let j = i + 1; j < boxes.length; ++j)
          expect(overlaps(boxes[i], boxes[j]), `${cards[i]} and ${cards[j]}, ${z}x`).toBe(false);
      // Each display's frame stays inside its own card.
      scrollers.forEach((s, i) => {
        const card = boxes[i];
        expect(s.x + s.width, `${cards[i]} at ${z}x`).toBeLessThanOrEqual(card.x + card.width + 0.5);
      });
    }
  }
});

test.describe('on a screen of 1.5 device pixels per page pixel', () => {
  test.use({ deviceScaleFactor: 1.5 });
  test('each picture pixel covers a whole number of device pixels', async ({ page }) => {
    await openPage(page);
    await openExample(page, 'pure-aloha.json');
    for (const z of [1, 2] as const) {
      await setMagnify(page, z);
      for (const name of ['timeline', 'bandwidth', 'statistics']) {
        const canvas = page.locator(`#display-${name} canvas`);
        await expect
          .poll(async () =>
            canvas.evaluate((c: HTMLCanvasElement) => {
              const device = (c.getBoundingClientRect().width * devicePixelRatio) / c.width;
              return c.width > 1 && Math.abs(device - Math.round(device)) < 0.01 && device >= 1;
            }),
          )
          .toBe(true);
      }
    }
  });
});
