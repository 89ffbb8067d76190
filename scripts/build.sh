#!/bin/sh
# Configures and builds into build/ (Release, GCC) and, with --sanitize,
# build-asan/ (Clang, with AddressSanitizer and UndefinedBehaviorSanitizer).
# --program builds the two programs alone, without the tests and benchmarks
# (and so without what only they need installed).
set -e
cd "$(dirname "$0")/.."
JOBS=${TARNO_JOBS:-$(nproc 2>/dev/null || echo 2)}
# Relative paths in the compiler cache, so that another clone hits it too;
# the sanitizer build has debug information, whose compile folder would
# otherwise be part of every entry's key.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
# Ninja for a new build folder; an existing one keeps the generator it has.
gen() { [ -f "$1/CMakeCache.txt" ] || echo "-G Ninja"; }
PARTS="-DTARNO_BUILD_TESTS=ON -DTARNO_BUILD_BENCH=ON"
[ "$1" = "--program" ] && PARTS="-DTARNO_BUILD_TESTS=OFF -DTARNO_BUILD_BENCH=OFF"
cmake -S . -B build $(gen build) -DCMAKE_BUILD_TYPE=Release $PARTS
cmake --build build -j "$JOBS"
if [ "$1" = "--sanitize" ]; then
  # The sanitizer build uses Clang, the Release build GCC: two compilers'
  # choices (argument order, for one) on the same tests at no extra build.
  # A folder configured with another compiler starts afresh.
  if [ -f build-asan/CMakeCache.txt ] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++' build-asan/CMakeCache.txt; then
    rm -rf build-asan
  fi
  cmake -S . -B build-asan $(gen build-asan) -DCMAKE_BUILD_TYPE=Debug -DTARNO_SANITIZE=ON -DTARNO_BUILD_BENCH=OFF \
    -DCMAKE_CXX_COMPILER=clang++
  cmake --build build-asan -j "$JOBS"
fi
