#!/bin/sh
# The desktop program during a run with every window visible, on a real X
# server (Xvfb with the jwm window manager): how long a click on a toolbar
# button waits for its command (target: within 20 ms), and how fast the run
# goes against the same run through tarno-cli (target: at least half as fast).
# Reports figures; asserts nothing.
#
# Usage: bench/ui_responsiveness.sh [BUILD_DIR]   (default build; the
# benchmarks must be built: cmake -DTARNO_BUILD_BENCH=ON, the default)
cd "$(dirname "$0")/.."
B=${1:-build}
if [ ! -x "$B/bench/tarno-ui-bench" ] || [ ! -x "$B/tarno-cli" ]; then
  echo "$B/bench/tarno-ui-bench or $B/tarno-cli is missing: build first (sh scripts/build.sh)" >&2
  exit 1
fi
for tool in xvfb-run jwm; do
  command -v $tool >/dev/null || { echo "$tool is missing (apt-get install xvfb xauth jwm)" >&2; exit 1; }
done

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# The run of the benchmark: examples/all-protocols.json for 20,000,000 ms.
scenario=examples/all-protocols.json

echo "== tarno-cli: the same run, 20,000,000 ms simulated"
best=""
for i in 1 2 3; do
  start=$(date +%s.%N)
  "$B/tarno-cli" run "$scenario" --until 20000000 || exit 1
  end=$(date +%s.%N)
  t=$(echo "$end - $start" | bc)
  printf "  wall %.3f s\n" "$t"
  if [ -z "$best" ] || [ "$(echo "$t < $best" | bc)" = 1 ]; then best=$t; fi
done
printf "  best %.3f s: %.0f simulated s per s\n" "$best" "$(echo "20000 / $best" | bc -l)"

echo
echo "== desktop program under Xvfb + jwm, all five windows visible"
echo "   RunHeadless: the run in-process without windows (tarno-cli's path)"
echo "   RunAllWindowsVisible: the Start command with every display painting"
echo "   RunWithEventLog: the same with the event log open"
echo "   ClickLatencyDuringRun/200/M: 200 clicks at random moments during a run:"
echo "     M=0 a free run, M=1 with the event log open, M=2 stepped every 5 ms"
XDG_CONFIG_HOME="$dir/config" XDG_RUNTIME_DIR="$dir" \
  xvfb-run -a -s "-screen 0 1920x1080x24" sh -c "
    jwm >/dev/null 2>&1 &
    sleep 1
    QT_QPA_PLATFORM=xcb '$B/bench/tarno-ui-bench' --benchmark_filter=MainFrame \
      --benchmark_counters_tabular=true 2>&1 | grep -v '^This plugin'
  "
echo
echo "Speed ratio: sim_s_per_s of RunAllWindowsVisible over that of RunHeadless"
echo "(and over tarno-cli's figure above); latency: p99_ms and max_ms."
