#!/usr/bin/env bash
# README's Install commands, exactly as they stand there, in a folder that
# holds what a user downloads (the artefacts of OUT_DIR) and the granule the
# commands name: on Linux the checksums hold, the archive unpacks and its
# program gives the granule's expected text; the npm package installs (into
# a prefix of this check's own) and gives it too, installed and through npx;
# the web site unpacks and its server serves the page on 127.0.0.1:8000.
#
# usage: .ci/install-check.sh OUT_DIR GRANULE_FOLDER
set -eu
out=$(cd "$1" && pwd) granules=$(cd "$2" && pwd)
# The Nth block of shell commands in Install.
block() {
    sed -n '/^## Install/,/^## /p' README.md | awk -v n="$1" '/^```sh$/ { k++; on = k == n; next } /^```$/ { on = 0 } on'
}
work=$(mktemp -d)
server=
trap '[ -z "$server" ] || kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
cp "$out"/* "$work/"
granule=$(block 1 | sed -n '3s/.* \([^ ]*\.hdf\) .*/\1/p')
cp "$granules/$granule" "$work/"

# run N: block N in the download folder; it must write the granule's text.
run() {
    local commands
    commands=$(block "$1")
    echo "+ $commands" >&2
    rm -f "$work/MOD09GA.met"
    (cd "$work" && bash -eu -c "$commands") >/dev/null
    cmp "$work/MOD09GA.met" "$granules/$granule.expected"
}
run 1
npm_config_prefix=$work/npm PATH=$work/npm/bin:$PATH run 2

serve=$(block 3)
echo "+ $serve" >&2
(cd "$work" && exec setsid bash -eu -c "$serve") >"$work/server.log" 2>&1 &
server=$!
for _ in $(seq 50); do
    node -e 'require("http").get("http://127.0.0.1:8000/", (r) => r.pipe(process.stdout)).on("error", () => process.exit(1))' \
        >"$work/index.html" 2>/dev/null && break
    sleep 0.2
done
kill -- "-$server" 2>/dev/null || true
server=
grep -q '<title>hdfmdx' "$work/index.html" || { echo "ci: the web server did not serve the page" >&2; exit 1; }
echo "ci: README's Install commands work as written"
