#!/bin/sh
# Spreads an experiment over a Slurm cluster: one array job whose elements each
# run their share of the tasks into a raw file of their own, then a job that
# starts when every element has succeeded and summarizes them all.
#
#   sh examples/cluster/slurm-sweep.sh EXPERIMENT.json OUTDIR [ELEMENTS]
#
# OUTDIR must be on a file system the nodes share. ELEMENTS (default 4) is the
# size of the array. Give sbatch its site options (partition, account, time)
# through its SBATCH_* variables, e.g. SBATCH_PARTITION=short. TARNO_CLI names
# the program (default: build/tarno-cli beside this script's repository, else
# tarno-cli on the PATH).
# Prints the two job ids; the summary is OUTDIR/summary.csv.
set -e

here=$(cd "$(dirname "$0")" && pwd)
TARNO_CLI=${TARNO_CLI:-$here/../../build/tarno-cli}
# The copy installed with the documentation finds the installed program.
[ -x "$TARNO_CLI" ] || TARNO_CLI=$(command -v tarno-cli || echo "$TARNO_CLI")

case "$1" in
element)
  # One element of the array: tasks [first, last] of its even share.
  exp=$2; out=$3
  total=$("$TARNO_CLI" sweep "$exp" --count)
  count=${SLURM_ARRAY_TASK_COUNT:?not inside an array job}
  index=$((SLURM_ARRAY_TASK_ID - ${SLURM_ARRAY_TASK_MIN:-0}))
  per=$(( (total + count - 1) / count ))
  first=$((index * per))
  last=$((first + per - 1))
  [ "$last" -ge "$total" ] && last=$((total - 1))
  if [ "$first" -gt "$last" ]; then
    exit 0  # more elements than tasks: nothing left for this one
  fi
  # --resume: a requeued element continues where it was cut off.
  exec "$TARNO_CLI" sweep "$exp" --tasks "$first-$last" --jobs "${SLURM_CPUS_PER_TASK:-1}" \
    --resume --out "$out/raw-$index.jsonl"
  ;;
summarize)
  exp=$2; out=$3
  exec "$TARNO_CLI" summarize "$exp" "$out"/raw-*.jsonl --summary "$out/summary.csv"
  ;;
esac

exp=${1:?usage: slurm-sweep.sh EXPERIMENT.json OUTDIR [ELEMENTS]}
out=${2:?usage: slurm-sweep.sh EXPERIMENT.json OUTDIR [ELEMENTS]}
elements=${3:-4}
exp=$(cd "$(dirname "$exp")" && pwd)/$(basename "$exp")
mkdir -p "$out"
out=$(cd "$out" && pwd)
"$TARNO_CLI" sweep "$exp" --count > /dev/null  # a bad experiment stops here, before anything is queued
export TARNO_CLI
array=$(sbatch --parsable --job-name=tarno-sweep --array=0-$((elements - 1)) \
  --output="$out/slurm-%A_%a.log" "$here/slurm-sweep.sh" element "$exp" "$out")
array=${array%%;*}
summary=$(sbatch --parsable --job-name=tarno-summary --dependency=afterok:"$array" \
  --output="$out/slurm-summary-%j.log" "$here/slurm-sweep.sh" summarize "$exp" "$out")
echo "array job $array, summary job ${summary%%;*}"
