#!/bin/sh
# The page's land outline: world-atlas 2.0.2 from npm's registry, checked
# against the digest it was first taken with, its land-110m.json converted
# by land.cjs into LAND_JS, and its notice (Natural Earth's data is in the
# public domain; world-atlas is under the ISC licence) into NOTICE.
#
# usage: packaging/web/land.sh LAND_JS NOTICE
set -eu
here=$(cd "$(dirname "$0")" && pwd)
land=$1 notice=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && npm pack --quiet world-atlas@2.0.2 >/dev/null)
echo "032e7765f2ce00edaeafec23ff22bc3b77e42987c257da944cc585b452c05b97  $work/world-atlas-2.0.2.tgz" | sha256sum -c --quiet
tar -xzf "$work/world-atlas-2.0.2.tgz" -C "$work" package/land-110m.json package/LICENSE
node "$here/land.cjs" "$work/package/land-110m.json" >"$land"
{
    printf '\n\nThe map'"'"'s land outline\n======================\n\n'
    printf 'Natural Earth 1:110m land (naturalearthdata.com), which is in the public\n'
    printf 'domain, converted from the TopoJSON of world-atlas 2.0.2, whose licence\nfollows.\n\n'
    cat "$work/package/LICENSE"
} >"$notice"
