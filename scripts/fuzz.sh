#!/bin/sh
# Runs each fuzz target for the given number of seconds (default 60) with a
# seed corpus made from examples/. Needs clang and libclang-rt-14-dev.
set -e
cd "$(dirname "$0")/.."
SECONDS_EACH=${1:-60}
sh scripts/setup.sh program clang libclang-rt-14-dev
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DTARNO_FUZZ=ON -DTARNO_BUILD_TESTS=OFF -DTARNO_BUILD_BENCH=OFF
cmake --build build-fuzz --target fuzz-scenario --target fuzz-experiment $( [ -f fuzz/fuzz_settings.cpp ] && echo --target fuzz-settings )
mkdir -p build-fuzz/corpus/scenario build-fuzz/corpus/settings build-fuzz/corpus/experiment
cp examples/*.json fuzz/seeds/scenario/* build-fuzz/corpus/scenario/
cp fuzz/seeds/settings/* build-fuzz/corpus/settings/ 2>/dev/null || true
cp examples/experiments/*.json build-fuzz/corpus/experiment/
export QT_QPA_PLATFORM=offscreen
status=0
./build-fuzz/fuzz/fuzz-scenario -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 \
  -dict=fuzz/scenario.dict -artifact_prefix=build-fuzz/ build-fuzz/corpus/scenario || status=1
./build-fuzz/fuzz/fuzz-experiment -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 \
  -dict=fuzz/experiment.dict -artifact_prefix=build-fuzz/ build-fuzz/corpus/experiment || status=1
if [ -x build-fuzz/fuzz/fuzz-settings ]; then
  ./build-fuzz/fuzz/fuzz-settings -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix=build-fuzz/ build-fuzz/corpus/settings || status=1
fi
exit $status
