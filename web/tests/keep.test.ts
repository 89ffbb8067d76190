// Nothing on the page is lost without a question: the sources come back
// after a reload and in a new tab, and a page with changes not saved asks
// before it goes.
import { expect, test, type Page } from '@playwright/test';
import { openExample, openPage, savedText, sourceRows } from './helpers';

// Whether leaving the page now would ask first.
async function wouldAsk(page: Page): Promise<boolean> {
  return page.evaluate(() => {
    const e = new Event('beforeunload', { cancelable: true });
    window.dispatchEvent(e);
    return e.defaultPrevented;
  });
}

async function addFirstVisitSources(page: Page, count: string): Promise<void> {
  await page.locator('#count-edit').fill(count);
  await page.locator('#add-button').click();
  await page.locator('#props-lambda').press('Enter');
}

test('the sources survive a reload and a closed tab', async ({ page, context }) => {
  await openPage(page);
  await addFirstVisitSources(page, '3');
  await page.locator('#source-rows tr').nth(1).click();
  await page.locator('#choose-button').click();
  await page.locator('#protocol-list').selectOption('tdma');
  await page.getByRole('button', { name: 'OK' }).click();
  await expect(page.locator('#source-rows tr').nth(1).locator('td').nth(3)).toHaveText('tdma');
  const rows = await sourceRows(page);
  await expect.poll(() => page.evaluate(() => localStorage.getItem('tarno.sources.v1') ?? '')).toContain('tdma');
  const saved = await savedText(page);

  await page.reload();
  await expect(page.locator('body')).toHaveClass(/ready/);
  await expect(page.locator('#source-rows tr')).toHaveCount(3);
  expect(await sourceRows(page)).toEqual(rows);
  expect(await savedText(page)).toBe(saved);

  await page.close();
  const again = await context.newPage();
  await openPage(again);
  await expect(again.locator('#source-rows tr')).toHaveCount(3);
  expect(await sourceRows(again)).toEqual(rows);
});

test('leaving asks only while the sources have changes not saved', async ({ page }) => {
  await openPage(page);
  expect(await wouldAsk(page)).toBe(false);
  await addFirstVisitSources(page, '2');
  await expect(page.locator('#source-rows tr')).toHaveCount(2);
  expect(await wouldAsk(page)).toBe(true);
  await savedText(page);
  expect(await wouldAsk(page)).toBe(false);
  await page.locator('#source-rows tr').first().click();
  await page.locator('#delete-button').click();
  await expect(page.locator('#source-rows tr')).toHaveCount(1);
  expect(await wouldAsk(page)).toBe(true);
  await openExample(page, 'pure-aloha.json');
  expect(await wouldAsk(page)).toBe(false);
});
