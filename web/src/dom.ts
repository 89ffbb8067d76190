// Small helpers for building the page. Text goes in as text, never as HTML.

type Attrs = Record<string, string | number | boolean | undefined>;

export function el<K extends keyof HTMLElementTagNameMap>(
  tag: K,
  attrs: Attrs = {},
  ...children: (Node | string | null | undefined)[]
): HTMLElementTagNameMap[K] {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs)) {
    if (v === undefined || v === false) continue;
    if (k === 'class') e.className = String(v);
    else if (k === 'text') e.textContent = String(v);
    else e.setAttribute(k, v === true ? '' : String(v));
  }
  for (const c of children) {
    if (c === null || c === undefined) continue;
    e.append(typeof c === 'string' ? document.createTextNode(c) : c);
  }
  return e;
}

export function byId<T extends HTMLElement = HTMLElement>(id: string): T {
  const e = document.getElementById(id);
  if (!e) throw new Error('missing #' + id);
  return e as T;
}

// A file offered for download under a name.
export function download(name: string, data: Blob | string, type = 'application/octet-stream'): void {
  const blob = typeof data === 'string' ? new Blob([data], { type }) : data;
  const url = URL.createObjectURL(blob);
  const a = el('a', { href: url, download: name });
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

// Whether a key press is meant for a text field rather than the page.
export function typingInto(target: EventTarget | null): boolean {
  const t = target as HTMLElement | null;
  if (!t) return false;
  const tag = t.tagName;
  return tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT' || t.isContentEditable;
}

// A card's Show/Hide button (#NAME-toggle): it shows or hides the card's
// body (#NAME-body) and marks the card (#NAME-card) closed, starting as open
// says; changed hears each press.
export function foldable(name: string, open: boolean, changed: (open: boolean) => void): void {
  const toggle = byId<HTMLButtonElement>(name + '-toggle');
  const show = () => {
    byId(name + '-body').hidden = !open;
    byId(name + '-card').classList.toggle('closed', !open);
    toggle.textContent = open ? 'Hide' : 'Show';
    toggle.setAttribute('aria-expanded', String(open));
  };
  show();
  toggle.addEventListener('click', () => {
    open = !open;
    show();
    changed(open);
  });
}

// A chart's SVG made for a screen reader: the groups the charting library
// names become named groups (a name on a plain SVG group is not announced).
export function namedGroups<T extends Element>(node: T): T {
  node.querySelectorAll('g[aria-label]').forEach((g) => g.setAttribute('role', 'group'));
  return node;
}
