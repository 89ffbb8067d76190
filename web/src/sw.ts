// The service worker: keeps every file of the site, so that the page opens
// and runs without a network after its first visit. A new build has a new
// version, whose files replace the old ones as soon as it is installed.
// Every file of the site and its SHA-256.
declare const SITE_FILES: Record<string, string>;
declare const SITE_VERSION: string;

const sw = self as unknown as {
  skipWaiting(): Promise<void>;
  clients: { claim(): Promise<void> };
  addEventListener(type: string, listener: (e: any) => void): void;
};
const CACHE = 'tarno-' + SITE_VERSION;

async function sha256(r: Response): Promise<string> {
  const bytes = new Uint8Array(await crypto.subtle.digest('SHA-256', await r.arrayBuffer()));
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}

// The files the page has just loaded are in the browser's HTTP cache: kept
// from there when they are this build's, so that a first visit fetches each
// file once; any other (not loaded yet, or another build's) is fetched.
async function precache(cache: Cache): Promise<void> {
  await Promise.all(
    Object.entries(SITE_FILES).map(async ([path, digest]) => {
      let r = await fetch(path, { cache: 'force-cache' });
      if (!r.ok || (await sha256(r.clone())) !== digest) r = await fetch(path, { cache: 'reload' });
      if (!r.ok) throw new Error(`${path}: ${r.status}`);
      await cache.put(path, r);
    }),
  );
}

sw.addEventListener('install', (e) => {
  e.waitUntil(
    caches
      .open(CACHE)
      .then(precache)
      .then(() => sw.skipWaiting()),
  );
});

sw.addEventListener('activate', (e) => {
  e.waitUntil(
    caches
      .keys()
      .then((keys) => Promise.all(keys.filter((k) => k.startsWith('tarno-') && k !== CACHE).map((k) => caches.delete(k))))
      .then(() => sw.clients.claim()),
  );
});

sw.addEventListener('fetch', (e) => {
  const request: Request = e.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== location.origin) return;
  // The site's own files from the cache (the page itself whatever its
  // query), else from the network.
  e.respondWith(
    caches.open(CACHE).then(async (cache) => {
      const hit = (await cache.match(request, { ignoreSearch: true })) ?? (request.mode === 'navigate' ? await cache.match('./') : undefined);
      return hit ?? fetch(request);
    }),
  );
});
