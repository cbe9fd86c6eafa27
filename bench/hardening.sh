#!/bin/sh
# What each hardening measure costs the static Linux x86_64 release build,
# whose HDF4, zlib and JPEG are built with it too: instructions on the small
# and typical benchmark granules (median over 16 stack offsets, as the bench
# counts): with all measures, with none, and with each alone. Prints a
# table with each variant's ratio to the build with none.
#
# usage: bench/hardening.sh BUILD_DIR DEPS_DIR   (BUILD_DIR: a native build, for the fixture writer)
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd) deps=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
measures="fortify stack-protector stack-clash cf-protection pie relro now noexecstack"
mkdir -p "$work/bin" "$work/granules"
"$top/bench/workloads.sh" "$build/testkit/hdfmdx-fixture" "$work/granules" >/dev/null

# variant NUMBER NAME OMITTED...: the linux-x86_64 release archive's
# program, built without the measures named.
variant() {
    number=$1 name=$2
    shift 2
    HDFMDX_HARDENING_OMIT=$(echo "$*" | tr ' ' ';') HDFMDX_DEPS=$deps \
        "$top/packaging/release.sh" "$work/$number" linux-x86_64 >/dev/null
    tar -xzf "$work/$number"/hdfmdx-*-linux-x86_64.tar.gz -C "$work/$number"
    cp "$work/$number"/hdfmdx-*-linux-x86_64/bin/hdfmdx "$work/bin/v$number"
    rm -rf "${work:?}/$number"
    echo "$number $name" >>"$work/variants"
}
variant 10 all
variant 11 none $measures
n=12
for measure in $measures; do
    # shellcheck disable=SC2086
    variant $n "only-$measure" $(echo $measures | tr ' ' '\n' | grep -vx "$measure")
    n=$((n + 1))
done

cd "$work"
echo "| variant | small | × none | typical | × none |"
echo "|---|---:|---:|---:|---:|"
while read -r number name; do
    for granule in small typical; do
        "$top/bench/sweep.sh" "bin/v$number" "granules/$granule.hdf" out.met | sed -n 's/^median \([0-9]*\) .*/\1/p'
    done | tr "\n" " " | { read -r small typical || true; echo "$number $name $small $typical"; }
done <variants >counts
awk '$2 == "none" { s = $3; t = $4 } { rows[NR] = $0 } END {
    for (i = 1; i <= NR; i++) { split(rows[i], f, " "); printf "| %s | %d | %.4f | %d | %.4f |\n", f[2], f[3], f[3] / s, f[4], f[4] / t }
}' counts
