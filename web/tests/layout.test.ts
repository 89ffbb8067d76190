// The page's layout at a classroom's screen sizes: the displays take the
// screen, nothing is drawn over anything else, and pictures stay crisp.
import { expect, test, type Page } from '@playwright/test';
import { openExample, openPage, pausedAt, showResolution } from './helpers';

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
  // The type column holds its word whole.
  const typeCell = page.locator('#source-rows tr').first().locator('td').first();
  expect(await typeCell.evaluate((td) => td.scrollWidth <= td.clientWidth)).toBe(true);
  // The Step button's mark is drawn, not a character a system's fonts may lack.
  expect((await box(page, '#step-button svg.glyph')).width).toBeGreaterThan(5);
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

// The contrast ratio of the statistics picture's text against its ground:
// the ground the commonest colour, the ink the commonest of the others.
async function statisticsContrast(page: Page): Promise<number> {
  return page.locator('#display-statistics canvas').evaluate((c: HTMLCanvasElement) => {
    const data = c.getContext('2d')!.getImageData(0, 0, c.width, c.height).data;
    const counts = new Map<number, number>();
    for (let i = 0; i < data.length; i += 4) {
      const rgb = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
      counts.set(rgb, (counts.get(rgb) ?? 0) + 1);
    }
    const [ground, ink] = [...counts.entries()].sort((a, b) => b[1] - a[1]).map(([rgb]) => rgb);
    const lum = (rgb: number) => {
      const ch = [16, 8, 0].map((s) => ((rgb >> s) & 255) / 255).map((v) => (v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4));
      return 0.2126 * ch[0] + 0.7152 * ch[1] + 0.0722 * ch[2];
    };
    const [hi, lo] = [lum(ground), lum(ink)].sort((a, b) => b - a);
    return (hi + 0.05) / (lo + 0.05);
  });
}

test('the presentation style: chosen, or asked for by the system, large and at 4.5:1 at least', async ({ page, browser, baseURL }) => {
  await pausedAt(page, 'pure-aloha.json', 3000);
  const stats = () => box(page, '#display-statistics .display-scroller');
  // The desktop's default: red on dark green.
  expect(await statisticsContrast(page)).toBeLessThan(4.5);
  const plainWidth = (await stats()).width;
  const choice = page.locator('#presentation-box');
  await expect(choice).not.toBeChecked();
  await showResolution(page);
  await choice.check();
  await expect(page.locator('body')).toHaveClass(/presentation/);
  await page.locator('#display-timeline').scrollIntoViewIfNeeded();
  await expect.poll(() => statisticsContrast(page)).toBeGreaterThanOrEqual(4.5);
  // Its labelled lines take a larger picture.
  expect((await stats()).width).toBeGreaterThan(plainWidth);
  await choice.uncheck();
  await expect(page.locator('body')).not.toHaveClass(/presentation/);
  await page.locator('#display-timeline').scrollIntoViewIfNeeded();
  await expect.poll(() => statisticsContrast(page)).toBeLessThan(4.5);

  // A system that asks for more contrast gets it, unless the box was unticked.
  for (const [kept, on] of [[false, true], [true, false]] as const) {
    const context = await browser.newContext({ baseURL, contrast: 'more', viewport: { width: 1366, height: 768 } });
    const other = await context.newPage();
    if (kept) await other.addInitScript(() => localStorage.setItem('tarno.settings.v1', JSON.stringify({ presentation: false })));
    await openPage(other);
    await expect(other.locator('#presentation-box')).toBeChecked({ checked: on });
    expect(await other.locator('body').evaluate((b) => b.classList.contains('presentation'))).toBe(on);
    await context.close();
  }
});
