// The source list and its dialogs, with the desktop's fields and messages.
import { expect, test, type Page } from '@playwright/test';
import { readFileSync } from 'node:fs';
import { dialog, openPage, showResolution, sourceRows, takeMessage } from './helpers';

async function add(page: Page, count: string): Promise<void> {
  await page.locator('#count-edit').fill(count);
  await page.locator('#add-button').click();
}

async function fillProperties(page: Page, lambda: string): Promise<void> {
  await expect(dialog(page).locator('.dialog-title')).toHaveText('Poisson DataSource Properties');
  await page.locator('#props-lambda').fill(lambda);
  await page.locator('#props-lambda').press('Enter');
}

// Each row's lambda and bandwidth as its Details column words them, its
// Slotted and its Serial; Details in any other words is kept whole.
async function listed(page: Page): Promise<string[]> {
  return (await sourceRows(page)).map((r) => {
    const d = /^Lambda : (\S+)  Bandwidth Required : (\d+)$/.exec(r[1]);
    return `${d ? d[1] + ' ' + d[2] : r[1]} ${r[2]} ${r[4]}`;
  });
}

test('adding sources: the count, the properties and the list', async ({ page }) => {
  await openPage(page);
  // A count refused is refused once, by the one message that says why.
  for (const [count, refusal] of [
    ['0', 'Please enter an integer between 1 and 100.'],
    ['150', 'Please enter an integer between 1 and 100.'],
    ['three', 'Please enter a positive integer.'],
  ]) {
    await add(page, count);
    expect(await takeMessage(page)).toBe(refusal);
    await expect(page.locator('dialog[open]')).toHaveCount(0);
  }
  // A type without sources says why it adds none.
  await page.locator('#type-1').click();
  await add(page, '2');
  expect(await takeMessage(page)).toBe(
    'Reservation sources are made with "Poisson Data Source": tick "Channel Reservation Policy" in its properties.',
  );
  await page.locator('#type-0').click();

  await add(page, '3');
  await expect(page.locator('#props-lambda')).toHaveValue('0.001');
  await expect(page.locator('#props-length')).toHaveValue('8192');
  await expect(page.locator('#props-bandwidth')).toHaveValue('64 kbps');
  // A refused field keeps the dialog open, its text selected.
  await fillProperties(page, 'fast');
  expect(await takeMessage(page)).toBe('Please enter a number.');
  await fillProperties(page, '0');
  expect(await takeMessage(page)).toBe('Lambda must be a number above 0.');
  await page.locator('#props-length').fill('0');
  await fillProperties(page, '0.1');
  expect(await takeMessage(page)).toBe('PacketLength must be a whole number from 1 to 2147483.');
  await page.locator('#props-length').fill('8192');
  await fillProperties(page, '0.1');
  await expect(page.locator('dialog[open]')).toHaveCount(0);
  await expect(page.locator('#source-rows tr')).toHaveCount(3);
  expect(await sourceRows(page)).toEqual([0, 1, 2].map((i) => ['Poisson', 'Lambda : 0.1  Bandwidth Required : 64', 'No', 'default', String(i)]));

  // Deleting the first row leaves serials 1 and 2; the next added is 2 again.
  await page.locator('#source-rows tr').first().click();
  await page.locator('#delete-button').click();
  await expect(page.locator('#source-rows tr')).toHaveCount(2);
  await add(page, '1');
  await page.locator('#props-slotted').check();
  await fillProperties(page, '1');
  await expect(page.locator('#source-rows tr')).toHaveCount(3);
  expect(await listed(page)).toEqual(['0.1 64 No 1', '0.1 64 No 2', '1. 64 Yes 2']);
});

test('a first visit adds a source that runs; a protocol missing says what to do', async ({ page }) => {
  await openPage(page);
  await expect(page.locator('#count-edit')).toHaveValue('1');
  await expect(page.locator('#default-label')).toHaveText('Default :aloha');
  await page.locator('#add-button').click();
  await page.locator('#props-lambda').press('Enter');
  await expect(page.locator('#source-rows tr')).toHaveCount(1);
  await page.locator('#start-button').click();
  await expect(page.locator('#run-state')).toHaveText(/^Running/);
  await page.locator('#stop-button').click();
  await expect(page.locator('#run-state')).toHaveText(/^Stopped/);
  await expect(page.locator('dialog[open]')).toHaveCount(0);

  // With no default protocol (OK with none chosen) the message comes with
  // what to do about it.
  await page.locator('#default-button').click();
  await dialog(page).getByRole('button', { name: 'OK' }).click();
  await expect(page.locator('#default-label')).not.toHaveText('Default :aloha');
  await page.locator('#start-button').click();
  const [first, second] = (await takeMessage(page)).split('\n');
  expect(first).toBe('All sources could not be assigned !');
  expect(second).toMatch(/Default Protocol.*Choose Protocol/);
  // The choice is kept: a reload does not bring the first visit's back.
  const label = (await page.locator('#default-label').textContent()) ?? '';
  await expect
    .poll(() => page.evaluate(() => JSON.parse(JSON.parse(localStorage.getItem('tarno.sources.v1') ?? '{}').text ?? '{}').default_protocol))
    .not.toBe('aloha');
  await page.reload();
  await expect(page.locator('body')).toHaveClass(/ready/);
  await expect(page.locator('#source-rows tr')).toHaveCount(1);
  await expect(page.locator('#default-label')).toHaveText(label);
});

test('editing the selected sources keeps their serials and protocols', async ({ page }) => {
  await openPage(page);
  await add(page, '3');
  await fillProperties(page, '0.1');
  await expect(page.locator('#source-rows tr')).toHaveCount(3);
  await page.locator('#edit-button').click();
  expect(await takeMessage(page)).toBe('Please select the sources to edit first.');
  await page.locator('#source-rows tr').nth(1).click();
  await page.locator('#source-rows tr').nth(2).click({ modifiers: ['Shift'] });
  await page.locator('#edit-button').click();
  await expect(page.locator('#props-lambda')).toHaveValue('0.1');
  await page.locator('#props-slotted').check();
  await fillProperties(page, '0.25');
  await expect(page.locator('#source-rows tr').nth(2).locator('td').nth(1)).toHaveText('Lambda : 0.25  Bandwidth Required : 64');
  expect(await listed(page)).toEqual(['0.1 64 No 0', '0.25 64 Yes 1', '0.25 64 Yes 2']);
});

test('reservation parameters and protocols', async ({ page }) => {
  await openPage(page);
  await add(page, '2');
  await page.locator('#props-lambda').fill('0.002');
  await page.locator('#props-reserve').check();
  await expect(dialog(page).locator('.dialog-title')).toHaveText('Set Reservation Parameters');
  await expect(page.locator('#res-prob')).toHaveValue('0.02');
  await expect(page.locator('#res-length')).toHaveValue('10');
  await expect(page.locator('#res-delay')).toHaveValue('4');
  await page.locator('#res-length').fill('-1');
  await page.locator('#res-length').press('Enter');
  expect(await takeMessage(page)).toBe('Stream Length must be a whole number from 0 to 1000000.');
  await page.locator('#res-length').fill('12');
  for (const prob of ['-0.5', '1.5']) {
    await page.locator('#res-prob').fill(prob);
    await page.locator('#res-prob').press('Enter');
    expect(await takeMessage(page)).toBe('Reserv. Packet prob. must be a number from 0 to 1.');
  }
  await page.locator('#res-prob').fill('0.5');
  await page.locator('#res-prob').press('Enter');
  // Unticking and ticking again shows what was accepted.
  await page.locator('#props-reserve').uncheck();
  await page.locator('#props-reserve').check();
  await expect(page.locator('#res-prob')).toHaveValue('0.5');
  await dialog(page).getByRole('button', { name: 'Cancel' }).click();
  await page.locator('#props-lambda').press('Enter');
  await expect(page.locator('#source-rows tr')).toHaveCount(2);
  expect((await sourceRows(page)).map((r) => r[0])).toEqual(['Reserve', 'Reserve']);

  // The second row gets fdma; the default protocol becomes fhop.
  await page.locator('#source-rows tr').nth(1).click();
  await page.locator('#choose-button').click();
  await page.locator('#protocol-list').selectOption('fdma');
  await dialog(page).getByRole('button', { name: 'OK' }).click();
  await expect(page.locator('#source-rows tr').nth(1).locator('td').nth(3)).toHaveText('fdma');
  expect((await sourceRows(page)).map((r) => r[3])).toEqual(['default', 'fdma']);
  await page.locator('#default-button').click();
  await page.locator('#protocol-list').selectOption('fhop');
  await dialog(page).getByRole('button', { name: 'OK' }).click();
  await expect(page.locator('#default-label')).toHaveText('Default :fhop');

  // The saved scenario holds what the list shows.
  const [download] = await Promise.all([page.waitForEvent('download'), page.locator('#save-button').click()]);
  const saved = JSON.parse(readFileSync(await download.path(), 'utf8'));
  expect(saved.default_protocol).toBe('fhop');
  expect(saved.sources).toEqual([
    { type: 'reserve_poisson', count: 1, lambda: 0.002, slotted: false, alpha: false, packet_length: 8192, protocol: 'default',
      reserve_prob: 0.5, stream_length: 12, stream_delay: 4 },
    { type: 'reserve_poisson', count: 1, lambda: 0.002, slotted: false, alpha: false, packet_length: 8192, protocol: 'fdma',
      reserve_prob: 0.5, stream_length: 12, stream_delay: 4 },
  ]);
});

test('the delay field refuses what the desktop refuses', async ({ page }) => {
  await openPage(page);
  await showResolution(page);
  const delay = page.locator('#delay-edit');
  await delay.fill('600');
  await delay.press('Enter');
  expect(await takeMessage(page)).toBe('Please enter an integer between 0 and 500.');
  await expect(delay).toHaveValue('0');
  await delay.fill('-3');
  await delay.press('Enter');
  expect(await takeMessage(page)).toBe('Please enter a positive integer.');
  await delay.fill('40');
  await delay.press('Enter');
  await expect(page.locator('dialog[open]')).toHaveCount(0);
});

test('the source list works from the keyboard alone', async ({ page }) => {
  await openPage(page);
  await page.locator('#count-edit').focus();
  await page.keyboard.press('Control+a');
  await page.keyboard.type('2');
  await page.keyboard.press('Enter');
  await expect(page.locator('#props-lambda')).toBeFocused();
  await page.keyboard.press('Control+a');
  await page.keyboard.type('0.5');
  await page.keyboard.press('Enter');
  await expect(page.locator('#source-rows tr')).toHaveCount(2);
  // Focus comes back to where it was; the table takes arrows, Delete and Enter.
  await expect(page.locator('#count-edit')).toBeFocused();
  await page.locator('#source-table').focus();
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Enter');
  const inspector = page.locator('#source-inspector');
  await expect(inspector.locator('.dialog-title')).toHaveText('Source 1');
  await expect(inspector.locator('tr').filter({ hasText: 'Lambda' }).locator('td')).toHaveText('0.5 packets/ms');
  await expect(inspector.locator('tr').filter({ hasText: 'Protocol instance' }).locator('td')).toHaveText(
    'none yet (assigned when a run starts)',
  );
  await page.keyboard.press('Escape');
  await page.keyboard.press('Delete');
  await expect(page.locator('#source-rows tr')).toHaveCount(1);
  expect((await sourceRows(page))[0][4]).toBe('1');
});
