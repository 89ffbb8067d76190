#!/bin/sh
# The WebAssembly build of tarno-cli (build-web/tarno-cli.js, under Node)
# against the native one (build/tarno-cli), byte for byte: exit status,
# standard output, standard error and every file written, for every file
# under examples/ run as a scenario with --trace and --stats, two runs of
# set lengths, the automation, and a sweep and summarize of each experiment.
#   sh web/tests/exactness.sh [NATIVE_CLI] [NODE_CLI]
set -e
cd "$(dirname "$0")/../.."
root=$(pwd)
native=$(readlink -f "${1:-build/tarno-cli}")
wasm="node $(readlink -f "${2:-build-web/tarno-cli.js}")"
[ -x "$native" ] || { echo "exactness: no native tarno-cli at $native (sh scripts/build.sh)"; exit 1; }
work=$(mktemp -d /tmp/tarno-exact.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
cases=0

# compare NAME OUTPUTS... -- ARGS...: runs ARGS with each build in a folder
# of its own (so that relative outputs land apart) and compares; with PIPED
# set, standard output is a pipe rather than a file.
compare() {
  name=$1
  shift
  outputs=""
  while [ "$1" != "--" ]; do
    outputs="$outputs $1"
    shift
  done
  shift
  cases=$((cases + 1))
  for side in native wasm; do
    dir="$work/$side/$cases"
    mkdir -p "$dir"
    if [ $side = native ]; then cli=$native; else cli=$wasm; fi
    set +e
    if [ -n "$PIPED" ]; then
      # Standard output a pipe, as in "tarno-cli run ... --trace /dev/stdout | ...".
      { (cd "$dir" && $cli "$@" 2> "$dir/.stderr"); echo $? > "$dir/.status"; } | cat > "$dir/.stdout"
    else
      (cd "$dir" && $cli "$@" > "$dir/.stdout" 2> "$dir/.stderr")
      echo $? > "$dir/.status"
    fi
    set -e
    # Wall-clock times are not outputs to compare: the automation's "Time
    # Taken", and a sweep's progress lines (running, elapsed, left, once a
    # second: a build that cannot fork runs its tasks one by one itself).
    for f in "$dir"/*.results.txt; do [ -f "$f" ] && sed -i '/Time Taken/d' "$f"; done
    sed -i '/^tasks [0-9]*\/[0-9]*  running [0-9]*  elapsed [0-9]*s  left [0-9?s]*$/d' "$dir/.stderr"
  done
  if diff -r "$work/native/$cases" "$work/wasm/$cases" > "$work/diff" 2>&1; then
    echo "same: $name"
  else
    echo "DIFFERENT: $name"
    head -20 "$work/diff"
    failures=$((failures + 1))
  fi
}

for f in $(cd "$root" && find examples -type f | sort); do
  compare "run $f" -- run "$root/$f" --trace t.csv --stats s.jsonl
done
compare "run all-protocols --until 20000 --until 7000" -- \
  run "$root/examples/all-protocols.json" --until 20000 --until 7000 --trace t.csv --stats s.jsonl
PIPED=1 compare "run all-protocols --trace /dev/stdout into a pipe" -- \
  run "$root/examples/all-protocols.json" --until 3000 --trace /dev/stdout --stats s.jsonl
PIPED=1 compare "sweep --out /dev/stdout into a pipe" -- \
  sweep "$root/examples/experiments/quick.json" --jobs 1 --tasks 0-3 --out /dev/stdout
compare "sweep --out /dev/null" -- sweep "$root/examples/experiments/quick.json" --jobs 1 --tasks 0-3 --out /dev/null
compare "automation" -- automation --results a.results.txt --data a.data.txt
compare "automation --use-builtin --trials 3" -- \
  automation --use-builtin --trials 3 --trial-duration 200000 --results b.results.txt --data b.data.txt
for e in $(cd "$root" && ls examples/experiments/*.json); do
  compare "sweep $e" -- sweep "$root/$e" --jobs 1 --out raw.jsonl --summary summary.csv
  # summarize reads the raw lines the native sweep wrote.
  cp "$work/native/$cases/raw.jsonl" "$work/raw-$cases.jsonl"
  compare "summarize $e" -- summarize "$root/$e" "$work/raw-$cases.jsonl" --summary summary.csv
done
compare "sweep --count" -- sweep "$root/examples/experiments/quick.json" --count
compare "a bad option" -- run "$root/examples/pure-aloha.json" --until 5 6

# Paths the kernel refuses, for every file either build opens: a name over
# 255 bytes (which must not be cut to another, existing file: the 255-byte
# scenario itself) and a loop of symbolic links. One case a line: its name,
# then its arguments.
in="$work/in"
mkdir -p "$in"
n255=$(printf '%0255d' 0)
long="${n255}x"
cp "$root/examples/pure-aloha.json" "$in/s.json"
cp "$root/examples/pure-aloha.json" "$in/$n255"
printf '{"scenario": "s.json", "length": 2000, "replications": 2}\n' > "$in/x.json"
ln -s loop2 "$in/loop1"
ln -s loop1 "$in/loop2"
while IFS='|' read -r name args; do
  eval "set -- $args"
  compare "$name" -- "$@"
done <<EOF
--trace over 255 bytes|run "$in/s.json" --until 100 --trace "$long.csv"
--trace whose first 255 bytes name the scenario|run "$in/$n255" --until 100 --trace "$in/$long"
--stats over 255 bytes|run "$in/s.json" --until 100 --stats "$long"
a folder over 255 bytes on the way|run "$in/s.json" --until 100 --trace "$long/t.csv"
a scenario over 255 bytes|run "$in/$long"
a name of 255 bytes is written|run "$in/s.json" --until 100 --trace "$n255"
--trace through a loop of links|run "$in/s.json" --until 100 --trace "$in/loop1"
a scenario through a loop of links|run "$in/loop1"
sweep --out over 255 bytes|sweep "$in/x.json" --jobs 1 --out "$long"
sweep --summary through a loop of links|sweep "$in/x.json" --jobs 1 --out raw.jsonl --summary "$in/loop1"
summarize a raw file over 255 bytes|summarize "$in/x.json" "$in/$long" --summary s.csv
automation --data over 255 bytes|automation --trials 1 --trial-duration 1000 --data "$long"
EOF

echo "exactness: $cases cases, $failures different"
[ "$failures" -eq 0 ]
