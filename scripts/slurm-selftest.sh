#!/bin/sh
# Not a test of the suite: sets up a one-node Slurm on this machine (munge,
# slurmctld, slurmd from Debian's slurm-wlm), submits the example array job
# of examples/cluster/slurm-sweep.sh, waits for its summary and compares it
# with a local sweep's. Needs root (or sudo) for apt-get and the daemons.
# Build first (sh scripts/build.sh). Stops the daemons it started.
#   sh scripts/slurm-selftest.sh [EXPERIMENT.json]
set -e
cd "$(dirname "$0")/.."
root=$(pwd)
cli=$root/build/tarno-cli
exp=$(cd "$(dirname "${1:-examples/experiments/quick.json}")" && pwd)/$(basename "${1:-examples/experiments/quick.json}")
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"

sh scripts/setup.sh slurm-wlm munge

work=$(mktemp -d /tmp/tarno-slurm.XXXXXX)
chmod 755 "$work"
host=$(hostname -s)
cpus=$(nproc)
mkdir -p "$work/state" "$work/spool" "$work/out"
cat > "$work/slurm.conf" <<CONF
ClusterName=tarno-selftest
SlurmctldHost=$host
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
MpiDefault=none
SchedulerType=sched/backfill
NodeName=$host CPUs=$cpus State=UNKNOWN
PartitionName=selftest Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF
export SLURM_CONF=$work/slurm.conf

# munge: a key of its own unless the machine has one.
[ -f /etc/munge/munge.key ] || $SUDO mungekey --create
$SUDO mkdir -p /run/munge
$SUDO chown munge:munge /run/munge 2>/dev/null || true
started_munge=""
if ! pgrep -x munged > /dev/null; then
  if [ -n "$SUDO" ]; then sudo -u munge /usr/sbin/munged; else /usr/sbin/munged --force; fi
  started_munge=$(cat /run/munge/munged.pid 2>/dev/null || true)
fi
stop() {
  [ -n "$started_munge" ] && $SUDO kill "$started_munge" 2>/dev/null || true
  [ -f "$work/slurmd.pid" ] && $SUDO kill "$(cat "$work/slurmd.pid")" 2>/dev/null || true
  [ -f "$work/slurmctld.pid" ] && $SUDO kill "$(cat "$work/slurmctld.pid")" 2>/dev/null || true
}
trap stop EXIT
$SUDO env SLURM_CONF="$SLURM_CONF" /usr/sbin/slurmctld -c -f "$SLURM_CONF"
$SUDO env SLURM_CONF="$SLURM_CONF" /usr/sbin/slurmd -c -f "$SLURM_CONF"
for i in $(seq 60); do
  sinfo -h -o %T 2>/dev/null | grep -q idle && break
  sleep 1
done
sinfo

echo "== submitting $exp"
ids=$(TARNO_CLI=$cli sh examples/cluster/slurm-sweep.sh "$exp" "$work/out" 4)
echo "$ids"
summary_job=${ids##* }
for i in $(seq 600); do
  state=$(sacct -n -X -j "$summary_job" -o State 2>/dev/null | head -1 | tr -d ' ')
  [ -z "$state" ] && state=$(scontrol show job "$summary_job" 2>/dev/null | sed -n 's/.*JobState=\([A-Z]*\).*/\1/p')
  case "$state" in COMPLETED|FAILED|CANCELLED*|TIMEOUT|NODE_FAIL) break ;; esac
  sleep 1
done
echo "summary job: $state"
ls "$work/out"
"$cli" sweep "$exp" --out "$work/local.jsonl" --summary "$work/local.csv" 2>/dev/null
if cmp "$work/out/summary.csv" "$work/local.csv"; then
  echo "Slurm summary equals the local sweep's ($(($(wc -l < "$work/local.csv") - 1)) points)"
else
  echo "Slurm summary differs from the local sweep's (see $work)"
  exit 1
fi
