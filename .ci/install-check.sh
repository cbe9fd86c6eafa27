#!/usr/bin/env bash
# README's Install commands, exactly as they stand there, in a folder that
# holds what a user downloads (the artefacts of OUT_DIR), with a home folder
# of this check's own: on Linux the checksums hold, the archive unpacks and
# its program gives the shipped sample granule's text; installed into
# ~/.local, the program is on PATH and man finds its page; the npm package
# installs (into a prefix of this check's own) and gives the sample's text
# too, installed and through npx; the web site unpacks and its server
# serves the page on 127.0.0.1:8000.
#
# usage: .ci/install-check.sh OUT_DIR
set -eu
. "$(dirname "$0")/checks.sh"
. packaging/programs.sh
out=$(cd "$1" && pwd)
version=$(sed -n 's/^project(hdfmdx VERSION \([0-9.]*\)$/\1/p' CMakeLists.txt)
work=$(mktemp -d)
server=
trap '[ -z "$server" ] || kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
cp "$out"/* "$work/"
# The Nth block of shell commands in Install.
mkdir "$work/blocks"
.ci/doc-blocks.sh README.md Install sh "$work/blocks"
block() { cat "$work/blocks/$1.sh"; }
export HOME=$work/home
mkdir "$HOME"
expected=$work/hdfmdx-$version-linux-x86_64/share/hdfmdx/sample.expected

# run N: block N in the download folder; it must write the sample's text.
run() {
    local commands
    commands=$(block "$1")
    echo "+ $commands" >&2
    rm -f "$work/sample.met"
    (cd "$work" && bash -eu -c "$commands") >/dev/null
}
run 1
same "install block 1 writes the sample's text" "$expected" "$work/sample.met"
run 2
PATH=$HOME/.local/bin:/usr/bin:/bin hdfmdx "${expected%.expected}.hdf" "$work/on-path.met" >/dev/null
same "hdfmdx found on PATH writes the sample's text" "$expected" "$work/on-path.met"
PATH=$HOME/.local/bin:/usr/bin:/bin hdfmdx-json "${expected%.expected}.hdf" >/dev/null
for program in $(program_names); do
    page=$(PATH=$HOME/.local/bin:/usr/bin:/bin man -w "$program")
    [ "$page" = "$HOME/.local/share/man/man1/$program.1" ] || { echo "ci: man finds $page" >&2; exit 1; }
done
npm_config_prefix=$work/npm PATH=$work/npm/bin:$PATH run 3
same "install block 3 (npm) writes the sample's text" "$expected" "$work/sample.met"

serve=$(block 4)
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
