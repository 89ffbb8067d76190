import { expect, test } from '@playwright/test';
import { openFile, openPage } from './helpers';

const scenario = JSON.stringify({
  default_protocol: 'csma-cd',
  propagation_ms: 12.5,
  runs: [1500000],
  sources: [{ type: 'poisson', count: 8, lambda: 0.001 }],
});

for (const [w, h] of [
  [1366, 768],
  [1920, 1080],
]) {
  test(`shots ${w}`, async ({ page }) => {
    await page.setViewportSize({ width: w, height: h });
    await openPage(page);
    await openFile(page, 'csma-cd.json', scenario);
    await expect(page.locator('#message-pane')).toHaveText(/^Opened csma-cd\.json/);
    await page.locator('#until-button').click();
    await page.locator('#until-ms').fill('30000');
    await page.locator('#until-ms').press('Enter');
    await expect(page.locator('#run-state')).toHaveText(/^Paused/);
    await page.screenshot({ path: `/tmp/shot/page-run-${w}.png` });
    await page.screenshot({ path: `/tmp/shot/page-run-${w}-full.png`, fullPage: true });
    for (const [lesson, x] of [
      ['listen-before-talking', 'offered_pct'],
      ['propagation-delay', 'propagation_ms'],
    ]) {
      await openPage(page, `/#lesson=${lesson}`);
      await page.locator('#experiment-run').click();
      await expect(page.locator('#experiment-results')).toBeVisible();
      await expect(page.locator('#experiment-progress-text')).toHaveText(/^(\d+) of \1 tasks/);
      await page.locator('#chart-x').selectOption(x);
      await page.locator('#experiment-chart').scrollIntoViewIfNeeded();
      await page.waitForTimeout(500);
      await page.locator('#experiment-chart').screenshot({ path: `/tmp/shot/page-${lesson}-${w}.png` });
    }
  });
}
