// What the parts of the page share: the live worker, the population as it
// last reported it, the names it uses, the settings, and a status line.
import { WorkerClient } from './client';
import type { Model, Names } from './protocol';
import { loadSettings, saveSettings, type Settings } from './settings';

type Listener = () => void;

class AppState {
  live!: WorkerClient;
  // Filled in by the live worker's first answer.
  names: Names = {
    kinds: {},
    displaySettings: {},
    outcomes: [],
    protocols: [],
    offeredLoadPerLoad: Number.NaN,
    firstVisit: { defaultProtocol: 'none', count: 0, lambda: 0 },
  };
  model: Model = {
    rows: [],
    defaultLabel: 'Default :none',
    defaultProtocol: 'none',
    useBuiltin: false,
    dsusec: 10,
    runs: [1500000],
    seed: null,
    buttons: true,
    running: false,
  };
  settings: Settings = loadSettings();
  running = false;
  paused = false;
  // The name the scenario was opened or saved under.
  fileName = 'scenario.json';
  private modelListeners: Listener[] = [];
  private frameWanted: Listener[] = [];

  setModel(m: Model): void {
    if (m.error !== undefined) return;
    this.model = m;
    for (const l of this.modelListeners) l();
  }
  onModel(l: Listener): void {
    this.modelListeners.push(l);
  }

  // Something the displays show has changed: a frame is due.
  wantFrame(): void {
    for (const l of this.frameWanted) l();
  }
  onWantFrame(l: Listener): void {
    this.frameWanted.push(l);
  }

  call<T = any>(body: object): Promise<T> {
    return this.live.request<T>('call', body);
  }

  async callModel(body: object): Promise<Model> {
    const m = await this.call<Model>(body);
    this.setModel(m);
    this.wantFrame();
    return m;
  }

  save(): void {
    saveSettings(this.settings);
  }
}

export const app = new AppState();

// The message pane of the status bar.
export function say(text: string): void {
  const pane = document.getElementById('message-pane');
  if (pane) pane.textContent = text;
}

// A tarno-cli line in the page's words (workbench/pagewords.h): names, what
// the line says and what the page calls it. window.tarno keeps the lines.
export async function inPageWords(line: string, names: [string, string][] = []): Promise<string> {
  try {
    return (await app.call<{ text: string }>({ op: 'pageWords', line, names })).text;
  } catch {
    return line;
  }
}
