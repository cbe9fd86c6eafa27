#!/bin/sh
# The instructions one run of a command takes under callgrind, in an
# environment of its own: PATH, and a variable of PAD bytes that moves the
# stack by as much. Nothing else of the caller's environment reaches it.
#
# usage: bench/count.sh PAD COMMAND [ARGUMENT...]
set -eu
pad=$1
shift
padding=$(head -c "$pad" /dev/zero | tr '\0' x)
env -i PATH=/usr/bin:/bin HDFMDX_BENCH_PAD="$padding" \
    valgrind --tool=callgrind --callgrind-out-file=/dev/null --child-silent-after-fork=yes "$@" 2>&1 >/dev/null |
    sed -n 's/.*Collected : //p'
