#!/bin/sh
# Writes the code blocks of one section of a page (README.md or one of
# docs/) in LANGUAGE (sh, python) into DIR as files: N.LANGUAGE for block N,
# and N.out for the output the page shows right after block N (a block with
# no language). Every check that runs a page's commands as written takes
# them from here.
#
# usage: .ci/doc-blocks.sh PAGE SECTION LANGUAGE DIR   (SECTION: its "## " or "### " heading's text)
set -eu
page=$1 section=$2 language=$3 dir=$4
awk -v section="$section" '
    /^##+ / { heading = $0; sub(/^##+ /, "", heading)
              if (on) { if (length($0) - length(substr($0, index($0, " "))) <= level) exit }
              if (heading == section) { on = 1; level = index($0, " ") - 1; next } }
    on' "$page" | awk -v dir="$dir" -v language="$language" '
    $0 == "```" language { n++; file = dir "/" n "." language; on = 1; printf "" >file; next }
    /^```$/ && on { on = 0; after = 1; next }
    /^```$/ && after { file = dir "/" n ".out"; out = 1; printf "" >file; after = 0; next }
    /^```$/ && out { out = 0; next }
    on || out { print >file; next }
    { after = 0 }'
ls "$dir/1.$language" >/dev/null
