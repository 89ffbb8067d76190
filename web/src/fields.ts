// How the desktop dialogs read their fields (ui/sources/sourcedialogs.cpp,
// ui/shell/resolutiondlg.cpp): the same texts are accepted and refused, with the
// same messages.

export type FieldRead<T> = { ok: true; value: T } | { ok: false; message: string; keep?: T };

// Blanks as Qt's trimmed() removes them.
function trimmed(text: string): string {
  return text.replace(/^[\t\n\v\f\r ]+|[\t\n\v\f\r ]+$/g, '');
}

// A finite decimal number, as std::from_chars reads one (no hex, no leading
// blanks), after one leading plus sign.
export function readReal(text: string): FieldRead<number> {
  let t = trimmed(text);
  if (t.length > 1 && t[0] === '+' && t[1] !== '-') t = t.slice(1);
  const refused = { ok: false as const, message: 'Please enter a number.' };
  if (!/^-?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/.test(t)) return refused;
  const v = Number(t);
  if (!Number.isFinite(v)) return refused;
  // from_chars reports a value too small for a double as out of range.
  if (v === 0 && /[1-9]/.test(t.replace(/[eE].*$/, ''))) return refused;
  return { ok: true, value: v };
}

// Digits only, after an optional sign when allowed: the value as a BigInt.
function parseDecimal(text: string, allowSign: boolean): { negative: boolean; value: bigint } | null {
  const t = trimmed(text);
  let i = 0;
  let negative = false;
  if (allowSign && (t[0] === '-' || t[0] === '+')) {
    negative = t[0] === '-';
    i = 1;
  } else if (!allowSign && t[0] === '+') {
    i = 1;
  }
  if (i >= t.length) return null;
  const digits = t.slice(i);
  if (!/^[0-9]+$/.test(digits)) return null;
  return { negative, value: BigInt(digits) };
}

export function readInt(text: string): FieldRead<number> {
  const d = parseDecimal(text, true);
  if (!d) return { ok: false, message: 'Please enter an integer.' };
  const limit = d.negative ? 2n ** 31n : 2n ** 31n - 1n;
  if (d.value > limit) return { ok: false, message: 'Please enter an integer between -2147483648 and 2147483647.' };
  return { ok: true, value: Number(d.negative ? -d.value : d.value) };
}

// A count: text that is not an unsigned number is refused and the count
// keeps its value; a number above max is kept (saturated to 32 bits) and
// refused all the same.
export function readCount(text: string, max: number): FieldRead<number> {
  const d = parseDecimal(text, false);
  if (!d) return { ok: false, message: 'Please enter a positive integer.' };
  const value = d.value > 4294967295n ? 4294967295 : Number(d.value);
  if (value > max) return { ok: false, message: `Please enter an integer between 0 and ${max}.`, keep: value };
  return { ok: true, value };
}

// The Delay field: blanks and tabs around an optional plus sign and decimal
// digits; only the first 31 characters count.
export function parseDelay(whole: string): number | null {
  const text = whole.slice(0, 31);
  const blank = (c: string | undefined) => c === ' ' || c === '\t';
  let i = 0;
  const n = text.length;
  while (i < n && blank(text[i])) ++i;
  if (i < n && text[i] === '-') return null;
  const leadingZero = i < n && text[i] === '0';
  if (i < n && text[i] === '+') ++i;
  let value = 0;
  while (i < n && text[i] >= '0' && text[i] <= '9') {
    value = value * 10 + (text.charCodeAt(i) - 48);
    if (value > 4294967295) value = 4294967296;
    ++i;
  }
  while (i < n && blank(text[i])) ++i;
  if (i < n) return null;
  if (value === 0 && !leadingZero) return null;
  return Math.min(value, 4294967295);
}

// A number as the dialogs show it: up to 15 significant digits, like
// QString::number(v, 'g', 15).
export function realText(v: number): string {
  if (v === 0) return '0';
  const [mant, ex] = v.toExponential(14).split('e');
  const e = Number(ex);
  const strip = (t: string) => (t.includes('.') ? t.replace(/0+$/, '').replace(/\.$/, '') : t);
  if (e < -4 || e >= 15) return `${strip(mant)}e${e < 0 ? '-' : '+'}${String(Math.abs(e)).padStart(2, '0')}`;
  return strip(v.toFixed(14 - e));
}
