#!/bin/sh
# A build folder configured with every hardening measure and then again
# with HDFMDX_HARDENING_OMIT=stack-protector compiles and links the tool
# without the protector: the cached result of the first configure's probe
# does not bring it back.
#
# usage: tests/hardening_omit_test.sh SOURCE_DIR [CMAKE_ARGUMENTS...]
set -eu
source=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL $*" >&2; exit 1; }
flags() { cat "$work/b/src/programs/CMakeFiles/hdfmdx.dir/flags.make" "$work/b/src/programs/CMakeFiles/hdfmdx.dir/link.txt"; }

cmake -S "$source" -B "$work/b" -G "Unix Makefiles" -DHDFMDX_TESTS=OFF "$@" >/dev/null
flags | grep -q -e '-fstack-protector-strong' || fail "the first configure has no stack protector"
cmake -S "$source" -B "$work/b" -DHDFMDX_HARDENING_OMIT=stack-protector >/dev/null
if flags | grep -e '-fstack-protector-strong'; then
    fail "the protector is still there once omitted"
fi
echo "hardening: an omitted measure stays out on reconfigure"
