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

echo "exactness: $cases cases, $failures different"
[ "$failures" -eq 0 ]
