// What the browser tests share: the native tarno-cli to compare with, the
// examples, and the page's controls as a user reaches them.
import { expect, type Page } from '@playwright/test';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';

declare global {
  interface Window {
    tarno: any;
  }
}

export const root = join(__dirname, '..', '..');
export const examples = join(root, 'examples');
const nativeCli = process.env.TARNO_NATIVE_CLI ?? join(root, 'build', 'tarno-cli');
// The native build's writer of generated cases (tests/casegen.h).
const casesTool = join(dirname(nativeCli), 'tests', 'tarno-cases');

export function example(name: string): string {
  return readFileSync(join(examples, name), 'utf8');
}

export interface NativeRun {
  status: number;
  stderr: string;
  files: Record<string, string>;
}

// tarno-cli itself on files in a folder of their own; args name them relative to it.
export function native(args: string[], files: Record<string, string>, outputs: string[]): NativeRun {
  const dir = mkdtempSync(join(tmpdir(), 'tarno-web-test-'));
  for (const [name, text] of Object.entries(files)) writeFileSync(join(dir, name), text);
  let status = 0;
  let stderr = '';
  try {
    execFileSync(nativeCli, args, { cwd: dir, stdio: ['ignore', 'ignore', 'pipe'] });
  } catch (e: any) {
    status = e.status ?? -1;
    stderr = String(e.stderr ?? '');
  }
  const out: Record<string, string> = {};
  for (const name of outputs) {
    try {
      out[name] = readFileSync(join(dir, name), 'utf8');
    } catch {
      out[name] = '';
    }
  }
  return { status, stderr, files: out };
}

export async function openPage(page: Page, path = '/'): Promise<void> {
  await page.goto(path);
  await expect(page.locator('body')).toHaveClass(/ready/);
}

export async function openFile(page: Page, name: string, text: string): Promise<void> {
  await page.locator('#file-picker').setInputFiles({ name, mimeType: 'application/json', buffer: Buffer.from(text) });
}

// Opens an example as a user would, saying Yes when asked to replace the
// sources present.
export async function openExample(page: Page, name: string): Promise<void> {
  const replacing = (await page.locator('#source-rows tr').count()) > 0;
  await openFile(page, name, example(name));
  if (replacing) {
    await expect(dialog(page).locator('.message-text')).toHaveText(/^Replace the /);
    await dialog(page).getByRole('button', { name: 'Yes' }).click();
  }
  await expect(page.locator('#message-pane')).toHaveText(new RegExp('^Opened ' + name.replace('.', '\\.')));
}

// An example opened and run with Run Until to ms, standing paused there.
export async function pausedAt(page: Page, name: string, ms: number): Promise<void> {
  await openPage(page);
  await openExample(page, name);
  await page.locator('#until-button').click();
  await page.locator('#until-ms').fill(String(ms));
  await page.locator('#until-ms').press('Enter');
  await expect(page.locator('#run-state')).toHaveText(/^Paused/);
}

// The event log's rows as Copy gives them, without the heading.
export async function logLines(page: Page): Promise<string[][]> {
  await page.locator('#log-copy').click();
  const text: string = await page.evaluate(() => navigator.clipboard.readText());
  return text
    .trimEnd()
    .split('\n')
    .slice(1)
    .map((l) => l.split('\t'));
}

export function dialog(page: Page) {
  return page.locator('dialog[open]').last();
}

// The message box on top: its text, then it is closed with OK.
export async function takeMessage(page: Page): Promise<string> {
  const d = dialog(page);
  await expect(d).toBeVisible();
  const text = (await d.locator('.message-text').textContent()) ?? '';
  await d.getByRole('button', { name: 'OK' }).click();
  return text;
}

export async function runState(page: Page): Promise<string> {
  return (await page.locator('#run-state').textContent()) ?? '';
}

// The simulated clock of a "Paused | t = ... ms" line.
export function clockOf(state: string): number {
  const m = /t = ([0-9.]+) ms/.exec(state);
  return m ? Number(m[1]) : NaN;
}

export async function sourceRows(page: Page): Promise<string[][]> {
  return page.locator('#source-rows tr').evaluateAll((rows) =>
    rows.map((r) => [...r.querySelectorAll('td')].map((td) => (td.textContent ?? '').trim())),
  );
}

// The text Save downloads.
export async function savedText(page: Page): Promise<string> {
  const [download] = await Promise.all([page.waitForEvent('download'), page.locator('#save-button').click()]);
  const path = await download.path();
  return readFileSync(path, 'utf8');
}

// The Display resolution panel, opened when the screen had it closed.
export async function showResolution(page: Page): Promise<void> {
  const toggle = page.locator('#resolution-toggle');
  if ((await toggle.getAttribute('aria-expanded')) !== 'true') await toggle.click();
  await expect(page.locator('#resolution-body')).toBeVisible();
}

export interface GeneratedCase {
  scenario: string;
  until: number[];
  experiment: string; // its scenario inline
}

// The generated case of a seed, as scripts/differential.sh runs it.
export function generatedCase(seed: number): GeneratedCase {
  const dir = mkdtempSync(join(tmpdir(), 'tarno-web-case-'));
  execFileSync(casesTool, ['case', String(seed), dir]);
  const read = (name: string) => readFileSync(join(dir, name), 'utf8');
  const scenario = read('scenario.json');
  const until = read('until').split(/\s+/).filter((t) => t !== '' && t !== '--until').map(Number);
  // The page has no file beside the experiment: the same scenario inline
  // (the experiment's identity is the same either way).
  const experiment = read('experiment.json').replace('"scenario":"scenario.json"', `"scenario":${scenario.trim()}`);
  return { scenario, until, experiment };
}
