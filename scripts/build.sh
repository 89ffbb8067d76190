#!/bin/sh
# Configures and builds into build/ (Release) and, with --sanitize, build-asan/.
set -e
cd "$(dirname "$0")/.."
JOBS=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$JOBS"
if [ "$1" = "--sanitize" ]; then
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARNO_SANITIZE=ON -DTARNO_BUILD_BENCH=OFF
  cmake --build build-asan -j "$JOBS"
fi
