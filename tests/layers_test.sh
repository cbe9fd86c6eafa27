#!/bin/sh
# The layers of src/: every folder is a row of docs/building.md's table,
# and the layers its files include are exactly those the row says it uses.
# usage: layers_test.sh TOP
set -eu
top=$1
table=$top/docs/building.md
failed=0
for dir in "$top"/src/*/; do
    name=$(basename "$dir")
    row=$(grep "^| \`src/$name/\` |" "$table") || { echo "FAIL src/$name/ is not in $table"; failed=1; continue; }
    said=$(printf '%s\n' "$row" | awk -F'|' '{ print $4 }' | grep -o '`[a-z0-9_]*/`' | tr -d '`/' | sort | tr '\n' ' ')
    found=$(cat "$dir"*.cpp "$dir"*.h 2>/dev/null | sed -n 's|^#include "\([a-z0-9_]*\)/.*|\1|p' | sort -u |
        grep -vx "$name" | tr '\n' ' ') || true
    [ "$said" = "$found" ] || { echo "FAIL src/$name/ includes: $found; the table says: $said"; failed=1; }
done
rows=$(grep -c '^| `src/[a-z0-9_]*/` |' "$table")
folders=$(find "$top/src" -mindepth 1 -maxdepth 1 -type d | wc -l)
[ "$rows" -eq "$folders" ] || { echo "FAIL $rows rows for $folders folders"; failed=1; }
[ "$failed" -eq 0 ] && echo "layers: $folders folders, each including what the table says"
exit "$failed"
