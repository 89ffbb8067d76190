// A click on a row of a list, as list views take it: Shift selects from the
// anchor to the row (Ctrl as well keeps what was selected), Ctrl toggles the
// row alone, a plain click selects the row alone. between gives the keys of
// the rows from one key to another.
export function clickSelect(
  selected: Set<number>,
  anchor: number,
  key: number,
  range: boolean,
  toggle: boolean,
  between: (lo: number, hi: number) => number[],
): { selected: Set<number>; anchor: number } {
  if (range && anchor >= 0) {
    const out = toggle ? new Set(selected) : new Set<number>();
    for (const k of between(Math.min(anchor, key), Math.max(anchor, key))) out.add(k);
    return { selected: out, anchor };
  }
  if (!toggle) return { selected: new Set([key]), anchor: key };
  const out = new Set(selected);
  if (out.has(key)) out.delete(key);
  else out.add(key);
  return { selected: out, anchor: key };
}
