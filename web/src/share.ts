// Share links: the scenario's text in the URL's fragment, compressed with
// the browser's own deflate and written in base64url. Whatever a link holds
// is only ever read as a scenario file: never run, never put in as HTML.

const PREFIX = 's1.';
// A link longer than this is not one the page made (a scenario of a few
// hundred sources compresses to a few kilobytes).
export const MAX_FRAGMENT = 256 * 1024;
// What a fragment may inflate to: tarno-cli's own cap on a scenario file.
export const MAX_SCENARIO_BYTES = 16 * 1024 * 1024;

function toBase64Url(bytes: Uint8Array): string {
  let bin = '';
  for (let i = 0; i < bytes.length; i += 0x8000) bin += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(bin).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function fromBase64Url(text: string): Uint8Array | null {
  if (!/^[A-Za-z0-9_-]*$/.test(text) || text.length % 4 === 1) return null;
  const b64 = text.replace(/-/g, '+').replace(/_/g, '/') + '='.repeat((4 - (text.length % 4)) % 4);
  try {
    const bin = atob(b64);
    const out = new Uint8Array(bin.length);
    for (let i = 0; i < bin.length; ++i) out[i] = bin.charCodeAt(i);
    return out;
  } catch {
    return null;
  }
}

async function pipe(
  bytes: Uint8Array,
  stream: { writable: WritableStream<BufferSource>; readable: ReadableStream<Uint8Array> },
  limit: number,
): Promise<Uint8Array> {
  const writer = stream.writable.getWriter();
  const done = writer.write(bytes as Uint8Array<ArrayBuffer>).then(() => writer.close());
  done.catch(() => {});
  const reader = stream.readable.getReader();
  const parts: Uint8Array[] = [];
  let size = 0;
  for (;;) {
    const { value, done: end } = await reader.read();
    if (end) break;
    size += value.length;
    if (size > limit) {
      await reader.cancel().catch(() => {});
      throw new RangeError('too large');
    }
    parts.push(value);
  }
  await done;
  const out = new Uint8Array(size);
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

export async function shareFragment(scenarioText: string): Promise<string> {
  const bytes = new TextEncoder().encode(scenarioText);
  const packed = await pipe(bytes, new CompressionStream('deflate-raw'), Infinity);
  return PREFIX + toBase64Url(packed);
}

export type Unpacked = { ok: true; bytes: Uint8Array } | { ok: false; message: string };

// The scenario file a fragment carries, or why there is none.
export async function unpackFragment(fragment: string): Promise<Unpacked> {
  const bad = (why: string): Unpacked => ({ ok: false, message: 'This share link cannot be opened: ' + why });
  if (fragment.length > MAX_FRAGMENT) return bad('it is far longer than any link Tarno makes.');
  if (!fragment.startsWith(PREFIX)) return bad('it does not carry a Tarno scenario.');
  const packed = fromBase64Url(fragment.slice(PREFIX.length));
  if (!packed || packed.length === 0) return bad('it is damaged (it holds characters a share link never has).');
  try {
    return { ok: true, bytes: await pipe(packed, new DecompressionStream('deflate-raw'), MAX_SCENARIO_BYTES) };
  } catch (e) {
    if (e instanceof RangeError) return bad('its scenario would be larger than 16 MB.');
    return bad('it is damaged or cut short (its scenario cannot be unpacked).');
  }
}

// A page address's fragment without its "#", if it has one that may be a
// share link (a lesson's link, "#lesson=ID", is not one).
export function fragmentOf(hash: string): string | null {
  if (hash.length <= 1 || hash.startsWith('#lesson=') || hash.startsWith('#experiment=')) return null;
  return hash.slice(1);
}
