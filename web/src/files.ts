// Scenario files on the page: open (file picker, drag and drop), save (a
// download), share links, and the trace and stats of the scenario's runs as
// tarno-cli writes them. A bad file or link gets tarno-cli's one-line
// message and changes nothing on the page.
import { actionDialog, field, message, question, showDialog } from './dialogs';
import { byId, download, el } from './dom';
import { isExperimentText, openExperimentFiles } from './experiments';
import type { Model } from './protocol';
import { runScenario, tooLarge } from './script';
import { fragmentOf, MAX_SCENARIO_BYTES, shareFragment, unpackFragment } from './share';
import { quoted } from './quote';
import { app, say } from './state';
import { markSaved } from './keep';

function sourceCount(n: number): string {
  if (n === 0) return 'no data sources';
  if (n === 1) return '1 data source';
  return `${n} data sources`;
}

const DURING_RUN = 'A scenario cannot be opened during a run. Stop the run first.';

// Opens the bytes of a scenario file. ask: the desktop's question before
// sources present are replaced. Resolves to the refusal, or null.
export async function openBytes(name: string, bytes: ArrayBuffer, ask: boolean): Promise<string | null> {
  if (app.running) return DURING_RUN;
  const checked = await app.live.request('file', { name, bytes: bytes.slice(0), check: true });
  if (checked.error) return checked.error;
  if (ask && app.model.rows.length > 0) {
    const q = `Replace the ${sourceCount(app.model.rows.length)} present with the ${sourceCount(checked.count)} of "${await quoted(name)}"?`;
    if (!(await question(q))) return '';
    if (app.running) return DURING_RUN;
  }
  const m: Model = await app.live.request('file', { name, bytes });
  if (m.error) return m.error;
  app.setModel(m);
  markSaved();
  app.fileName = name;
  document.title = (await quoted(name)) + ' - Tarno';
  app.wantFrame();
  return null;
}

// A file of the picker or of a drop: read up to just past tarno-cli's cap,
// which is then refused by the reader as tarno-cli refuses it.
export async function openFile(file: File): Promise<void> {
  if (app.running) {
    await message(DURING_RUN, 'Open Scenario');
    return;
  }
  const bytes = await file.slice(0, MAX_SCENARIO_BYTES + 1).arrayBuffer();
  const refused = await openBytes(file.name, bytes, true);
  if (refused) await message(refused, 'Open Scenario');
  else if (refused === null) say(`Opened ${await quoted(file.name)}: ${sourceCount(app.model.rows.length)}.`);
}

// Files of a drop or of the picker: an experiment (with the scenario file
// it names, when that came too) or else a scenario.
async function openChosen(chosen: File[]): Promise<void> {
  if (!chosen.length) return;
  const heads = await Promise.all(chosen.map((f) => f.slice(0, MAX_SCENARIO_BYTES + 1).text()));
  if (heads.some(isExperimentText)) await openExperimentFiles(chosen);
  else await openFile(chosen[0]);
}

export async function saveScenario(): Promise<void> {
  const r = await app.call<{ text?: string; error?: string }>({ op: 'save' });
  if (r.error !== undefined || r.text === undefined) {
    await message(r.error ?? 'The scenario was not saved.', 'Save Scenario');
    return;
  }
  const name = /\.json$/i.test(app.fileName) ? app.fileName : 'scenario.json';
  download(name, r.text, 'application/json');
  markSaved();
  say(`Saved ${name}.`);
}

export async function share(): Promise<void> {
  const r = await app.call<{ text?: string; error?: string }>({ op: 'save' });
  if (r.error !== undefined || r.text === undefined) {
    await message(r.error ?? 'The scenario cannot be shared.', 'Share');
    return;
  }
  const link = location.origin + location.pathname + '#' + (await shareFragment(r.text));
  const f = field('Link to this scenario', link, 'share-link', { readonly: 'true' });
  f.row.classList.add('wide');
  const status = el('p', { class: 'hint', 'aria-live': 'polite' });
  await actionDialog({
    title: 'Share',
    id: 'share-dialog',
    intro: 'Whoever opens this link gets exactly this scenario, and the same runs follow. The scenario travels in the link itself: nothing is stored on a server.',
    field: f,
    status,
    action: 'Copy link',
    act: async () => {
      try {
        await navigator.clipboard.writeText(link);
        status.textContent = 'The link is on the clipboard.';
      } catch {
        f.input.select();
        status.textContent = document.execCommand('copy') ? 'The link is on the clipboard.' : 'Select the link and copy it.';
      }
    },
  });
}

// The scenario of a share link in the page's address, if it has one.
export async function openFromLink(): Promise<void> {
  const fragment = fragmentOf(location.hash);
  if (fragment === null) return;
  const unpacked = await unpackFragment(fragment);
  if (!unpacked.ok) {
    await message(unpacked.message, 'Share link');
    return;
  }
  const refused = await openBytes('shared-scenario.json', unpacked.bytes.buffer as ArrayBuffer, true);
  if (refused) await message('This share link cannot be opened: ' + refused, 'Share link');
  else if (refused === null) say(`Opened the shared scenario: ${sourceCount(app.model.rows.length)}.`);
}

// The trace and stats of the scenario's runs, as tarno-cli run writes them.
export async function exportRuns(): Promise<void> {
  const saved = await app.call<{ text?: string; error?: string }>({ op: 'save' });
  if (saved.error !== undefined || saved.text === undefined) {
    await message(saved.error ?? 'The scenario cannot be run.', 'Trace and stats');
    return;
  }
  const lengths = field('Run lengths (ms), one after the other', app.model.runs.join(' '), 'export-runs');
  lengths.row.classList.add('wide');
  const status = el('p', { class: 'hint', 'aria-live': 'polite' });
  const text = saved.text;
  await actionDialog({
    title: 'Trace and stats',
    id: 'export-dialog',
    intro: 'Runs the scenario in a worker of its own, as tarno-cli run does, and downloads its trace (every event handled) and its stats (one line per run).',
    field: lengths,
    status,
    action: 'Download trace and stats',
    act: async () => {
      const until = lengths.input.value.split(/[\s,;]+/).filter((w) => w !== '');
      status.textContent = 'Running…';
      const r = await runScenario(text, until);
      const large = tooLarge(r);
      if (large) {
        status.textContent = large.message;
        return;
      }
      if (r.status === 2 || r.outputs['trace.csv'] === null) {
        status.textContent = r.stderr[r.stderr.length - 1] ?? 'The run failed.';
        return;
      }
      download('trace.csv', r.outputs['trace.csv'] ?? '', 'text/csv');
      download('stats.jsonl', r.outputs['stats.jsonl'] ?? '', 'application/jsonl');
      status.textContent = r.status === 0 ? 'Done.' : 'Done; ' + (r.stderr[r.stderr.length - 1] ?? 'a run was refused.');
    },
  });
}

// What each example shows, for the Examples dialog; another file is listed
// by its name.
const EXAMPLE_TITLES: Record<string, string> = {
  'pure-aloha.json': 'Pure ALOHA: 20 sources on one shared channel',
  'slotted-aloha.json': 'Slotted ALOHA with the alpha retry policy',
  'builtin-mix.json': 'The built-in rule shares 25 sources out',
  'vcfhop-reservations.json': 'VCFHOP with sources that reserve the channel',
  'all-protocols.json': 'All five protocols at once: TDMA, FDMA, ALOHA, FHOP, VCFHOP',
};

export async function openExampleDialog(): Promise<void> {
  if (app.running) {
    await message(DURING_RUN, 'Examples');
    return;
  }
  let names: string[] = [];
  try {
    names = await (await fetch('examples/index.json')).json();
  } catch {
    await message('The examples cannot be read.', 'Examples');
    return;
  }
  let chosen = '';
  const list = el('div', { class: 'example-list', role: 'group', 'aria-label': 'Examples' });
  for (const name of names) {
    const b = el('button', { type: 'button', class: 'example', 'data-name': name },
      el('span', { class: 'example-title', text: EXAMPLE_TITLES[name] ?? name }),
      el('span', { class: 'example-file', text: name }));
    b.addEventListener('click', () => {
      chosen = name;
      (list.closest('form')?.querySelector('button.primary') as HTMLButtonElement | null)?.click();
    });
    list.append(b);
  }
  const r = await showDialog({
    title: 'Examples',
    id: 'examples-dialog',
    body: [el('p', { text: 'The scenario files that come with Tarno. Open one, then press Start.' }), list],
    buttons: [
      { label: 'Open', value: 'open', primary: true },
      { label: 'Cancel', value: 'cancel' },
    ],
    initialFocus: list.querySelector('button') ?? undefined,
    accept: () => {
      if (!chosen) {
        const focused = document.activeElement as HTMLElement | null;
        chosen = focused?.dataset.name ?? '';
      }
      return chosen !== '';
    },
  });
  if (r === null || !chosen) return;
  const bytes = await (await fetch('examples/' + encodeURIComponent(chosen))).arrayBuffer();
  const refused = await openBytes(chosen, bytes, true);
  if (refused) await message(refused, 'Examples');
  else if (refused === null) say(`Opened ${chosen}: ${sourceCount(app.model.rows.length)}.`);
}

export function buildFiles(): void {
  byId('examples-button').addEventListener('click', () => void openExampleDialog());
  const picker = byId<HTMLInputElement>('file-picker');
  byId('open-button').addEventListener('click', async () => {
    if (app.running) {
      await message(DURING_RUN, 'Open Scenario');
      return;
    }
    picker.value = '';
    picker.click();
  });
  picker.addEventListener('change', () => void openChosen([...(picker.files ?? [])]));
  byId('save-button').addEventListener('click', () => void saveScenario());
  byId('share-button').addEventListener('click', () => void share());
  byId('export-button').addEventListener('click', () => void exportRuns());

  // Drag and drop anywhere on the page.
  let depth = 0;
  const overlay = byId('drop-overlay');
  const hasFiles = (e: DragEvent) => !!e.dataTransfer && [...e.dataTransfer.types].includes('Files');
  window.addEventListener('dragenter', (e) => {
    if (!hasFiles(e)) return;
    e.preventDefault();
    if (++depth === 1) overlay.hidden = false;
  });
  window.addEventListener('dragover', (e) => {
    if (!hasFiles(e)) return;
    e.preventDefault();
    e.dataTransfer!.dropEffect = 'copy';
  });
  window.addEventListener('dragleave', (e) => {
    if (!hasFiles(e)) return;
    if (--depth <= 0) {
      depth = 0;
      overlay.hidden = true;
    }
  });
  window.addEventListener('drop', (e) => {
    if (!hasFiles(e)) return;
    e.preventDefault();
    depth = 0;
    overlay.hidden = true;
    void openChosen([...e.dataTransfer!.files]);
  });
  window.addEventListener('hashchange', () => void openFromLink());
}
