// The settings a browser keeps for this site: the displays' scales and
// widths, the default protocol and the layout of the panels. What is
// missing or out of range takes its default, as the desktop's settings do.

export interface Settings {
  dsusec: number;
  bwusec: number;
  dswidth: number;
  bwwidth: number;
  defaultProtocol: string;
  logOpen: boolean;
  // Shown at first on a screen tall enough for it beside the source list.
  resolutionOpen: boolean;
  // The displays' pictures magnified on the page, pixel for pixel (1 or 2).
  magnify: number;
  // The presentation style, or undefined: as the system asks (more contrast).
  presentation?: boolean;
  panels: Record<string, { width: number; height: number }>;
}

const KEY = 'tarno.settings.v1';

export const defaults: Settings = {
  dsusec: 10,
  bwusec: 10,
  dswidth: 200,
  bwwidth: 200,
  // Empty until chosen: a first visit takes the worker's first-visit one.
  defaultProtocol: '',
  logOpen: true,
  resolutionOpen: typeof window === 'undefined' || window.innerHeight >= 900,
  magnify: 1,
  panels: {},
};

function intIn(v: unknown, lo: number, hi: number, fallback: number): number {
  return typeof v === 'number' && Number.isInteger(v) && v >= lo && v <= hi ? v : fallback;
}

export function loadSettings(): Settings {
  let stored: any = {};
  try {
    stored = JSON.parse(localStorage.getItem(KEY) ?? '{}') ?? {};
  } catch {
    stored = {};
  }
  if (typeof stored !== 'object') stored = {};
  const panels: Settings['panels'] = {};
  if (stored.panels && typeof stored.panels === 'object') {
    for (const [name, p] of Object.entries(stored.panels as Record<string, any>)) {
      if (!p || typeof p !== 'object') continue;
      const width = intIn(p.width, 50, 100000, 0);
      const height = intIn(p.height, 50, 100000, 0);
      if (width && height) panels[name] = { width, height };
    }
  }
  return {
    dsusec: intIn(stored.dsusec, 1, 100, defaults.dsusec),
    bwusec: intIn(stored.bwusec, 1, 100, defaults.bwusec),
    dswidth: intIn(stored.dswidth, 100, 500, defaults.dswidth),
    bwwidth: intIn(stored.bwwidth, 100, 500, defaults.bwwidth),
    // A protocol chosen as none (OK with nothing chosen) stays "none".
    defaultProtocol:
      typeof stored.defaultProtocol === 'string'
        ? stored.defaultProtocol.slice(0, 200) || 'none'
        : defaults.defaultProtocol,
    logOpen: typeof stored.logOpen === 'boolean' ? stored.logOpen : defaults.logOpen,
    magnify: stored.magnify === 2 ? 2 : 1,
    presentation: typeof stored.presentation === 'boolean' ? stored.presentation : undefined,
    resolutionOpen: typeof stored.resolutionOpen === 'boolean' ? stored.resolutionOpen : defaults.resolutionOpen,
    panels,
  };
}

export function saveSettings(s: Settings): void {
  try {
    localStorage.setItem(KEY, JSON.stringify(s));
  } catch {
    // A browser that keeps nothing (private mode, storage full) loses the settings only.
  }
}
