#!/bin/sh
# An experiment in the page: its speed-up with one worker per core against
# one worker, beside what this machine gives to as many independent native
# processes (the measure of bench/sweep.sh), and the page's answer while
# every worker is busy.
# Build first: sh scripts/build.sh && sh scripts/web.sh --build
set -e
cd "$(dirname "$0")/.."
[ -x build/tarno-cli ] || { echo "bench/web-sweep.sh: build tarno-cli first (sh scripts/build.sh)"; exit 1; }
[ -f build-web/site/tarno.wasm ] || { echo "bench/web-sweep.sh: build the site first (sh scripts/web.sh --build)"; exit 1; }
dir=$(mktemp -d /tmp/tarno-websweep.XXXXXX)
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server "$port" --bind 127.0.0.1 --directory build-web/site > /dev/null 2>&1 &
server=$!
trap 'kill $server 2>/dev/null; rm -rf "$dir"' EXIT
# bench/sweep.sh's experiment with tasks ten times as long (15,000,000 ms, 20
# slotted sources): long enough that starting the workers counts little.
cat > "$dir/e.json" <<'JSON'
{"scenario": {"default_protocol": "aloha",
  "sources": [{"type": "poisson", "count": 20, "lambda": 0.0004, "slotted": true, "alpha": true}]},
 "length": 15000000, "replications": 20,
 "vary": [{"key": "default_protocol", "values": ["aloha", "fhop", "vcfhop"]},
          {"key": "lambda_scale", "values": [1, 2, 4, 8]}]}
JSON
out=$(node bench/web-sweep.mjs "http://127.0.0.1:$port/" "$dir/e.json")
echo "$out" | grep -v '^CORES'
cores=$(echo "$out" | awk '/^CORES/ {print $2}')
n=$(build/tarno-cli sweep "$dir/e.json" --count)
# What the machine gives: one share of the tasks alone, then as many copies
# of it as the page had workers, all at once, as native processes.
share() {
  picks=$(awk -v c="$cores" -v n="$n" 'BEGIN { for (t = 0; t < n; t += c) printf " --task %d", t }')
  start=$(date +%s%N)
  i=0
  while [ $i -lt "$1" ]; do
    build/tarno-cli sweep "$dir/e.json" --out "$dir/ref-$i.jsonl" --jobs 1 $picks 2>/dev/null &
    i=$(( i + 1 ))
  done
  wait
  end=$(date +%s%N)
  rm -f "$dir"/ref-*.jsonl
  echo "$start $end" | awk '{printf "%.3f", ($2 - $1) / 1e9}'
}
least() { (share "$1"; echo; share "$1"; echo; share "$1") | sort -n | head -1; }
alone=$(least 1)
together=$(least "$cores")
speedup=$(echo "$out" | awk '/^CORES/ {print $4}')
awk -v a="$alone" -v t="$together" -v s="$speedup" -v c="$cores" 'BEGIN {
  e = a / t
  printf "native: one share alone %s s, %d copies at once %s s: the machine gives %.2f x cores\n", a, c, t, e
  printf "the page reaches %.2f of what the machine gives\n", s / c / e }'
