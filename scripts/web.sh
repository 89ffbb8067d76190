#!/bin/sh
# The browser edition: installs what is missing, builds the site into
# build-web/site/ (and tarno-cli for Node, build-web/tarno-cli.js) and serves
# it at http://127.0.0.1:8080/.
#   sh scripts/web.sh           build and serve
#   sh scripts/web.sh --build   build only
#   sh scripts/web.sh --test    build, then run the web tests
set -e
cd "$(dirname "$0")/.."
MODE=${1:-serve}

# Commands and the Debian packages that bring them, installed by the one
# installer when missing. Node and npm may come from elsewhere (NodeSource):
# a command that is there is taken as it is.
missing=""
need() { command -v "$1" > /dev/null 2>&1 || missing="$missing $2"; }
need em++ emscripten
need node nodejs
need npm npm
need python3 python3
need cmake cmake
need ninja ninja-build
[ "$MODE" = "--test" ] && need chromium chromium
# The header-only libraries the module is built with.
[ -d /usr/include/nlohmann ] || missing="$missing nlohmann-json3-dev"
[ -d /usr/include/CLI ] || missing="$missing libcli11-dev"
if [ -n "$missing" ]; then sh scripts/setup.sh $missing; fi

# Debian's Emscripten finds its optimizer's acorn here.
export NODE_PATH=/usr/share/nodejs
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1

# The npm packages exactly as the lock file has them, again only when it changed.
stamp=web/node_modules/.tarno-lock
if [ ! -f "$stamp" ] || ! cmp -s web/package-lock.json "$stamp"; then
  (cd web && npm ci --no-audit --no-fund)
  cp web/package-lock.json "$stamp"
fi

mkdir -p build-web/site
[ -f build-web/cmake/CMakeCache.txt ] || emcmake cmake -S web -B build-web/cmake -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build-web/cmake -j "${TARNO_JOBS:-$(nproc 2>/dev/null || echo 2)}"
(cd web && node_modules/.bin/tsc -p tsconfig.json)
node web/build.mjs build-web/site

case "$MODE" in
  --build) ;;
  --test) sh web/tests/run.sh ;;
  *)
    echo "Tarno in the browser: http://127.0.0.1:8080/  (the folder build-web/site/; Ctrl+C stops)"
    exec python3 -m http.server 8080 --bind 127.0.0.1 --directory build-web/site
    ;;
esac
