#!/bin/sh
# The web tests, once scripts/web.sh has built the site: tarno-cli for Node
# against the native build (the examples, then generated cases), then the
# page in Debian's Chromium.
set -e
cd "$(dirname "$0")/../.."
sh web/tests/exactness.sh
sh web/tests/signals.sh
# Generated cases, from a set seed so that the test command gives the same
# verdict every time (scripts/differential.sh N draws new ones).
sh scripts/differential.sh 200 1
cd web
node_modules/.bin/tsc -p tests/tsconfig.json
# A port no other server holds, for this run's static server.
TARNO_WEB_PORT=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
export TARNO_WEB_PORT
export TARNO_NATIVE_CLI="${TARNO_NATIVE_CLI:-$(readlink -f ../build/tarno-cli)}"
PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 node_modules/.bin/playwright test -c tests/playwright.config.ts
