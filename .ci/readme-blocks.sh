#!/bin/sh
# Writes the code blocks of one section of README.md in LANGUAGE (sh,
# python) into DIR as files: N.LANGUAGE for block N, and N.out for the
# output README shows right after block N (a block with no language).
#
# usage: .ci/readme-blocks.sh SECTION LANGUAGE DIR   (SECTION: its "## " heading's text)
set -eu
section=$1 language=$2 dir=$3
sed -n "/^## $section\$/,/^## /p" README.md | awk -v dir="$dir" -v language="$language" '
    $0 == "```" language { n++; file = dir "/" n "." language; on = 1; printf "" >file; next }
    /^```$/ && on { on = 0; after = 1; next }
    /^```$/ && after { file = dir "/" n ".out"; out = 1; printf "" >file; after = 0; next }
    /^```$/ && out { out = 0; next }
    on || out { print >file; next }
    { after = 0 }'
ls "$dir/1.$language" >/dev/null
