#!/bin/sh
# The browser edition measured in Debian's Chromium, beside tarno-cli:
# events per second of a free run in the page's worker against tarno-cli on
# the same scenario; how fast clicks and keys are answered and what a
# repaint costs while the run goes with every display shown; the site's size
# compressed; the time from opening the page to its being usable.
# Build first: sh scripts/build.sh && sh scripts/web.sh --build
#   sh bench/web.sh [SECONDS_OF_FREE_RUN]
set -e
cd "$(dirname "$0")/.."
bench=bench/web.sh
. bench/web-serve.sh

# The scenario of the free run: 100 slotted ALOHA sources (the automation's
# population at its busiest), long enough never to end during the bench.
cat > "$work/bench.json" <<'JSON'
{"default_protocol": "aloha", "runs": [1e12],
 "sources": [{"type": "poisson", "count": 100, "lambda": 0.0002, "slotted": true, "alpha": true}]}
JSON
sed 's/1e12/60000000/' "$work/bench.json" > "$work/native.json"

echo "== tarno-cli, native, the same scenario for 60000000 ms"
events=$(build/tarno-cli run "$work/native.json" --trace /dev/stdout | tail -n +2 | wc -l)
start=$(date +%s.%N)
build/tarno-cli run "$work/native.json" > /dev/null
end=$(date +%s.%N)
native=$(echo "$events $start $end" | awk '{printf "%.0f", $1 / ($3 - $2)}')
echo "events: $events  events/s: $native"

echo "== the site, compressed"
total=0
for f in build-web/site/*; do
  [ -f "$f" ] || continue
  raw=$(wc -c < "$f")
  gz=$(gzip -9 -c "$f" | wc -c)
  total=$((total + gz))
  printf "  %-12s %8d bytes  %8d gzip -9\n" "$(basename "$f")" "$raw" "$gz"
done
echo "total gzip -9: $total bytes ($(echo "$total" | awk '{printf "%.2f", $1 / 1048576}') MB)"

echo "== the page in Chromium"
node bench/web-page.mjs "http://127.0.0.1:$port/" "$work/bench.json" "$native" "${1:-10}"
