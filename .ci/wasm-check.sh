#!/usr/bin/env bash
# The WebAssembly artefacts in OUT_DIR, as a user gets them. The npm
# package installs offline into a prefix of its own, and its hdfmdx passes
# the end-to-end table of the native build in BUILD_DIR and gives every real
# granule (each NAME beside NAME.expected) and a granule padded to 3 GB
# their expected text, its hdfmdx-json gives the native build's lines and
# records of them and of the HDF-EOS5 granules of their sibling hdf-eos5,
# and reads each of them by URL from nginx, and every real granule from an
# S3 server (tests/web/npm_remote_test.cjs, with moto_server and boto3 on
# PATH). The web site, served on 127.0.0.1 and driven in
# headless Chromium with playwright-core, passes tests/web/page_test.cjs,
# with Debian's nginx (unpacked, not installed, where none is) serving
# granules by URL; a screenshot of it goes to SCREENSHOT when one is named.
#
# usage: .ci/wasm-check.sh OUT_DIR BUILD_DIR GRANULE_FOLDER [SCREENSHOT]
set -eu
. "$(dirname "$0")/checks.sh"
out=$(cd "$1" && pwd) build=$(cd "$2" && pwd) granules=$(cd "$3" && pwd)
screenshot=${4:+$(realpath -m "$4")}
version=$(sed -n 's/^project(hdfmdx VERSION \([0-9.]*\)$/\1/p' CMakeLists.txt)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

npm install -g --prefix "$work/prefix" --offline --no-audit --no-fund "$out/hdfmdx-$version.tgz" >/dev/null
hdfmdx=$work/prefix/bin/hdfmdx
HDFMDX_TEST_BINARY=$hdfmdx HDFMDX_TEST_INTERRUPTED=keeps "$build/tests/cli_test" --gtest_brief=1
tests/conformance.sh "$hdfmdx" "$granules"
tests/json_conformance.sh "$work/prefix/bin/hdfmdx-json" "$granules"
mkdir "$work/g"
ln -s "$granules"/* "$work/g/"
for granule in "$granules"/../hdf-eos5/*.he5; do
    [ ! -e "$granule" ] || ln -s "$granule" "$work/g/"
done
.ci/records-same.sh "$work/prefix/bin/hdfmdx-json" "$build" "$work/g"
large=$(ls "$granules"/MOD09GA*.hdf)
cp "$large" "$work/padded.hdf"
truncate -s 3G "$work/padded.hdf"
"$hdfmdx" "$work/padded.hdf" "$work/padded.met" >/dev/null
same "the npm package's hdfmdx on a granule of 3 GB" "$large.expected" "$work/padded.met"
rm "$work/padded.hdf"
echo "ci: the npm package's hdfmdx reads a granule of 3 GB"

(cd "$work" && unzip -q "$out/hdfmdx-$version-web.zip")
npm install --prefix "$work/playwright" --no-audit --no-fund --no-save playwright-core >/dev/null
mkdir "$work/page"
if ! command -v nginx >/dev/null && [ ! -x /usr/sbin/nginx ]; then
    HDFMDX_NGINX=$(tests/web/unpack-nginx.sh "$work/nginx")
    export HDFMDX_NGINX
fi
mkdir "$work/npm-remote"
timeout 600 node tests/web/npm_remote_test.cjs "$work/prefix/bin/hdfmdx-json" "$granules" "$work/npm-remote"
HDFMDX=$work/prefix/bin/hdfmdx HDFMDX_JSON=$work/prefix/bin/hdfmdx-json NODE_PATH=$work/playwright/node_modules \
    timeout 900 node tests/web/page_test.cjs "$work/hdfmdx-$version-web" \
    "$granules" "$work/page" ${screenshot:+"$screenshot"}
