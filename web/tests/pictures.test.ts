// The displays' pixels: the page's pictures of the fixed state that the
// desktop's picture test paints are the committed pictures it checks its
// windows against; and what the page shows of a run is the library's
// picture of it, as the PNG download gives it whole.
import { expect, test } from '@playwright/test';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { openPage, pausedAt, root } from './helpers';

const picturesDir = join(root, 'tests', 'pictures');

// In the page, as window.__differing: how many pixels of the block (x, y,
// w, h) of a PNG differ from the RGBA pixels given (w x h); -1 when the PNG
// is smaller. The PNG is decoded with no colour conversion.
function installCompare(): void {
  (window as any).__differing = async (png: string, pixels: Uint8ClampedArray, x: number, y: number, w: number, h: number) => {
    const bytes = Uint8Array.from(atob(png), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }), {
      colorSpaceConversion: 'none',
      premultiplyAlpha: 'none',
    });
    if (bitmap.width < x + w || bitmap.height < y + h) return -1;
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const ctx = canvas.getContext('2d')!;
    ctx.drawImage(bitmap, 0, 0);
    const d = ctx.getImageData(x, y, w, h).data;
    let n = 0;
    for (let i = 0; i < d.length; i += 4)
      if (d[i] !== pixels[i] || d[i + 1] !== pixels[i + 1] || d[i + 2] !== pixels[i + 2] || d[i + 3] !== pixels[i + 3]) ++n;
    return n;
  };
}

test.beforeEach(async ({ page }) => {
  await page.addInitScript(installCompare);
});

test('the pictures of the fixed state are the desktop\'s, pixel for pixel', async ({ page }) => {
  await openPage(page);
  const state = JSON.parse(readFileSync(join(picturesDir, 'state.json'), 'utf8'));
  const pngs: Record<string, string> = {};
  for (const [name, file] of [
    ['timeline', 'timeline.png'],
    ['bandwidth', 'bandwidth.png'],
    ['statistics', 'stats.png'],
  ])
    pngs[name] = readFileSync(join(picturesDir, file)).toString('base64');
  // Drawn by the site's own worker and put on a canvas as the page puts them.
  const result = await page.evaluate(
    async ([s, committed]) => {
      const compare = (window as any).__differing;
      const w = new Worker('worker.js');
      await new Promise<void>((resolve) => w.addEventListener('message', (e) => e.data.notice === 'loaded' && resolve()));
      const reply: any = await new Promise((resolve) => {
        w.addEventListener('message', (e) => e.data.id === 1 && resolve(e.data.result));
        w.postMessage({ id: 1, kind: 'call', body: { op: 'fixedState', state: s } });
      });
      w.terminate();
      const out: Record<string, [number, number, number]> = {};
      for (const [name, p] of Object.entries<any>(reply.pictures)) {
        const canvas = document.createElement('canvas');
        canvas.width = p.width;
        canvas.height = p.height;
        const ctx = canvas.getContext('2d')!;
        ctx.putImageData(new ImageData(p.pixels, p.width, p.height), 0, 0);
        const shown = ctx.getImageData(0, 0, p.width, p.height).data;
        out[name] = [p.width, p.height, await compare(committed[name], shown, 0, 0, p.width, p.height)];
      }
      return out;
    },
    [state, pngs] as const,
  );
  expect(result).toEqual({ timeline: [560, 150, 0], bandwidth: [552, 542, 0], statistics: [235, 123, 0] });
});

test('what a display shows is the library\'s picture, as its PNG has it whole', async ({ page }) => {
  await pausedAt(page, 'all-protocols.json', 30000);
  const timeline = page.locator('#display-timeline .display-scroller');
  // Scrolled down a little, as a user would look at later rows.
  await timeline.evaluate((e) => (e.scrollTop = 95));
  await expect
    .poll(() => page.locator('#display-timeline canvas').evaluate((c) => (c as HTMLCanvasElement).style.top))
    .toBe('95px');
  const [download] = await Promise.all([
    page.waitForEvent('download'),
    page.locator('#display-timeline .png-button').click(),
  ]);
  expect(download.suggestedFilename()).toBe('timeline.png');
  const png = readFileSync(await download.path()).toString('base64');
  // The canvas shows the block of the whole picture at the scroll position.
  const result = await page.locator('#display-timeline canvas').evaluate(
    async (c, b64) => {
      const compare = (window as any).__differing;
      const canvas = c as HTMLCanvasElement;
      const data = canvas.getContext('2d')!.getImageData(0, 0, canvas.width, canvas.height).data;
      const bitmap = await createImageBitmap(new Blob([Uint8Array.from(atob(b64), (ch) => ch.charCodeAt(0))]));
      return [bitmap.width, bitmap.height, await compare(b64, data, 0, 95, canvas.width, canvas.height)];
    },
    png,
  );
  expect(result).toEqual([560, 30 * 30, 0]);
});
