#!/usr/bin/env bash
# A one-node Slurm cluster on this machine, for the tests of the grid
# module's Slurm provider: munge with a key of its own, slurmctld and slurmd,
# all run as root from one directory that holds their configuration, state,
# logs and process IDs.
#
#   tools/slurm-cluster.sh start              starts the three daemons, waits until the node is idle
#   tools/slurm-cluster.sh stop               stops the daemons this script started
#   tools/slurm-cluster.sh status             says which daemons run; 0 when all three do
#   tools/slurm-cluster.sh stop-controller    stops slurmctld alone (its jobs are kept)
#   tools/slurm-cluster.sh start-controller   starts it again on the state it left
#   tools/slurm-cluster.sh env                prints the SLURM_CONF line for a shell
#
# The directory is ZELJIXO_SLURM_DIR, else /tmp/zeljixo-slurm. Slurm's ports
# (6817, 6818) are fixed, so one such cluster runs on a machine at a time:
# start refuses when one runs already, this one or another. stop ends only the
# processes whose IDs this script recorded, after checking that each still
# runs the daemon it started.
set -euo pipefail

dir=${ZELJIXO_SLURM_DIR:-/tmp/zeljixo-slurm}
conf=$dir/slurm.conf
node=$(hostname -s)
daemons=(munged slurmctld slurmd)

die() { echo "slurm-cluster: $*" >&2; exit 1; }

pid_file() { echo "$dir/$1.pid"; }

# The recorded process of a daemon, when it still runs that daemon.
live_pid() {
  local file pid exe
  file=$(pid_file "$1")
  [ -f "$file" ] || return 1
  pid=$(tr -dc '0-9' <"$file")
  [ -n "$pid" ] || return 1
  exe=$(readlink "/proc/$pid/exe" 2>/dev/null) || return 1
  # Debian installs the daemons as slurmctld-wlm and slurmd-wlm.
  case $(basename "$exe") in "$1" | "$1"-*) return 0 ;; *) return 1 ;; esac
}

port_in_use() { ss -Htln "sport = :$1" 2>/dev/null | grep -q .; }

write_config() {
  local cpus memory
  cpus=$(nproc)
  # Memory is no consumable resource here (CR_Core); a job's --mem must only
  # fit the node.
  memory=$(awk '/^MemTotal:/ { print int($2 / 1024 * 0.9) }' /proc/meminfo)
  cat >"$conf" <<CONF
ClusterName=zeljixo
SlurmctldHost=$node
SlurmUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$dir/munge/munge.socket.2
StateSaveLocation=$dir/ctld-state
SlurmdSpoolDir=$dir/slurmd-spool
SlurmctldPidFile=$(pid_file slurmctld)
SlurmdPidFile=$(pid_file slurmd)
SlurmctldLogFile=$dir/slurmctld.log
SlurmdLogFile=$dir/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
AccountingStorageType=accounting_storage/none
JobAcctGatherType=jobacct_gather/none
JobCompType=jobcomp/none
MpiDefault=none
SchedulerParameters=batch_sched_delay=0,bf_interval=2
ReturnToService=2
# A controller that is gone is reported after seconds, not after the default's
# ten; a node that stops answering is down after SlurmdTimeout.
MessageTimeout=3
SlurmdTimeout=10
KillWait=10
MinJobAge=300
NodeName=$node CPUs=$cpus RealMemory=$memory State=UNKNOWN
PartitionName=batch Nodes=$node Default=YES MaxTime=INFINITE State=UP
PartitionName=long Nodes=$node MaxTime=INFINITE State=UP
CONF
}

start_munge() {
  mkdir -p "$dir/munge"
  chmod 711 "$dir/munge"
  dd if=/dev/urandom of="$dir/munge/munge.key" bs=1024 count=1 status=none
  chmod 400 "$dir/munge/munge.key"
  munged --socket="$dir/munge/munge.socket.2" --key-file="$dir/munge/munge.key" \
    --pid-file="$(pid_file munged)" --log-file="$dir/munged.log" --seed-file="$dir/munge/munged.seed" --force
}

start_controller() {
  SLURM_CONF=$conf slurmctld
  wait_for "the controller to answer" 'SLURM_CONF=$conf scontrol ping 2>/dev/null | grep -q UP'
}

# Waits up to 30 s for a shell condition.
wait_for() {
  local what=$1 condition=$2
  for _ in $(seq 300); do
    if eval "$condition"; then return 0; fi
    sleep 0.1
  done
  die "timed out waiting for $what (logs in $dir)"
}

start() {
  for daemon in "${daemons[@]}"; do
    live_pid "$daemon" && die "$daemon runs already from $dir: one cluster at a time"
  done
  for port in 6817 6818; do
    port_in_use "$port" && die "port $port is in use: another Slurm runs on this machine"
  done
  # A fresh directory each time: state left from an earlier cluster would
  # bring its jobs back and can keep the node allocated. Only a directory
  # that this script made is removed.
  if [ -e "$dir" ] && ! grep -qsx 'ClusterName=zeljixo' "$conf"; then
    die "$dir exists and is not a cluster directory of this script; name another with ZELJIXO_SLURM_DIR"
  fi
  rm -rf "$dir"
  mkdir -p "$dir" "$dir/ctld-state" "$dir/slurmd-spool"
  chmod 755 "$dir"
  write_config
  start_munge
  start_controller
  SLURM_CONF=$conf slurmd
  wait_for "the node to be idle" \
    'SLURM_CONF=$conf sinfo -h -n "$node" -o %t 2>/dev/null | grep -qx idle'
  echo "slurm-cluster: running, SLURM_CONF=$conf"
}

stop_daemon() {
  local daemon=$1 pid
  live_pid "$daemon" || return 0
  pid=$(tr -dc '0-9' <"$(pid_file "$daemon")")
  kill -TERM "$pid"
  for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
}

stop() {
  for daemon in slurmd slurmctld munged; do stop_daemon "$daemon"; done
  echo "slurm-cluster: stopped"
}

status() {
  local all=0
  for daemon in "${daemons[@]}"; do
    if live_pid "$daemon"; then echo "$daemon: running"; else echo "$daemon: stopped"; all=1; fi
  done
  return "$all"
}

case ${1:-} in
  start) start ;;
  stop) stop ;;
  status) status ;;
  stop-controller) stop_daemon slurmctld ;;
  start-controller)
    live_pid slurmctld && die "slurmctld runs already"
    live_pid munged || die "the cluster is not running"
    start_controller ;;
  env) echo "SLURM_CONF=$conf" ;;
  *) die "usage: $0 start|stop|status|stop-controller|start-controller|env" ;;
esac
