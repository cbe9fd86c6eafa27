# Checks that say what failed, for the scripts of .ci/ to source after
# set -eu. Each one, when its check fails, prints to the standard error what
# it checked, the command, and what the command printed (or the difference),
# then ends the script with status 1; when it holds, it prints nothing.

# show FILE...: the last 40 lines of each FILE that is not empty.
show() {
    local file
    for file; do
        [ -s "$file" ] || continue
        echo "--- the last 40 lines of $file:" >&2
        tail -n 40 -- "$file" >&2
    done
}

# ran WHAT OUT COMMAND...: runs COMMAND, its standard output into OUT and
# its standard error into OUT.err.
ran() {
    local what=$1 out=$2 status=0
    shift 2
    "$@" >"$out" 2>"$out.err" || status=$?
    [ "$status" -eq 0 ] && return 0
    echo "ci: failed: $what: status $status from: $*" >&2
    show "$out" "$out.err"
    exit 1
}

# holds WHAT FILE GREP_ARGUMENT...: grep with the arguments finds a line of FILE.
holds() {
    local what=$1 file=$2
    shift 2
    grep -q "$@" -- "$file" && return 0
    echo "ci: failed: $what: no line of $file answers: grep $*" >&2
    show "$file"
    exit 1
}

# same WHAT EXPECTED ACTUAL: the two files hold the same bytes.
same() {
    cmp -s -- "$2" "$3" && return 0
    echo "ci: failed: $1: $(cmp -- "$2" "$3" 2>&1)" >&2
    diff -- "$2" "$3" 2>&1 | head -n 40 >&2 || true
    exit 1
}
