#!/usr/bin/env bash
# Packs STAGE_DIR/NAME into OUT_DIR as NAME.tar.gz, or NAME.zip for the
# Windows target and the web site, with the same bytes every time: entries sorted, owner
# and group 0, every time stamp SOURCE_DATE_EPOCH, modes as staged.
#
# An archive is written whole or not at all: a failing tar, zip or gzip
# leaves none.
#
# usage: packaging/archive.sh STAGE_DIR NAME OUT_DIR
set -euo pipefail
stage=$1 name=$2 out=$3
: "${SOURCE_DATE_EPOCH:?}"
find "$stage/$name" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
case $name in
*-windows-* | *-web)
    archive=$out/$name.zip
    rm -f "$archive"
    trap 'rm -f "$archive"' ERR
    (cd "$stage" && find "$name" | sort | TZ=UTC zip -q -X -9 -@ "$archive")
    ;;
*)
    archive=$out/$name.tar.gz
    trap 'rm -f "$archive"' ERR
    tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$SOURCE_DATE_EPOCH" --format=gnu \
        -C "$stage" -cf - "$name" | gzip -9n >"$archive"
    ;;
esac
