#!/bin/sh
# Soak: each protocol with 100 sources (TDMA serves at most 10) for a long
# simulated time, through tarno-cli; prints wall time and peak memory, which
# must stay flat however long the run (the event history is trimmed).
# Usage: bench/soak.sh [MS]   (default 1000000000)
cd "$(dirname "$0")/.."
MS=${1:-1000000000}
dir=$(mktemp -d)
for p in tdma fdma aloha fhop vcfhop; do
  n=100; [ $p = tdma ] && n=10
  type=poisson; extra=""
  [ $p = vcfhop ] && type=reserve_poisson && extra=', "reserve_prob": 0.05'
  cat > "$dir/$p.json" <<JSON
{"default_protocol": "$p", "sources": [{"type": "$type", "count": $n, "lambda": 0.0001, "slotted": true, "alpha": true$extra}]}
JSON
  printf "%-7s %3d sources, %s ms: " $p $n $MS
  /usr/bin/time -f "wall %e s, peak memory %M KB" ./build/tarno-cli run "$dir/$p.json" --until "$MS" \
    --stats "$dir/$p.jsonl" 2>&1 | tail -1
done
rm -rf "$dir"
