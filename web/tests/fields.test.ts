// How the page reads the dialogs' fields: the desktop's rules (strict
// decimal numbers as from_chars reads them, 32-bit integers, counts, the
// Delay field), case by case.
import { expect, test } from '@playwright/test';
import { parseDelay, readCount, readInt, readReal, realText } from '../src/fields';

const NUMBER = 'Please enter a number.';

test('real fields', () => {
  const cases: [string, number | string][] = [
    ['1.5', 1.5],
    [' 0.004 ', 0.004],
    ['+2', 2],
    ['+-2', NUMBER],
    ['-0.25', -0.25],
    ['.5', 0.5],
    ['5.', 5],
    ['.', NUMBER],
    ['1e5', 100000],
    ['1E-3', 0.001],
    ['1e', NUMBER],
    ['1e400', NUMBER],
    ['2e-324', NUMBER],
    ['3e-324', 5e-324],
    ['0e7', 0],
    ['inf', NUMBER],
    ['nan', NUMBER],
    ['0x10', NUMBER],
    ['1,5', NUMBER],
    ['', NUMBER],
  ];
  for (const [text, want] of cases) {
    const r = readReal(text);
    if (typeof want === 'number') expect(r, text).toEqual({ ok: true, value: want });
    else expect(r.ok ? 'accepted' : r.message, text).toBe(want);
  }
});

test('integer and count fields', () => {
  const ints: [string, number | string][] = [
    ['8192', 8192],
    ['+5', 5],
    [' -2147483648 ', -2147483648],
    ['2147483647', 2147483647],
    ['2147483648', 'Please enter an integer between -2147483648 and 2147483647.'],
    ['12a', 'Please enter an integer.'],
    ['1.0', 'Please enter an integer.'],
    ['', 'Please enter an integer.'],
  ];
  for (const [text, want] of ints) {
    const r = readInt(text);
    if (typeof want === 'number') expect(r, text).toEqual({ ok: true, value: want });
    else expect(r.ok ? 'accepted' : r.message, text).toBe(want);
  }
  expect(readCount('+3', 100)).toEqual({ ok: true, value: 3 });
  expect(readCount('-1', 100)).toEqual({ ok: false, message: 'Please enter a positive integer.' });
  // Above the most, the number is kept (saturated to 32 bits) and refused.
  expect(readCount('101', 100)).toEqual({ ok: false, message: 'Please enter an integer between 0 and 100.', keep: 101 });
  expect(readCount('99999999999', 100)).toMatchObject({ ok: false, keep: 4294967295 });
});

test('the delay field and the numbers the dialogs show', () => {
  const delays: [string, number | null][] = [
    ['0', 0],
    ['00', 0],
    [' 40\t', 40],
    ['+5', 5],
    ['+0', null],
    ['+', null],
    ['', null],
    ['-1', null],
    ['12 3', null],
    ['4294967296', 4294967295],
    ['1'.repeat(31) + 'x', 4294967295],
  ];
  for (const [text, want] of delays) expect(parseDelay(text), JSON.stringify(text)).toBe(want);
  const shown: [number, string][] = [
    [0, '0'],
    [0.02, '0.02'],
    [4, '4'],
    [0.1, '0.1'],
    [1e-5, '1e-05'],
    [123456789012345680000, '1.23456789012346e+20'],
    [1 / 3, '0.333333333333333'],
  ];
  for (const [v, text] of shown) expect(realText(v), String(v)).toBe(text);
});
