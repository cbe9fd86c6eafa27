#!/usr/bin/env bash
#SBATCH --job-name=hdfmdx
#SBATCH --requeue
# Extracts the metadata of every granule in a manifest with a Slurm job
# array. Each array task takes its share of the manifest's lines and runs as
# many hdfmdx at once as it has CPUs, each bounded by timeout.
#
#   sbatch --array=0-N [--cpus-per-task=C] contrib/slurm/hdfmdx-array.sh MANIFEST [OUTPUT_ROOT]
#
# MANIFEST: one granule path a line, absolute or relative to the folder the
# job was submitted from; blank lines are ignored; a path cannot hold a
# newline. NAME.hdf gives NAME.met, any other name .met appended
# (docs/names.md); beside the granule, or under OUTPUT_ROOT, which then mirrors the
# granule's absolute path. Each run writes to a temporary name beside its
# output, renamed to NAME.met only when hdfmdx ended with status 0, so a
# .met file is never cut short; a granule whose .met is there already is
# skipped, so a resubmission finishes what a killed task left.
#
# Each failed granule is a line of hdfmdx-failed.JOBID.TASK.tsv, in the
# submission folder or under OUTPUT_ROOT: the path, a tab, the exit status
# (or "timeout"), a tab, the first line hdfmdx wrote to the standard error
# stream; a granule whose JSON or records failed has them all on its line,
# their statuses joined by commas and their messages by "; ". A task with a
# failure ends with status 1.
#
# A granule with a chunk that exists but could not be read ends with status
# 0 and a message: its .met is kept, holding every other chunk, and each
# message is a line of hdfmdx-partial.JOBID.TASK.tsv beside the failures
# (the path, a tab, the message). A resubmission leaves such a granule
# alone, since its .met is there, unless HDFMDX_RETRY_PARTIAL=1: then every
# granule that the partial files of earlier jobs list is run again.
#
# With HDFMDX_JSON=1 each granule gets NAME.json beside NAME.met too, from
# hdfmdx-json (HDFMDX_JSON_TOOL; default: hdfmdx-json beside HDFMDX) under
# the same limits, written whole or not at all; a granule whose JSON line
# has an error keeps its .met and is a failure line with the status
# json:STATUS and the line's message; one whose line names chunks not read
# keeps its JSON and is listed as partial, as its .met is; a resubmission
# makes the JSON of a granule that has a .met without one. The JSON and the
# records are made whatever hdfmdx's outcome, so that an HDF-EOS5 granule,
# which hdfmdx does not read, gets them, its failure line holding hdfmdx's
# status (and theirs, where they fail too).
#
# With HDFMDX_RECORDS, a list of stac, umm-g and summary (docs/records.md),
# each granule with metadata gets NAME.stac.json, NAME.umm-g.json and
# NAME.summary.json beside NAME.met too, one line each, from hdfmdx-json
# under the same limits and written whole or not at all; a granule without
# metadata gets none, and one whose metadata makes no such record is a
# failure line with the status MODE:STATUS and the line's message.
#
# Environment: HDFMDX, the tool (default: hdfmdx on PATH); HDFMDX_TIMEOUT,
# the seconds one run may take (default 600); HDFMDX_MEMORY, the memory one
# run may take, in MiB or with a suffix K, M or G (default 4G), since HDF4
# can take most of a gigabyte on a crafted file of one megabyte.
set -eu

manifest=${1:?usage: sbatch --array=0-N contrib/slurm/hdfmdx-array.sh MANIFEST [OUTPUT_ROOT]}
output_root=${2:-}
cd "${SLURM_SUBMIT_DIR:-.}"
first=${SLURM_ARRAY_TASK_MIN:-0} last=${SLURM_ARRAY_TASK_MAX:-0}
task=${SLURM_ARRAY_TASK_ID:-0} tasks=${SLURM_ARRAY_TASK_COUNT:-1}
if [ $((last - first + 1)) -ne "$tasks" ]; then
    echo "hdfmdx-array: the array's indices must run without gaps (--array=0-N)" >&2
    exit 2
fi
[ -r "$manifest" ] || { echo "hdfmdx-array: cannot read $manifest" >&2; exit 2; }
tool=${HDFMDX:-hdfmdx} timeout=${HDFMDX_TIMEOUT:-600} cpus=${SLURM_CPUS_PER_TASK:-1}
want_json=${HDFMDX_JSON:-0} json_tool=${HDFMDX_JSON_TOOL:-${tool%hdfmdx}hdfmdx-json}
records=${HDFMDX_RECORDS:-}
for mode in $records; do
    case $mode in stac | umm-g | summary) ;; *)
        echo "hdfmdx-array: HDFMDX_RECORDS holds $mode; it takes stac, umm-g and summary" >&2
        exit 2 ;;
    esac
done
# The memory limit as ulimit -v takes it, in KiB.
size=${HDFMDX_MEMORY:-4G}
number=${size%[KkMmGg]}
case $number in
'' | *[!0-9]*) echo "hdfmdx-array: HDFMDX_MEMORY is not a size: $size" >&2; exit 2 ;;
esac
case $size in
*[Kk]) memory=$number ;;
*[Gg]) memory=$((number * 1048576)) ;;
*) memory=$((number * 1024)) ;;
esac
root=${output_root:+$(realpath -ms -- "$output_root")}
job=${SLURM_ARRAY_JOB_ID:-${SLURM_JOB_ID:-0}}
# The lists beside the outputs: under the output root, or in the
# submission folder.
lists=${root:-$PWD}
mkdir -p -- "$lists"
failed=$lists/hdfmdx-failed.$job.$task.tsv
partial=$lists/hdfmdx-partial.$job.$task.tsv
rm -f -- "$failed" "$partial"
# The granules to run again in spite of their .met: those listed by the
# partial files of other jobs (a requeued task keeps its job's number).
retry=
if [ "${HDFMDX_RETRY_PARTIAL:-0}" = 1 ]; then
    retry=$(mktemp)
    trap 'rm -f -- "$retry"' EXIT
    for list in "$lists"/hdfmdx-partial.*.tsv; do
        case ${list##*/} in "hdfmdx-partial.$job."* | 'hdfmdx-partial.*.tsv') ;; *) cut -f 1 -- "$list" ;; esac
    done >"$retry"
fi

# bounded STDOUT COMMAND...: COMMAND under the run's limits, its standard
# output to STDOUT and its standard error to $errors, waited for in the
# background so that a signal reaches the cleanup at once.
bounded() {
    local stdout=$1 status=0
    shift
    (ulimit -v "$memory" && exec timeout -k 10 "$timeout" "$@") >"$stdout" 2>"$errors" &
    wait "$!" || status=$?
    before=$!
    return "$status"
}

# fail GRANULE STATUS: a line in the failure file, with the first line of $errors.
fail() {
    note "$2"
    said "$1"
}

# note STATUS: one more failure of the granule in hand, with the first line
# of $errors; said GRANULE writes them all as its one line of the failure
# file, if it has any.
note() {
    local message= status=$1
    case $status in *124) status=${status%124}timeout ;; esac
    IFS= read -r message <"$errors" || true
    statuses=${statuses:+$statuses,}$status
    reasons=${reasons:+$reasons; }$message
}
said() {
    [ -z "$statuses" ] || printf '%s\t%s\t%s\n' "$1" "$statuses" "${reasons//$'\t'/ }" >>"$failed"
    statuses= reasons=
}

# outcome FILE: the outcome that the first line of FILE, a line of
# hdfmdx-json or one of its outcome lines, says (docs/json.md); nothing
# where it holds none.
outcome() {
    local line
    IFS= read -r line <"$1" || return 0
    if [[ $line =~ ^\{\"file\":\"([^\"\\]|\\.)*\",\"outcome\":\"([a-z]+)\" ]]; then
        printf '%s' "${BASH_REMATCH[2]}"
    fi
}

# One granule: its output (and with HDFMDX_JSON=1 its JSON), or a line in
# the failure file. A worker's standard error goes to $errors, each run's
# output to $temporary first.
extract() {
    local granule=$1 output json dir status=0 message= messages made=
    case $granule in *.hdf) output=${granule%.hdf}.met ;; *) output=$granule.met ;; esac
    [ -z "$root" ] || output=$root$(realpath -ms -- "$output")
    json=${output%.met}.json
    case $output in
    ?*/*) dir=${output%/*} ;;
    /*) dir=/ ;;
    *) dir=. ;;
    esac
    if [ ! -e "$output" ] || { [ -n "$retry" ] && grep -qxF -- "$granule" "$retry"; }; then
        temporary=$dir/.${output##*/}.$BASHPID
        if [ -d "$dir" ] || mkdir -p -- "$dir" 2>"$errors"; then
            bounded /dev/null "$tool" "$granule" "$temporary" || status=$?
            if [ "$status" -eq 0 ]; then
                messages=$(cat -- "$errors")
                if mv -f -- "$temporary" "$output" 2>"$errors"; then
                    temporary= made=1
                    [ -z "$messages" ] || while IFS= read -r message; do
                        printf '%s\t%s\n' "$granule" "${message//$'\t'/ }"
                    done <<<"$messages" >>"$partial"
                else
                    status=$?
                fi
            fi
            [ -z "$temporary" ] || rm -f -- "$temporary"
        else
            status=$?
            temporary=
            fail "$granule" "$status"
            return 0
        fi
        temporary=
        # The .met's failure is its own: the JSON and the records follow
        # hdfmdx-json's outcome (an HDF-EOS5 granule has them, and no .met).
        [ "$status" -eq 0 ] || note "$status"
    fi
    [ "$want_json" = 1 ] && { [ -n "$made" ] || [ ! -e "$json" ]; } && json_line "$granule" "$json" "$dir"
    for mode in $records; do
        record "$granule" "${output%.met}.$mode.json" "$dir" "$mode"
    done
    said "$granule"
}

# json_line GRANULE JSON DIR: the granule's line of hdfmdx-json as JSON,
# whole or not at all, or a line in the failure file ($made and $messages
# are extract's).
json_line() {
    local granule=$1 json=$2 dir=$3 status=0 message=
    temporary=$dir/.${json##*/}.$BASHPID
    bounded "$temporary" "$json_tool" -- "$granule" || status=$?
    # A partial line (docs/json.md) is kept as its .met is, and listed unless
    # its .met run listed it.
    if [ "$status" -eq 1 ] && [ "$(outcome "$temporary")" = partial ]; then
        status=0
        [ -n "$made" ] && [ -n "$messages" ] || while IFS= read -r message; do
            printf '%s\t%s\n' "$granule" "${message//$'\t'/ }"
        done <"$errors" >>"$partial"
    fi
    if [ "$status" -eq 0 ]; then
        mv -f -- "$temporary" "$json" 2>"$errors" && { temporary=; return 0; }
        status=$?
    fi
    rm -f -- "$temporary"
    temporary=
    note "json:$status"
}

# record GRANULE FILE DIR MODE: the granule's record (hdfmdx-json --MODE)
# as FILE, whole or not at all, where it has none or its .met was made
# now; nothing for a granule without metadata; a line in the failure file,
# with the status MODE:STATUS, where it failed. A record of a partial
# granule is kept, as its .met is. The run's outcome line says which.
record() {
    local status=0 said
    [ -n "$made" ] || [ ! -e "$2" ] || return 0
    temporary=$3/.${2##*/}.$BASHPID
    : >"$outcomes"
    bounded "$temporary" "$json_tool" "--$4" "--outcomes=$outcomes" -- "$1" || status=$?
    said=$(outcome "$outcomes")
    if [ "$said" = none ]; then
        rm -f -- "$temporary"
        temporary=
        return 0
    elif [ "$said" = metadata ] || [ "$said" = partial ]; then
        mv -f -- "$temporary" "$2" 2>"$errors" && { temporary=; return 0; }
        status=$?
    fi
    [ "$status" -ne 0 ] || status=1
    rm -f -- "$temporary"
    temporary=
    note "$4:$status"
}

# Ends the run in progress, if any: its timeout, and its process group,
# which timeout made for it. Signalled just after it has started the tool,
# timeout (coreutils 9.1 here) may end at once and leave the tool running,
# outside the task's tree of processes, to write its output after the
# cleanup. The group is given a while to empty: a tool that has ended may
# wait for whoever inherits it to collect it. A run is in progress while $!
# is not what it was before the run started: a signal that comes just after
# the start finds it there too.
stop_run() {
    [ "${!:-}" != "$before" ] || return 0
    local pid=$!
    kill -TERM -- "$pid" "-$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    for _ in $(seq 20); do
        kill -0 -- "-$pid" 2>/dev/null || break
        sleep 0.1
    done
}

# Extracts the granules named on its standard input; a cancelled run leaves
# no temporary file behind. Each run is waited for in the background, so
# that a signal reaches the cleanup at once.
worker() {
    errors=$(mktemp) outcomes=$(mktemp) temporary= before=${!:-} statuses= reasons=
    trap 'stop_run; rm -f -- "$errors" "$outcomes" ${temporary:+"$temporary"}; exit 143' TERM INT
    while IFS= read -r granule; do
        extract "$granule"
    done
    rm -f -- "$errors" "$outcomes"
}

# This task's share is every TASKS-th of the manifest's non-blank lines;
# each of its CPUs has a worker for every CPUS-th line of the share. When
# the task is cancelled, it ends only after its workers have cleaned up:
# Slurm kills whatever is left of a task once its script has ended.
workers=
trap 'kill -TERM $workers 2>/dev/null; wait; exit 143' TERM INT
for n in $(seq 0 $((cpus - 1))); do
    awk -v tasks="$tasks" -v share=$((task - first)) -v cpus="$cpus" -v n="$n" \
        '/[^[:space:]]/ && lines++ % tasks == share && mine++ % cpus == n' "$manifest" | worker &
    workers="$workers $!"
done
wait

if [ -s "$partial" ]; then
    echo "hdfmdx-array: $(cut -f 1 -- "$partial" | sort -u | wc -l) granule(s) with a chunk not read, kept; see $partial" >&2
else
    rm -f -- "$partial"
fi
if [ -s "$failed" ]; then
    echo "hdfmdx-array: $(cut -f 1 -- "$failed" | sort -u | wc -l) granule(s) failed; see $failed" >&2
    exit 1
fi
rm -f -- "$failed"
