// The page: builds its parts, connects them to the live worker, offers
// window.tarno, and registers the service worker that keeps the site for
// use without a network.
import { WorkerClient } from './client';
import { dialogOpen, message } from './dialogs';
import { buildDisplays } from './displays';
import { buildTwins } from './twins';
import { byId, typingInto } from './dom';
import { buildFiles, exportRuns, openBytes, openFromLink, share } from './files';
import { buildLog } from './log';
import type { Names } from './protocol';
import { applyDisplayBounds, buildResolution, initialSettings } from './resolution';
import { buildRunControls, pause, runUntil, runUntilEvent, start, step, stop } from './run';
import { makeApi, scriptReady } from './script';
import { buildSourcesPanel, firstVisitFields } from './sources';
import { buildExperiments, openExperimentLink, sweepOn } from './experiments';
import { buildLessonList, openLessonLink } from './lessons';
import { buildAutomation } from './automation';
import { app, say } from './state';
import { buildKeep, restoreSources } from './keep';

declare global {
  interface Window {
    tarno: ReturnType<typeof makeApi>;
  }
}

// Keys a browser does not already own (F5 reloads a page: it stays the browser's).
function onKey(e: KeyboardEvent): void {
  if (dialogOpen()) return;
  if (e.ctrlKey || e.metaKey || e.altKey || typingInto(e.target)) return;
  const actions: Record<string, () => void> = {
    r: () => void start(),
    p: () => void pause(),
    s: () => void stop(),
    n: () => void step(),
    u: () => void runUntil(),
    e: () => void runUntilEvent(),
    l: () => void share(),
    t: () => void exportRuns(),
    o: () => byId('open-button').click(),
  };
  const action = actions[e.key.toLowerCase()];
  if (!action || e.repeat) return;
  e.preventDefault();
  action();
}

async function boot(): Promise<void> {
  app.live = new WorkerClient('worker.js');
  const ready = (async () => {
    await app.live.loaded;
    await scriptReady();
  })();
  window.tarno = makeApi(
    async (text: string) => {
      await app.live.loaded;
      const refused = await openBytes('scenario.json', new TextEncoder().encode(String(text)).buffer as ArrayBuffer, false);
      if (refused) throw new Error(refused);
    },
    // Sweeps by the page's own pool: shares handed out as workers free up.
    (text, options) => sweepOn(text, options.workers, options.signal),
    ready,
  );

  // The legend is open on a screen with room for it.
  (byId('legend') as HTMLDetailsElement).open = window.innerHeight >= 900;
  buildSourcesPanel();
  buildResolution();
  buildDisplays();
  buildTwins();
  buildLog();
  buildFiles();
  buildRunControls();
  buildExperiments();
  buildAutomation();
  buildKeep();
  void buildLessonList();
  document.addEventListener('keydown', onKey);

  try {
    await app.live.loaded;
  } catch (e) {
    say('The simulator could not be loaded.');
    await message(String(e instanceof Error ? e.message : e));
    return;
  }
  app.names = await app.live.request<Names>('init', {});
  applyDisplayBounds();
  await app.callModel({ op: 'settings', ...initialSettings() });
  if (!app.settings.defaultProtocol) app.settings.defaultProtocol = app.names.firstVisit.defaultProtocol;
  await app.callModel({ op: 'defaultProtocol', name: app.settings.defaultProtocol });
  firstVisitFields();
  document.body.classList.add('ready');
  say('Ready');
  await restoreSources();
  if (!(await openLessonLink()) && !(await openExperimentLink())) await openFromLink();
}

void boot();

if ('serviceWorker' in navigator && location.protocol !== 'file:') {
  navigator.serviceWorker.register('sw.js').catch(() => {
    // Without it the page works as well, only not without a network.
  });
}
