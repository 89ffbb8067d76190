// The page in Debian's Chromium, served as any static host would serve it.
// run.sh chooses a free port; the browser is the system's, never a download.
import { defineConfig } from '@playwright/test';

const port = Number(process.env.TARNO_WEB_PORT ?? 8181);

export default defineConfig({
  testDir: '.',
  testMatch: '*.test.ts',
  timeout: 180_000,
  expect: { timeout: 60_000 },
  fullyParallel: false,
  workers: 2,
  reporter: [['list']],
  use: {
    baseURL: `http://127.0.0.1:${port}/`,
    viewport: { width: 1366, height: 768 },
    launchOptions: { executablePath: process.env.TARNO_CHROMIUM ?? '/usr/bin/chromium' },
    // A fresh profile for every test: no settings, no service worker.
    serviceWorkers: 'allow',
  },
  webServer: {
    command: `python3 -m http.server ${port} --bind 127.0.0.1 --directory ../build-web/site`,
    cwd: '..',
    url: `http://127.0.0.1:${port}/`,
    reuseExistingServer: false,
    timeout: 60_000,
    stdout: 'ignore',
    stderr: 'ignore',
  },
});
