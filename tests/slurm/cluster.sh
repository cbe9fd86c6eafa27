#!/usr/bin/env bash
# A single-node Slurm cluster of Debian's munged, slurmctld and slurmd, all
# of it in one folder: its configuration, key, state, spool and logs, and
# the process ids of the daemons it started, by which it stops them.
#
# usage: tests/slurm/cluster.sh start DIR   (then export SLURM_CONF=DIR/slurm.conf)
#        tests/slurm/cluster.sh stop DIR
set -eu
action=$1 dir=$2

stop() {
    [ -f "$dir/pids" ] || return 0
    # Jobs still running are cancelled first, so that slurmd ends their
    # step daemons before it is stopped itself.
    export SLURM_CONF="$dir/slurm.conf"
    scancel -u "$(id -un)" 2>/dev/null || true
    for _ in $(seq 50); do
        [ -z "$(squeue -h 2>/dev/null)" ] && ! pgrep -f "$dir/spool/" >/dev/null && break
        sleep 0.2
    done
    while read -r pid; do
        kill "$pid" 2>/dev/null || true
    done <"$dir/pids"
    for _ in $(seq 50); do
        alive=0
        while read -r pid; do kill -0 "$pid" 2>/dev/null && alive=1; done <"$dir/pids"
        [ "$alive" -eq 0 ] && break
        sleep 0.1
    done
    while read -r pid; do kill -9 "$pid" 2>/dev/null || true; done <"$dir/pids"
    rm -f "$dir/pids"
}

start() {
    mkdir -p "$dir/state" "$dir/spool" "$dir/munge"
    chmod 700 "$dir/munge"
    head -c 1024 /dev/urandom >"$dir/munge/key"
    chmod 400 "$dir/munge/key"
    host=$(hostname -s)
    # Ports of their own, so that a Slurm of the machine's is left alone.
    # The node says it has 48 CPUs, whatever the machine has, so that the
    # tests' jobs (three at once, each 8 tasks of 2 CPUs) run side by side:
    # their work is small, and most of their time was spent waiting for
    # their turn; batch jobs are scheduled as soon as they are submitted.
    # A cancelled job's scripts have Slurm's default 30 s to clean up after
    # its SIGTERM before the SIGKILL, which leaves what they were writing.
    cat >"$dir/slurm.conf" <<CONF
ClusterName=hdfmdx-test
SlurmctldHost=$host
SlurmctldPort=${HDFMDX_SLURMCTLD_PORT:-16817}
SlurmdPort=${HDFMDX_SLURMD_PORT:-16818}
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$dir/munge/socket
CredType=cred/munge
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool/%n
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/slurmctld.log
SlurmdLogFile=$dir/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
KillWait=30
SchedulerParameters=batch_sched_delay=0
SlurmdParameters=config_overrides
NodeName=$host NodeAddr=127.0.0.1 CPUs=48 State=UNKNOWN
PartitionName=test Nodes=ALL Default=YES MaxTime=INFINITE State=UP
CONF
    : >"$dir/pids"
    munged -F --force --key-file="$dir/munge/key" --socket="$dir/munge/socket" --pid-file="$dir/munge/pid" \
        --log-file="$dir/munge/log" --seed-file="$dir/munge/seed" >"$dir/munged.out" 2>&1 &
    echo $! >>"$dir/pids"
    for _ in $(seq 50); do [ -S "$dir/munge/socket" ] && break; sleep 0.1; done
    slurmctld -D -f "$dir/slurm.conf" >"$dir/slurmctld.out" 2>&1 &
    echo $! >>"$dir/pids"
    slurmd -D -f "$dir/slurm.conf" -N "$host" >"$dir/slurmd.out" 2>&1 &
    echo $! >>"$dir/pids"
    for _ in $(seq 100); do
        state=$(SLURM_CONF=$dir/slurm.conf sinfo -h -N -o %t 2>/dev/null || true)
        [ "$state" = idle ] && return 0
        sleep 0.2
    done
    echo "cluster: the node did not come up; see $dir/*.log" >&2
    tail -n 20 "$dir"/*.log "$dir"/*.out >&2 || true
    stop
    exit 1
}

case $action in
start) start ;;
stop) stop ;;
*) echo "usage: cluster.sh start|stop DIR" >&2; exit 2 ;;
esac
