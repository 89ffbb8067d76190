#!/bin/sh
# An experiment in the page: its speed-up with one worker per core against
# one worker, beside what this machine gives to as many independent native
# processes (the measure of bench/sweep.sh), and the page's answer while
# every worker is busy.
# Build first: sh scripts/build.sh && sh scripts/web.sh --build
set -e
cd "$(dirname "$0")/.."
bench=bench/web-sweep.sh
. bench/web-serve.sh
# bench/sweep.sh's experiment with tasks ten times as long (15,000,000 ms, 20
# slotted sources): long enough that starting the workers counts little.
cat > "$work/e.json" <<'JSON'
{"scenario": {"default_protocol": "aloha",
  "sources": [{"type": "poisson", "count": 20, "lambda": 0.0004, "slotted": true, "alpha": true}]},
 "length": 15000000, "replications": 20,
 "vary": [{"key": "default_protocol", "values": ["aloha", "fhop", "vcfhop"]},
          {"key": "lambda_scale", "values": [1, 2, 4, 8]}]}
JSON
out=$(node bench/web-sweep.mjs "http://127.0.0.1:$port/" "$work/e.json")
echo "$out" | grep -v '^CORES'
cores=$(echo "$out" | awk '/^CORES/ {print $2}')
# What the machine gives to as many independent native processes.
set -- $(sh bench/sweep.sh --machine "$work/e.json" "$cores")
alone=$1
together=$2
speedup=$(echo "$out" | awk '/^CORES/ {print $4}')
awk -v a="$alone" -v t="$together" -v s="$speedup" -v c="$cores" 'BEGIN {
  e = a / t
  printf "native: one share alone %s s, %d copies at once %s s: the machine gives %.2f x cores\n", a, c, t, e
  printf "the page reaches %.2f of what the machine gives\n", s / c / e }'
