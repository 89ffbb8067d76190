// A number as a dialog's field shows it at first. Reading a field's text is
// the worker's (workbench/fieldreaders.h).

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
