#!/usr/bin/env bash
# Builds the tool against one HDF4 installation (build) and checks it
# (check): configure names the expected version, the HDF4 libraries the
# tool loads are the two files configure found (none when they are
# archives), the whole test suite passes, and the sample and the real
# granules give their expected text. The build may run beside other work;
# the check, whose suite has tests bounded in time, runs alone.
#
# usage: .ci/hdf4-check.sh build BUILD_DIR VERSION [CMAKE_ARGUMENTS...]
#        .ci/hdf4-check.sh check BUILD_DIR
set -eu
. "$(dirname "$0")/checks.sh"
mode=$1 build=$2
if [ "$mode" = build ]; then
    version=$3
    shift 3
    rm -rf "$build"
    cmake -S . -B "$build" "$@" | tee "$build.configure.log"
    grep -q "^-- HDF4 $version: " "$build.configure.log" || { echo "ci: configure did not find HDF4 $version" >&2; exit 1; }
    cmake --build "$build" -j "$(nproc)"
    exit 0
fi

found=$(sed -n 's/^HDF4_\(MFHDF\|DF\)_LIBRARY:FILEPATH=//p' "$build/CMakeCache.txt")
expected=
for library in $found; do
    case $library in *.a) ;; *) expected="$expected$(readlink -f "$library")"$'\n' ;; esac
done
loaded=
for library in $(ldd "$build/hdfmdx" | awk '$1 ~ /^lib(mf)?(hdf|df)(alt)?\.so/ { print $3 }'); do
    loaded="$loaded$(readlink -f "$library")"$'\n'
done
echo "ci: configure found: $found"
echo "ci: hdfmdx loads: $loaded"
[ "$(sort <<<"$loaded")" = "$(sort <<<"$expected")" ] ||
    { echo "ci: the HDF4 libraries hdfmdx loads are not the ones configure found" >&2; exit 1; }

ctest --test-dir "$build" -j "$(nproc)" --output-on-failure
"$build/hdfmdx" "$build/sample/sample.hdf" "$build/sample.met" >/dev/null
same "the sample's text against this HDF4" "$build/sample/sample.expected" "$build/sample.met"
if [ -d ../shared/data/granules ]; then
    tests/conformance.sh "$build/hdfmdx" ../shared/data/granules
fi
