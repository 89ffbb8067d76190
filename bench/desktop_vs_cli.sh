#!/bin/sh
# A free run of the desktop program with every window open against the same
# run through tarno-cli, interleaved round by round so that both meet the same
# load on the machine; then the same with the event log open. On a real X
# server (Xvfb with jwm). Reports figures; asserts nothing.
#
# Usage: bench/desktop_vs_cli.sh [ROUNDS] [BUILD_DIR]   (default 5, build)
cd "$(dirname "$0")/.."
ROUNDS=${1:-5}
B=${2:-build}
for f in "$B/bench/tarno-ui-bench" "$B/tarno-cli"; do
  [ -x "$f" ] || { echo "$f is missing: build first (sh scripts/build.sh)" >&2; exit 1; }
done
for tool in xvfb-run jwm python3; do
  command -v $tool >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# The benchmark's run: examples/all-protocols.json for 20,000,000 ms.
scenario=examples/all-protocols.json
length=20000000

# One desktop measurement: simulated seconds per wall second of the named
# benchmark (three runs, each through the frame's Start).
desktop() {
  XDG_CONFIG_HOME="$dir/config" XDG_RUNTIME_DIR="$dir" \
    xvfb-run -a -s "-screen 0 1920x1080x24" sh -c "
      jwm >/dev/null 2>&1 &
      sleep 1
      QT_QPA_PLATFORM=xcb '$B/bench/tarno-ui-bench' --benchmark_filter='^BM_MainFrame_$1/' \
        --benchmark_format=json 2>/dev/null" |
    python3 -c 'import json,sys; b=json.load(sys.stdin)["benchmarks"]; print(b[0]["sim_s_per_s"])'
}

cli() {
  start=$(date +%s.%N)
  "$B/tarno-cli" run "$scenario" --until $length >/dev/null || exit 1
  end=$(date +%s.%N)
  echo "$length / 1000 / ($end - $start)" | bc -l
}

echo "round  tarno-cli sim s/s  all windows sim s/s  ratio  with event log sim s/s  ratio"
i=1
while [ "$i" -le "$ROUNDS" ]; do
  c=$(cli)
  w=$(desktop RunAllWindowsVisible)
  l=$(desktop RunWithEventLog)
  python3 -c "c,w,l=$c,$w,$l; print('%5d  %17.0f  %19.0f  %5.2f  %23.0f  %5.2f' % ($i, c, w, w/c, l, l/c))"
  i=$((i + 1))
done
