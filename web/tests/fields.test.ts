// The numbers the dialogs' fields show at first; how the fields' texts are
// read is the workbench's table of cases (workbench.test.ts).
import { expect, test } from '@playwright/test';
import { realText } from '../src/fields';

test('the numbers the dialogs show', () => {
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
