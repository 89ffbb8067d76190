#!/bin/sh
# The speed of a sweep: 240 short tasks on one worker and on every core, the
# same tasks run in one process (the simulation alone), and from these the
# speed-up and what each task costs beyond its simulation. Then a small study
# of 350 tasks of a few ms against the machine's ceiling. Then the peak
# memory of sweeps of 240 and 24,000 tasks: it must not grow with the count.
# Build first (sh scripts/build.sh).
#   sh bench/sweep.sh --machine EXPERIMENT COPIES   what the machine gives alone (below)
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
# What the machine itself gives to independent processes: one share of an
# experiment's tasks (every COPIES-th one) run alone, then the same share run
# by COPIES independent one-worker sweeps at once; the best of three each, in
# seconds. On a machine shared with others, or one that slows its clock under
# load, the second takes longer than the first, and no sweep can do better
# than that ratio. bench/web-sweep.sh asks for it too (--machine).
machine() {  # EXPERIMENT COPIES
  count=$($B/tarno-cli sweep "$1" --count)
  picks=$(awk -v c="$2" -v n="$count" 'BEGIN { for (t = 0; t < n; t += c) printf " --task %d", t }')
  share() {
    start=$(date +%s%N)
    i=0
    while [ $i -lt "$2" ]; do
      $B/tarno-cli sweep "$1" --out "$dir/ref-$i.jsonl" --jobs 1 $picks 2>/dev/null &
      i=$(( i + 1 ))
    done
    wait
    end=$(date +%s%N)
    rm -f "$dir"/ref-*.jsonl
    echo "$start $end" | awk '{printf "%.3f", ($2 - $1) / 1e9}'
  }
  least() { (share "$1" "$2"; echo; share "$1" "$2"; echo; share "$1" "$2") | sort -n | head -1; }
  echo "$(least "$1" 1) $(least "$1" "$2")"
}
if [ "$1" = "--machine" ]; then
  machine "$2" "$3"
  exit 0
fi
wall() { /usr/bin/time -f "%e %M" "$@" 2>&1 >/dev/null | tail -1; }
# Seconds by the nanosecond clock (time's %e counts in 10 ms).
seconds() { start=$(date +%s%N); "$@" > /dev/null 2>&1; end=$(date +%s%N); echo "$start $end" | awk '{printf "%.4f", ($2 - $1) / 1e9}'; }
experiment 1500000 20
n=$($B/tarno-cli sweep "$dir/e-20.json" --count)
best() {  # the best of three: the least disturbed by other load
  b=""
  for i in 1 2 3; do
    rm -f "$dir/r.jsonl"
    t=$(seconds $B/tarno-cli sweep "$dir/e-20.json" --out "$dir/r.jsonl" --jobs "$1")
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
# What the machine itself gives to independent processes.
set -- $(machine "$dir/e-20.json" "$cores")
alone=$1
together=$2
awk -v a="$alone" -v t="$together" -v s="$(echo "$t1 $tn" | awk '{print $1 / $2}')" -v c="$cores" 'BEGIN {
  e = a / t
  printf "  one share alone %s s, %d copies at once %s s: the machine gives %.2f x cores\n", a, c, t, e
  printf "  the sweep reaches %.2f of what the machine gives\n", s / c / e }'
# A small study: the automation's population (100 slotted sources without
# the alpha retry policy under ALOHA, as the automation sets them) at
# its 35 loads, 10 replications each: 350 tasks of a few ms, where what it
# costs to hand the tasks out and bring the lines back weighs most. Its
# ceiling is what the machine gives to as many independent processes as it
# has cores, each running its share (every cores-th task) with nothing
# shared: the shares all at once against the whole set in one process.
awk 'BEGIN { l = 0; printf "{\"scenario\": {\"default_protocol\": \"aloha\", \"sources\": [{\"type\": \"poisson\", \"count\": 100, \"slotted\": true}]},\n"
  printf " \"length\": 1500000, \"replications\": 10, \"vary\": [{\"key\": \"lambda\", \"values\": ["
  for (k = 1; k <= 35; k++) { l += l < 1 - 1e-9 ? 0.05 : 0.2; printf "%s%.10g", (k > 1 ? ", " : ""), l * 0.00016 }
  print "]}]}" }' > "$dir/small.json"
ns=$($B/tarno-cli sweep "$dir/small.json" --count)
timed() {  # seconds for the command, the best of five
  for i in 1 2 3 4 5; do
    rm -f "$dir"/s-*.jsonl
    start=$(date +%s%N); "$@"; end=$(date +%s%N)
    echo "$start $end" | awk '{printf "%.4f\n", ($2 - $1) / 1e9}'
  done | sort -n | head -1
}
i=0
while [ $i -lt "$cores" ]; do
  awk -v c="$cores" -v n="$ns" -v k=$i 'BEGIN { for (t = k; t < n; t += c) printf " --task %d", t }' > "$dir/picks-$i"
  i=$(( i + 1 ))
done
shares() {  # every share at once, each an independent one-worker sweep
  i=0
  while [ $i -lt "$cores" ]; do
    $B/tarno-cli sweep "$dir/small.json" --out "$dir/s-$i.jsonl" --jobs 1 $(cat "$dir/picks-$i") 2>/dev/null &
    i=$(( i + 1 ))
  done
  wait
}
s1=$(timed $B/tarno-cli sweep "$dir/small.json" --out "$dir/s-all.jsonl" --jobs 1 2>/dev/null)
sn=$(timed $B/tarno-cli sweep "$dir/small.json" --out "$dir/s-all.jsonl" --jobs "$cores" 2>/dev/null)
sp=$(timed shares)
echo "$ns tasks of the automation's population (35 loads x 10 replications):"
awk -v s1="$s1" -v sn="$sn" -v sp="$sp" -v n="$ns" -v c="$cores" 'BEGIN {
  printf "  sweep --jobs 1: %.3f s (%.2f ms a task); --jobs %d: %.3f s\n", s1, 1000 * s1 / n, c, sn
  printf "  speed-up: %.2f on %d cores\n", s1 / sn, c
  printf "  ceiling: %d independent processes, a share each, at once: %.3f s, %.2f x\n", c, sp, s1 / sp
  printf "  the sweep reaches %.2f of the ceiling\n", sp / sn }'
echo "peak memory (KB) of a sweep with --summary, --jobs 1:"
experiment 10000 20
rm -f "$dir/r.jsonl"
echo "  240 tasks:    $(wall $B/tarno-cli sweep "$dir/e-20.json" --out "$dir/r.jsonl" --jobs 1 --summary "$dir/s.csv" | cut -d' ' -f2)"
experiment 10000 2000
rm -f "$dir/r.jsonl"
echo "  24000 tasks:  $(wall $B/tarno-cli sweep "$dir/e-2000.json" --out "$dir/r.jsonl" --jobs 1 --summary "$dir/s.csv" | cut -d' ' -f2)"
echo "  summarize of the 24000: $(wall $B/tarno-cli summarize "$dir/e-2000.json" "$dir/r.jsonl" --summary "$dir/s2.csv" | cut -d' ' -f2)"
