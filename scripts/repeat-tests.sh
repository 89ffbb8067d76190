#!/bin/sh
# Runs the whole test command (scripts/test.sh) again and again, each time in
# a fresh clone of a commit, optionally under extra processor load, and
# reports the failures of each test against the number of times it ran.
#
#   sh scripts/repeat-tests.sh [options] [REPOSITORY [COMMIT]]
#
#   -n RUNS     full runs of the test command, each in a fresh clone (3)
#   -j CLONES   clones run at the same time (1)
#   -b BURNERS  busy loops kept running the whole time, as extra load (0)
#   -w TIMES    after each full run, run the window tests TIMES more in that
#               clone, in both builds (0)
#   -c CPUS     keep the tests, the builds and the burners on these
#               processors, as taskset -c takes them (e.g. 0,1 for a 2-core
#               machine)
#   -o FOLDER   where the clones and logs go (a new temporary folder)
#   -k          keep the clones (only the logs are kept otherwise)
#
# REPOSITORY is this one unless named; COMMIT is a commit or branch of it,
# HEAD unless named. The exit status is 0 only if every run passed.
set -e

usage() {
  awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0" >&2
  exit 2
}

# One run, in its own clone: called back by xargs (see below).
if [ "$1" = "--one" ]; then
  i=$2 out=$3 commit=$4 repo=$5 windows=$6 cpus=$7 keep=$8
  clone="$out/clone-$i"
  log="$out/run-$i.log"
  pin=""
  [ -n "$cpus" ] && pin="taskset -c $cpus"
  start=$(date +%s)
  {
    git clone -q "$repo" "$clone" && git -C "$clone" checkout -q --detach "$commit" &&
      echo "== run $i: $(git -C "$clone" log -1 --format='%h %s')"
  } >"$log" 2>&1 || { echo "RUN $i clone-failed 0" >"$out/run-$i.result"; exit 0; }
  status=passed
  (cd "$clone" && $pin sh scripts/test.sh) >>"$log" 2>&1 || status=failed
  echo "== full run $i: $status, $(($(date +%s) - start)) s" >>"$log"
  k=0
  while [ "$k" -lt "$windows" ] && [ -f "$clone/build-asan/CTestTestfile.cmake" ]; do
    k=$((k + 1))
    {
      echo "== window tests $k"
      cd "$clone"
      export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
      $pin ctest --test-dir build -L window --output-on-failure -j "$($pin nproc)" || true
      ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        $pin ctest --test-dir build-asan -L window --output-on-failure -j "$($pin nproc)" || true
    } >"$log.windows-$k" 2>&1
    cat "$log.windows-$k" >>"$log"
    rm -f "$log.windows-$k"
  done
  echo "RUN $i $status $(($(date +%s) - start))" >"$out/run-$i.result"
  [ "$keep" = 1 ] || rm -rf "$clone"
  exit 0
fi

runs=3
clones=1
burners=0
windows=0
cpus=""
out=""
keep=0
while getopts "n:j:b:w:c:o:kh" opt; do
  case $opt in
  n) runs=$OPTARG ;;
  j) clones=$OPTARG ;;
  b) burners=$OPTARG ;;
  w) windows=$OPTARG ;;
  c) cpus=$OPTARG ;;
  o) out=$OPTARG ;;
  k) keep=1 ;;
  *) usage ;;
  esac
done
shift $((OPTIND - 1))
for v in "$runs" "$clones" "$burners" "$windows"; do
  case $v in '' | *[!0-9]*) echo "repeat-tests: counts must be whole numbers, not '$v'" >&2; exit 2 ;; esac
done
[ "$clones" -ge 1 ] || { echo "repeat-tests: -j must be 1 or more" >&2; exit 2; }
repo=$(cd "${1:-$(dirname "$0")/..}" 2>/dev/null && git rev-parse --show-toplevel 2>/dev/null) || {
  echo "repeat-tests: ${1:-.} is not a git repository" >&2
  exit 2
}
commit=$(git -C "$repo" rev-parse --verify --quiet "${2:-HEAD}^{commit}") || {
  echo "repeat-tests: no commit '${2:-HEAD}' in $repo" >&2
  exit 2
}
if [ -n "$cpus" ] && ! taskset -c "$cpus" true 2>/dev/null; then
  echo "repeat-tests: taskset cannot use processors '$cpus'" >&2
  exit 2
fi
[ -n "$out" ] || out=$(mktemp -d "${TMPDIR:-/tmp}/repeat-tests.XXXXXX")
mkdir -p "$out"
out=$(cd "$out" && pwd)

# The burners are this script's own children: they are ended by their ids.
pids=""
stop_burners() {
  for p in $pids; do kill "$p" 2>/dev/null || true; done
  pids=""
}
trap stop_burners EXIT
trap 'exit 130' INT TERM
b=0
while [ "$b" -lt "$burners" ]; do
  if [ -n "$cpus" ]; then
    taskset -c "$cpus" sh -c 'while :; do :; done' &
  else
    sh -c 'while :; do :; done' &
  fi
  pids="$pids $!"
  b=$((b + 1))
done

echo "repeat-tests: $runs full runs of $(git -C "$repo" log -1 --format='%h' "$commit"), $clones at a time," \
  "$burners burners, window tests $windows more times per run${cpus:+, on processors $cpus}; logs in $out"
started=$(date +%s)
self=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
seq 1 "$runs" | xargs -P "$clones" -I{} sh "$self" --one {} "$out" "$commit" "$repo" "$windows" "$cpus" "$keep"
stop_burners
elapsed=$(($(date +%s) - started))

# Each ctest run in the logs: "Test project <folder>" opens it, the line of
# "tests passed" closes it, and the list under "The following tests FAILED"
# names what failed. The suite is the build folder's name; a ctest run that
# never closed (a crash of ctest, a killed run) counts as incomplete.
for f in "$out"/run-*.log; do
  [ -f "$f" ] || continue
  awk -v run="$(basename "$f" .log)" '
    /^== window tests / { phase = "window" }
    /^== run / { phase = "full" }
    /^Test project / { n = split($3, p, "/"); suite = p[n] "/" phase; open = 1; failing = 0; next }
    / tests passed, / && open { print "SUITE", suite, run; open = 0; next }
    /^The following tests FAILED:/ { failing = 1; next }
    failing && /^[ \t]+[0-9]+ - / {
      line = $0; sub(/^[ \t]+[0-9]+ - /, "", line)
      status = line; sub(/.* \(/, "", status); sub(/\)$/, "", status)
      sub(/ \([^)]*\)$/, "", line)
      print "FAIL", suite, run, line, "(" status ")"
      next
    }
    failing { failing = 0 }
    END { if (open) print "INCOMPLETE", suite, run }
  ' "$f"
done >"$out/tally.txt"

echo
awk '{ n++; s += $4; if ($4 > m) m = $4; if ($3 != "passed") bad++ }
  END { printf "== %d full runs, %d failed; %d s each on average, %d s the longest\n", n, bad, n ? s / n : 0, m }' \
  "$out"/run-*.result
echo "   all in $elapsed s; ctest runs per suite (build folder / full or window-only run):"
awk '$1 == "SUITE" { n[$2]++ } END { for (s in n) printf "     %-18s %d\n", s, n[s] }' "$out/tally.txt" | sort
if grep -q "^INCOMPLETE" "$out/tally.txt"; then
  echo "   ctest runs that never finished (see their logs):"
  grep "^INCOMPLETE" "$out/tally.txt" | sed 's/^INCOMPLETE /     /'
fi
if grep -q "^FAIL" "$out/tally.txt"; then
  echo "== failures per test (failures / ctest runs of that suite):"
  awk '
    $1 == "SUITE" { runs[$2]++ }
    $1 == "FAIL" { key = $2 " " $4; fails[key]++; suite[key] = $2 }
    END { for (k in fails) printf "   %4d / %-4d %s\n", fails[k], runs[suite[k]], k }
  ' "$out/tally.txt" | sort -k4
  echo "   each failure: suite, log, test, how it ended"
  grep "^FAIL" "$out/tally.txt" | sed 's/^FAIL /     /'
else
  echo "== no test failed"
fi
awk '$3 != "passed" { bad = 1 } END { exit bad }' "$out"/run-*.result && ! grep -q "^FAIL\|^INCOMPLETE" "$out/tally.txt"
