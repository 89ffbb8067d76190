#!/bin/sh
# Runs the benchmarks and prints the figures: the engine's event rate, the
# whole sweep through tarno-cli (wall time and peak memory), and, when built,
# the display paints. Build first (sh scripts/build.sh).
cd "$(dirname "$0")/.."
B=build
echo "== engine (Google Benchmark)"
$B/bench/tarno-bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
echo
echo "== the default sweep through tarno-cli: 35 trials of 1,500,000 ms, 100 sources"
dir=$(mktemp -d)
for i in 1 2 3 4 5; do
  /usr/bin/time -f "wall %e s, peak memory %M KB" $B/tarno-cli automation \
    --results "$dir/results.txt" --data "$dir/data.txt" 2>&1 | tail -1
done
rm -rf "$dir"
if [ -x $B/bench/tarno-ui-bench ]; then
  echo
  echo "== display paints"
  QT_QPA_PLATFORM=offscreen $B/bench/tarno-ui-bench
fi
