#!/bin/sh
# A sweep stopped by a signal, in the native build and the Node build alike:
# the same status and messages, and what is kept is whole lines that
# --resume completes into the same raw file as an uninterrupted sweep.
#   sh web/tests/signals.sh [NATIVE_CLI] [NODE_CLI]
set -e
cd "$(dirname "$0")/../.."
root=$(pwd)
native=$(readlink -f "${1:-build/tarno-cli}")
wasm="node $(readlink -f "${2:-build-web/tarno-cli.js}")"
work=$(mktemp -d /tmp/tarno-signals.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0

# Tasks long enough that a signal comes while one is under way.
cp "$root/examples/pure-aloha.json" "$work/s.json"
printf '{"scenario": "s.json", "length": 200000000, "replications": 6}\n' > "$work/x.json"
"$native" sweep "$work/x.json" --jobs 1 --out "$work/whole.jsonl" 2> /dev/null

# until FILE TEXT: waits, up to a minute, for TEXT in FILE.
until_in() {
  i=0
  while ! grep -q "$2" "$1" 2> /dev/null; do
    i=$((i + 1))
    [ $i -lt 1200 ] || return 1
    sleep 0.05
  done
}

# One case a line: its name, then the signals sent, the first once a line is
# kept, each further one once the line answering an interrupt is out.
while IFS='|' read -r name signals; do
  for side in native wasm; do
    dir="$work/$side-$(echo "$name" | tr -c 'a-z\n' '-')"
    mkdir -p "$dir"
    if [ $side = native ]; then cli=$native; else cli=$wasm; fi
    $cli sweep "$work/x.json" --jobs 1 --out "$dir/raw.jsonl" 2> "$dir/err" &
    pid=$!
    first=1
    for s in $signals; do
      if [ $first = 1 ]; then until_in "$dir/raw.jsonl" '"task"' || true; else until_in "$dir/err" 'stopping:' || true; fi
      first=0
      kill -s "$s" $pid 2> /dev/null || true
    done
    set +e
    wait $pid
    echo $? > "$dir/status"
    set -e
    grep -v '^tasks ' "$dir/err" > "$dir/messages" || true
    $cli sweep "$work/x.json" --jobs 1 --out "$dir/raw.jsonl" --resume 2> /dev/null || echo "resume failed" >> "$dir/messages"
  done
  n="$work/native-$(echo "$name" | tr -c 'a-z\n' '-')"
  w="$work/wasm-$(echo "$name" | tr -c 'a-z\n' '-')"
  if cmp -s "$n/status" "$w/status" && cmp -s "$n/messages" "$w/messages" && [ "$(cat "$n/status")" = 1 ] &&
    cmp -s "$n/raw.jsonl" "$work/whole.jsonl" && cmp -s "$w/raw.jsonl" "$work/whole.jsonl"; then
    echo "same: $name"
  else
    echo "DIFFERENT: $name"
    for f in status messages; do diff "$n/$f" "$w/$f" || true; done
    cmp "$w/raw.jsonl" "$work/whole.jsonl" || true
    failures=$((failures + 1))
  fi
done <<EOF
an interrupt lets the task under way finish|INT
a second interrupt stops at once|INT INT
a termination stops at once|TERM
a hang-up stops at once|HUP
EOF

echo "signals: $failures different"
[ "$failures" -eq 0 ]
