// "Display Resolution": the time scales of the two time displays (time
// units per pixel), their widths, and the delay between events.
import { message } from './dialogs';
import { byId, foldable } from './dom';
import { app } from './state';

let delay = 0;

const sliders: { id: string; key: 'dsusec' | 'bwusec' | 'dswidth' | 'bwwidth' }[] = [
  { id: 'res-dsusec', key: 'dsusec' },
  { id: 'res-bwusec', key: 'bwusec' },
  { id: 'res-dswidth', key: 'dswidth' },
  { id: 'res-bwwidth', key: 'bwwidth' },
];

// The sliders' bounds, as the worker's table of display settings has them.
export function applyDisplayBounds(): void {
  for (const s of sliders) {
    const bounds = app.names.displaySettings[s.key];
    if (!bounds) continue;
    const input = byId<HTMLInputElement>(s.id);
    input.min = String(bounds.low);
    input.max = String(bounds.high);
  }
}

function showValues(): void {
  for (const s of sliders) {
    const input = byId<HTMLInputElement>(s.id);
    byId(s.id + '-value').textContent = input.value;
  }
}

function send(): void {
  const body: Record<string, number | string> = { op: 'settings' };
  for (const s of sliders) body[s.key] = Number(byId<HTMLInputElement>(s.id).value);
  void app.callModel(body);
}

export function buildResolution(): void {
  foldable('resolution', app.settings.resolutionOpen, (open) => {
    app.settings.resolutionOpen = open;
    app.save();
  });
  for (const s of sliders) {
    const input = byId<HTMLInputElement>(s.id);
    input.value = String(app.settings[s.key]);
    input.addEventListener('input', () => {
      app.settings[s.key] = Number(input.value);
      app.save();
      showValues();
      send();
    });
  }
  showValues();
  buildPresentation();
  const edit = byId<HTMLInputElement>('delay-edit');
  edit.value = '0';
  // Read when the field is left or Enter is pressed, not at every key.
  edit.addEventListener('change', () => void onDelay(edit));
  // A scenario brings its own timeline scale.
  app.onModel(() => {
    const ds = byId<HTMLInputElement>('res-dsusec');
    if (Number(ds.value) !== app.model.dsusec) {
      ds.value = String(app.model.dsusec);
      app.settings.dsusec = app.model.dsusec;
      app.save();
      showValues();
    }
  });
}

// The presentation style: chosen here, or else as the system asks.
const moreContrast = matchMedia('(prefers-contrast: more)');
export function presentationOn(): boolean {
  return app.settings.presentation ?? moreContrast.matches;
}

function applyPresentation(): void {
  const on = presentationOn();
  byId<HTMLInputElement>('presentation-box').checked = on;
  if (document.body.classList.contains('presentation') === on) return;
  document.body.classList.toggle('presentation', on);
  void app.callModel({ op: 'settings', presentation: on });
}

function buildPresentation(): void {
  const box = byId<HTMLInputElement>('presentation-box');
  box.checked = presentationOn();
  document.body.classList.toggle('presentation', box.checked);
  box.addEventListener('change', () => {
    app.settings.presentation = box.checked;
    app.save();
    applyPresentation();
  });
  moreContrast.addEventListener('change', applyPresentation);
}

async function onDelay(edit: HTMLInputElement): Promise<void> {
  const { delay: v, refused } = await app.call<{ delay?: number; refused?: string }>({ op: 'readDelay', text: edit.value });
  if (refused !== undefined || v === undefined) {
    // The field goes back to the delay in effect, so that it never shows a
    // number that is not the one used.
    edit.value = String(delay);
    await message(refused ?? '');
    edit.focus();
    edit.select();
    return;
  }
  delay = v;
  await app.callModel({ op: 'settings', delay });
}

// What the worker's settings start from: the ones kept for this site.
export function initialSettings(): Record<string, number | boolean> {
  return {
    presentation: presentationOn(),
    dsusec: app.settings.dsusec,
    bwusec: app.settings.bwusec,
    dswidth: app.settings.dswidth,
    bwwidth: app.settings.bwwidth,
    delay,
  };
}
