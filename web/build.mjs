// Bundles the page, its worker and its service worker with esbuild and puts
// them, the static files and the WebAssembly module together in the site
// folder. The service worker's cache is named after a hash of every file, so
// that a new build replaces what a browser keeps.
import { build } from 'esbuild';
import { createHash } from 'node:crypto';
import { copyFileSync, mkdirSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const here = new URL('.', import.meta.url).pathname;
const site = process.argv[2];
if (!site) throw new Error('usage: node build.mjs SITE_FOLDER');

for (const name of readdirSync(join(here, 'static'))) copyFileSync(join(here, 'static', name), join(site, name));
// The lessons, beside the page (and so in the service worker's cache).
const lessons = join(here, '../examples/lessons');
for (const name of readdirSync(lessons)) copyFileSync(join(lessons, name), join(site, 'lesson.' + name));

// The scenario files of examples/, offered by the page's Examples.
const examples = join(here, '..', 'examples');
rmSync(join(site, 'examples'), { recursive: true, force: true });
mkdirSync(join(site, 'examples'));
const exampleFiles = readdirSync(examples).filter((n) => n.endsWith('.json')).sort();
for (const name of exampleFiles) copyFileSync(join(examples, name), join(site, 'examples', name));
writeFileSync(join(site, 'examples', 'index.json'), JSON.stringify(exampleFiles) + '\n');

const common = { bundle: true, minify: true, format: 'iife', target: 'es2022', logLevel: 'warning', legalComments: 'none' };
await build({ ...common, entryPoints: [join(here, 'src/main.ts')], outfile: join(site, 'app.js') });
await build({ ...common, entryPoints: [join(here, 'src/worker.ts')], outfile: join(site, 'worker.js') });

// Every file of the site but the service worker itself, and their hash.
const files = [
  ...readdirSync(site).filter((name) => name !== 'sw.js' && statSync(join(site, name)).isFile()),
  ...readdirSync(join(site, 'examples')).map((name) => 'examples/' + name),
].sort();
const hash = createHash('sha256');
for (const name of files) hash.update(name).update(readFileSync(join(site, name)));
// Each file's own hash: the service worker keeps what the page has loaded
// when it is this build's file, and fetches only the rest.
const digest = (name) => createHash('sha256').update(readFileSync(join(site, name))).digest('hex');
const siteFiles = { './': digest('index.html') };
for (const f of files) siteFiles['./' + f] = digest(f);
await build({
  ...common,
  entryPoints: [join(here, 'src/sw.ts')],
  outfile: join(site, 'sw.js'),
  define: {
    SITE_FILES: JSON.stringify(siteFiles),
    SITE_VERSION: JSON.stringify(hash.digest('hex').slice(0, 16)),
  },
});
