#!/bin/sh
# The speed of a sweep: 240 short tasks on one worker and on every core, the
# same tasks run in one process (the simulation alone), and from these the
# speed-up and what each task costs beyond its simulation. Then the peak
# memory of sweeps of 240 and 24,000 tasks: it must not grow with the count.
# Build first (sh scripts/build.sh).
set -e
cd "$(dirname "$0")/.."
B=build
cores=$(nproc)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
experiment() {  # LENGTH REPLICATIONS
  cat > "$dir/e-$2.json" <<JSON
{"scenario": {"default_protocol": "aloha",
  "sources": [{"type": "poisson", "count": 20, "lambda": 0.0004, "slotted": true, "alpha": true}]},
 "length": $1, "replications": $2,
 "vary": [{"key": "default_protocol", "values": ["aloha", "fhop", "vcfhop"]},
          {"key": "lambda_scale", "values": [1, 2, 4, 8]}]}
JSON
}
wall() { /usr/bin/time -f "%e %M" "$@" 2>&1 >/dev/null | tail -1; }
experiment 1500000 20
n=$($B/tarno-cli sweep "$dir/e-20.json" --count)
best() {  # the best of three: the least disturbed by other load
  b=""
  for i in 1 2 3; do
    rm -f "$dir/r.jsonl"
    t=$(wall $B/tarno-cli sweep "$dir/e-20.json" --out "$dir/r.jsonl" --jobs "$1" | cut -d' ' -f1)
    b=$(echo "$b $t" | awk '{m=$1; for(i=2;i<=NF;i++) if($i<m) m=$i; print m}')
  done
  echo "$b"
}
t1=$(best 1)
tn=$(best "$cores")
line=$($B/bench/tarno-sweep-inprocess "$dir/e-20.json")
tp=$(echo "$line" | sed 's/.*: \([0-9.]*\) s.*/\1/')
echo "$n tasks of 1,500,000 ms, 20 slotted sources"
echo "  in one process (simulation alone): $line"
echo "  sweep --jobs 1:        $t1 s"
echo "  sweep --jobs $cores:       $tn s"
awk -v t1="$t1" -v tn="$tn" -v tp="$tp" -v n="$n" -v c="$cores" 'BEGIN {
  s = t1 / tn
  printf "  speed-up: %.2f on %d cores (%.2f x cores; target >= 0.85)\n", s, c, s / c
  printf "  overhead beyond the simulation: %.3f ms a task (target < 2 ms)\n", 1000 * (t1 - tp) / n }'
# What the machine itself gives: the same tasks split into one independent
# single-worker sweep per core, all started at once. On a shared or
# frequency-scaled machine this is below 1 x cores, and the sweep cannot beat it.
ref() {
  start=$(date +%s%N)
  i=0
  while [ $i -lt "$cores" ]; do
    # Every cores-th task, so that each share has as much work as the others.
    picks=$(awk -v i="$i" -v c="$cores" -v n="$n" 'BEGIN { for (t = i; t < n; t += c) printf " --task %d", t }')
    $B/tarno-cli sweep "$dir/e-20.json" --out "$dir/ref-$i.jsonl" --jobs 1 $picks 2>/dev/null &
    i=$(( i + 1 ))
  done
  wait
  end=$(date +%s%N)
  rm -f "$dir"/ref-*.jsonl
  echo "$start $end" | awk '{printf "%.3f", ($2 - $1) / 1e9}'
}
tr=$( (ref; echo; ref; echo; ref) | sort -n | head -1)
awk -v t1="$t1" -v tn="$tn" -v tr="$tr" -v c="$cores" 'BEGIN {
  printf "  %d independent one-worker sweeps side by side: %s s (the machine gives %.2f x cores;\n", c, tr, t1 / tr / c
  printf "  the sweep reaches %.2f of that)\n", tr / tn }'
echo "peak memory (KB) of a sweep with --summary, --jobs 1:"
experiment 10000 20
rm -f "$dir/r.jsonl"
echo "  240 tasks:    $(wall $B/tarno-cli sweep "$dir/e-20.json" --out "$dir/r.jsonl" --jobs 1 --summary "$dir/s.csv" | cut -d' ' -f2)"
experiment 10000 2000
rm -f "$dir/r.jsonl"
echo "  24000 tasks:  $(wall $B/tarno-cli sweep "$dir/e-2000.json" --out "$dir/r.jsonl" --jobs 1 --summary "$dir/s.csv" | cut -d' ' -f2)"
echo "  summarize of the 24000: $(wall $B/tarno-cli summarize "$dir/e-2000.json" "$dir/r.jsonl" --summary "$dir/s2.csv" | cut -d' ' -f2)"
