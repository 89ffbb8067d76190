#!/bin/sh
# Sets up, builds and runs every test: once in Release, once under
# AddressSanitizer and UndefinedBehaviorSanitizer. Window tests run on Qt's
# offscreen platform, so no display is needed. Both builds' tests run even
# when the first has failures; the exit status says whether any failed.
set -e
cd "$(dirname "$0")/.."
sh scripts/setup.sh program tests
sh scripts/build.sh --sanitize
export QT_QPA_PLATFORM=offscreen
RUNTIME=$(mktemp -d)
trap 'rm -rf "$RUNTIME"' EXIT
export XDG_RUNTIME_DIR="$RUNTIME"
JOBS=${TARNO_JOBS:-$(nproc 2>/dev/null || echo 2)}
status=0
ctest --test-dir build --output-on-failure -j "$JOBS" || status=1
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$JOBS" || status=1
# The browser edition: its build, tarno-cli for Node against the native
# tarno-cli, and the page in Chromium.
sh scripts/web.sh --test || status=1
exit $status
