#!/bin/sh
# The native tarno-cli (build/tarno-cli) against tarno-cli for Node
# (build-web/tarno-cli.js) on generated cases, byte for byte: exit status,
# standard output and error, trace, stats, raw file and summary. First one
# experiment per axis key (sweep), then N cases drawn from seeds SEED to
# SEED+N-1 (run with --trace --stats, and sweep of an experiment over it).
# A case that differs is named by its seed: "differential.sh 1 SEED" runs it
# again, and "build/tests/tarno-cases case SEED DIR" writes its files.
#   sh scripts/differential.sh [N [SEED]]    (N 200, SEED from the clock)
set -e
cd "$(dirname "$0")/.."
root=$(pwd)
if [ "$1" = "--one" ]; then
  # One case, in $work: "--one axis NAME" or "--one case SEED".
  kind=$2
  name=$3
  dir="$work/$kind-$name"
  mkdir -p "$dir/in"
  if [ "$kind" = case ]; then
    if ! "$cases" case "$name" "$dir/in" 2> "$dir/generator"; then
      { echo "NOT GENERATED: case seed $name"; cat "$dir/generator"; } | tee "$work/failed-$kind-$name"
      exit 1
    fi
  else
    cp "$work/axes/scenario.json" "$work/axes/$name.json" "$dir/in/"
  fi
  for side in native node; do
    mkdir -p "$dir/$side"
    if [ $side = native ]; then cli=$native; else cli="node $nodecli"; fi
    cd "$dir/$side"
    set +e
    if [ "$kind" = case ]; then
      # shellcheck disable=SC2046
      $cli run ../in/scenario.json $(cat ../in/until) --trace trace.csv --stats stats.jsonl > run.stdout 2> run.stderr
      echo $? > run.status
      x=../in/experiment.json
    else
      x=../in/$name.json
    fi
    $cli sweep $x --jobs 1 --out raw.jsonl --summary summary.csv > sweep.stdout 2> sweep.stderr
    echo $? > sweep.status
    set -e
    # A sweep's progress lines carry wall-clock times.
    sed -i '/^tasks [0-9]*\/[0-9]*  running [0-9]*  elapsed [0-9]*s  left [0-9?s]*$/d' sweep.stderr
    cd "$root"
  done
  if ! diff -r "$dir/native" "$dir/node" > "$dir/diff" 2>&1; then
    if [ "$kind" = case ]; then what="case seed $name (sh scripts/differential.sh 1 $name)"; else what="axis $name"; fi
    { echo "DIFFERENT: $what"; head -n 12 "$dir/diff"; } > "$work/failed-$kind-$name"
    cat "$work/failed-$kind-$name"
    exit 1
  fi
  rm -rf "$dir"
  exit 0
fi

N=${1:-200}
SEED=${2:-$(date +%s)}
JOBS=${TARNO_JOBS:-$(nproc 2>/dev/null || echo 2)}
native=$(readlink -f build/tarno-cli)
nodecli=$(readlink -f build-web/tarno-cli.js)
cases=$(readlink -f build/tests/tarno-cases)
for f in "$native" "$cases"; do [ -x "$f" ] || { echo "differential: no $f (sh scripts/build.sh)"; exit 1; }; done
[ -f "$nodecli" ] || { echo "differential: no $nodecli (sh scripts/web.sh --build)"; exit 1; }
work=$(mktemp -d /tmp/tarno-differential.XXXXXX)
trap 'rm -rf "$work"' EXIT
export work native nodecli cases

mkdir -p "$work/axes"
"$cases" axes "$work/axes" > "$work/axis-names"
axes=$(wc -l < "$work/axis-names")
started=$(date +%s)
{
  sed 's/^/axis /' "$work/axis-names"
  i=0
  while [ "$i" -lt "$N" ]; do
    echo "case $((SEED + i))"
    i=$((i + 1))
  done
} | xargs -P "$JOBS" -L 1 sh scripts/differential.sh --one || true
failures=$(find "$work" -maxdepth 1 -name 'failed-*' | wc -l)
echo "differential: $axes axis keys and $N cases from seed $SEED in $(( $(date +%s) - started ))s, $failures different"
[ "$failures" -eq 0 ]
