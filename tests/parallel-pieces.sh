#!/bin/sh
# An experiment in pieces through GNU parallel (one raw file per piece, as on
# several machines), summarized: the summary equals a one-process sweep's.
#   sh tests/parallel-pieces.sh TARNO_CLI EXPERIMENT.json
set -e
cli=$1; exp=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
n=$("$cli" sweep "$exp" --count)
p=7  # an uneven piece size, so the last piece is short
seq 0 $p $((n - 1)) | parallel --will-cite -j 4 \
  "$cli sweep $exp --jobs 1 --tasks {}-\$(( {} + $p - 1 < $n - 1 ? {} + $p - 1 : $n - 1 )) --out $dir/raw-{}.jsonl 2>/dev/null"
"$cli" summarize "$exp" "$dir"/raw-*.jsonl --summary "$dir/pieces.csv"
"$cli" sweep "$exp" --jobs 1 --out "$dir/whole.jsonl" --summary "$dir/whole.csv" 2>/dev/null
cmp "$dir/pieces.csv" "$dir/whole.csv"
cat "$dir"/raw-*.jsonl | sort > "$dir/a"
sort "$dir/whole.jsonl" > "$dir/b"
cmp "$dir/a" "$dir/b"
echo "$(ls "$dir"/raw-*.jsonl | wc -l) pieces, $n tasks: summaries equal"
