// The service worker: keeps every file of the site, so that the page opens
// and runs without a network after its first visit. A new build has a new
// version, whose files replace the old ones as soon as it is installed.
declare const SITE_FILES: string[];
declare const SITE_VERSION: string;

const sw = self as unknown as {
  skipWaiting(): Promise<void>;
  clients: { claim(): Promise<void> };
  addEventListener(type: string, listener: (e: any) => void): void;
};
const CACHE = 'tarno-' + SITE_VERSION;

sw.addEventListener('install', (e) => {
  e.waitUntil(
    caches
      .open(CACHE)
      .then((cache) => cache.addAll(SITE_FILES.map((f) => new Request(f, { cache: 'reload' }))))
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
