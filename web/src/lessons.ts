// The lessons of examples/lessons, bundled into the site: index.html#lesson=ID
// shows the lesson's text (a small Markdown, always put in as text) with its
// scenario on screen or its experiment set up.
import { message } from './dialogs';
import { el } from './dom';
import { openExperimentText } from './experiments';
import { openBytes } from './files';
import { quoted } from './quote';

interface Lesson {
  id: string;
  title: string;
  kind: 'experiment' | 'scenario';
  file: string;
  text: string;
  summary: string;
  figures?: Record<string, { value: string }>;
}

async function fetchText(name: string): Promise<string> {
  const r = await fetch('lesson.' + name);
  if (!r.ok) throw new Error(`${name} is not in the site`);
  return r.text();
}

// Inline marks: `code`, **bold**, *italic*; everything else as text.
function inline(text: string): Node[] {
  const out: Node[] = [];
  const re = /(`[^`]+`|\*\*[^*]+\*\*|\*[^*]+\*)/g;
  let at = 0;
  for (let m = re.exec(text); m; m = re.exec(text)) {
    if (m.index > at) out.push(document.createTextNode(text.slice(at, m.index)));
    const t = m[0];
    if (t.startsWith('`')) out.push(el('code', { text: t.slice(1, -1) }));
    else if (t.startsWith('**')) out.push(el('strong', { text: t.slice(2, -2) }));
    else out.push(el('em', { text: t.slice(1, -1) }));
    at = m.index + t.length;
  }
  if (at < text.length) out.push(document.createTextNode(text.slice(at)));
  return out;
}

function cells(line: string): string[] {
  return line.trim().replace(/^\|/, '').replace(/\|$/, '').split('|').map((c) => c.trim());
}

export function renderMarkdown(md: string): HTMLElement {
  const root = el('div', { class: 'lesson-text' });
  const blocks = md.replace(/\r/g, '').split(/\n\s*\n/);
  for (const block of blocks) {
    const lines = block.split('\n').filter((l) => l.trim() !== '');
    if (!lines.length) continue;
    if (lines.every((l) => l.trim().startsWith('|')) && lines.length >= 2 && /^[\s|:-]+$/.test(lines[1])) {
      const table = el('table', { class: 'lesson-table' });
      table.append(el('thead', {}, el('tr', {}, ...cells(lines[0]).map((c) => el('th', {}, ...inline(c))))));
      table.append(el('tbody', {}, ...lines.slice(2).map((l) => el('tr', {}, ...cells(l).map((c) => el('td', {}, ...inline(c)))))));
      root.append(table);
    } else if (lines.every((l) => /^\s*[-*] /.test(l) || /^\s{2,}/.test(l))) {
      if (lines.every((l) => /^\s{2,}/.test(l))) root.append(el('pre', { text: lines.map((l) => l.trim()).join('\n') }));
      else root.append(el('ul', {}, ...lines.map((l) => el('li', {}, ...inline(l.replace(/^\s*[-*] /, ''))))));
    } else if (/^#{1,6} /.test(lines[0])) {
      root.append(el('h3', {}, ...inline(lines[0].replace(/^#+ /, ''))));
      if (lines.length > 1) root.append(el('p', {}, ...inline(lines.slice(1).join(' '))));
    } else {
      root.append(el('p', {}, ...inline(lines.join(' '))));
    }
  }
  return root;
}

function withFigures(md: string, lesson: Lesson): string {
  return md.replace(/\{\{([a-z0-9_]+)\}\}/gi, (all, name: string) => lesson.figures?.[name]?.value ?? all);
}

// The lesson of the page's address, if it names one.
export async function openLessonLink(): Promise<boolean> {
  const m = /^#lesson=([a-z0-9-]+)$/.exec(location.hash);
  if (!location.hash.startsWith('#lesson=')) return false;
  try {
    const index = JSON.parse(await fetchText('lessons.json')) as { lessons: Lesson[] };
    const lesson = m ? index.lessons.find((l) => l.id === m[1]) : undefined;
    if (!lesson) {
      await message(`There is no lesson "${await quoted(location.hash.slice(8))}". The lessons: ${index.lessons.map((l) => l.id).join(', ')}.`, 'Lesson');
      return true;
    }
    const text = withFigures(await fetchText(lesson.text), lesson);
    const card = el('section', { class: 'card lesson', id: 'lesson-card', 'aria-labelledby': 'lesson-title' },
      el('h2', { id: 'lesson-title', text: lesson.title }), renderMarkdown(text));
    const close = el('button', { type: 'button', text: 'Close the lesson' });
    close.addEventListener('click', () => card.remove());
    card.append(close);
    document.getElementById('lesson-card')?.remove();
    const main = document.querySelector('main') ?? document.body;
    main.insertBefore(card, document.getElementById('experiment-card'));
    const file = await fetchText(lesson.file);
    // The lesson's scenario replaces the sources on screen as a file does:
    // asked first, and never during a run.
    if (lesson.kind === 'scenario') {
      const refused = await openBytes(lesson.file, new TextEncoder().encode(file).buffer as ArrayBuffer, true);
      if (refused) await message(refused, 'Lesson');
    } else {
      const scenarioName = (JSON.parse(file) as { scenario?: unknown }).scenario;
      const files: Record<string, string> = {};
      if (typeof scenarioName === 'string') {
        files[scenarioName] = await fetchText(scenarioName);
        const refusedScenario = await openBytes(scenarioName, new TextEncoder().encode(files[scenarioName]).buffer as ArrayBuffer, true);
        if (refusedScenario) await message(refusedScenario, 'Lesson');
      }
      const refused = await openExperimentText(lesson.file, file, files);
      if (refused) await message(refused, 'Lesson');
    }
    card.scrollIntoView({ block: 'start' });
  } catch (e) {
    await message('The lesson cannot be opened: ' + (e instanceof Error ? e.message : String(e)), 'Lesson');
  }
  return true;
}

// The list of lessons, each a link that opens it (and so can be shared).
export async function buildLessonList(): Promise<void> {
  let index: { lessons: Lesson[] };
  try {
    index = JSON.parse(await fetchText('lessons.json')) as { lessons: Lesson[] };
  } catch {
    return;
  }
  const list = el('ul', { class: 'lesson-list' },
    ...index.lessons.map((l) => el('li', {}, el('a', { href: '#lesson=' + l.id, text: l.title }), ' ', el('span', { class: 'muted', text: l.summary }))));
  const card = el('details', { class: 'card', id: 'lessons-list' }, el('summary', { text: 'Lessons' }), list);
  (document.querySelector('main') ?? document.body).append(card);
  window.addEventListener('hashchange', () => void openLessonLink());
}
