#!/usr/bin/env bash
# The Python wheels of OUT_DIR as a user gets them. The x86_64 wheel, with
# pip install --no-index into a fresh virtual environment: its programs are
# the release archive's, byte for byte, and tests/python passes (Debian's
# pytest, over the real granules and the HDF-EOS5 ones of their sibling
# hdf-eos5, served too by nginx and moto_server), and docs/cluster.md's Dask recipe gives
# what hdfmdx.read gives. The aarch64 wheel, with pip install
# --platform ... --target: its programs give its sample's text under qemu.
# The Windows wheel: its files and tags, and its programs give its sample's
# text under wine. Each wheel's sample is the release's.
#
# usage: .ci/wheel-check.sh OUT_DIR GRANULE_FOLDER
set -eu
. packaging/programs.sh
. "$(dirname "$0")/checks.sh"
. "$(dirname "$0")/wine.sh"
out=$(cd "$1" && pwd)
granules=$(cd "$2" && pwd)
top=$(pwd)
version=$(sed -n 's/^project(hdfmdx VERSION \([0-9.]*\)$/\1/p' CMakeLists.txt)
work=$(mktemp -d)
trap 'wine_end; rm -rf "$work"' EXIT
wheel() { echo "$out/hdfmdx-$version-py3-none-$1.whl"; }
tar -xzf "$out/hdfmdx-$version-linux-x86_64.tar.gz" -C "$work"
release=$work/hdfmdx-$version-linux-x86_64
sample=$release/share/hdfmdx

# Debian's own interpreter, whose site packages (pytest) the environment sees.
/usr/bin/python3 -m venv --system-site-packages "$work/venv"
"$work/venv/bin/pip" install --quiet --no-index "$(wheel manylinux_2_17_x86_64.manylinux2014_x86_64)"
for program in $(program_names); do
    same "the x86_64 wheel's $program is the release archive's" "$release/bin/$program" "$work/venv/bin/$program"
done
if ! command -v nginx >/dev/null && [ ! -x /usr/sbin/nginx ]; then
    HDFMDX_NGINX=$(tests/web/unpack-nginx.sh "$work/nginx")
    export HDFMDX_NGINX
fi
eos5=$(cd "$granules/../hdf-eos5" 2>/dev/null && pwd) || eos5=
(cd "$work" && HDFMDX_TEST_GRANULES=$granules HDFMDX_TEST_EOS5=$eos5 "$work/venv/bin/python" -m pytest -q -p no:cacheprovider \
    "$top/tests/python")

# docs/cluster.md's Dask recipe, as it stands there, on a LocalCluster of
# processes: each line is what hdfmdx.read gives for that granule.
sed -n '/^## From Python, with Dask/,/^## /p' docs/cluster.md | awk '/^```python$/ { on = 1; next } /^```$/ { on = 0 } on' \
    >"$work/dask_read.py"
(cd "$work" && "$work/venv/bin/python" dask_read.py "$granules" >dask.jsonl 2>dask.log) ||
    { cat "$work/dask.log" >&2; exit 1; }
"$work/venv/bin/python" - "$work/dask.jsonl" <<'PYTHON'
import json, sys
import hdfmdx
lines = [json.loads(line) for line in open(sys.argv[1])]
assert lines, "the recipe printed nothing"
for line in lines:
    assert line == hdfmdx.read(line["file"]), line["file"]
print(f"ci: the Dask recipe read {len(lines)} granules as hdfmdx.read does")
PYTHON

"$work/venv/bin/pip" install --quiet --no-index --platform manylinux2014_aarch64 --only-binary=:all: \
    --target "$work/aarch64" "$(wheel manylinux_2_17_aarch64.manylinux2014_aarch64)"
ran "the aarch64 hdfmdx writes the sample's text" "$work/aarch64.out" \
    qemu-aarch64-static "$work/aarch64/bin/hdfmdx" "$work/aarch64/hdfmdx/sample/sample.hdf" "$work/aarch64.met"
same "the aarch64 hdfmdx's text is the sample's" "$sample/sample.expected" "$work/aarch64.met"
same "the aarch64 wheel's sample text is the sample's" "$sample/sample.expected" "$work/aarch64/hdfmdx/sample/sample.expected"
ran "the aarch64 hdfmdx-json reads the sample" "$work/aarch64.json" \
    qemu-aarch64-static "$work/aarch64/bin/hdfmdx-json" "$sample/sample.hdf"
holds "the aarch64 hdfmdx-json's line has the core metadata" "$work/aarch64.json" -F '"group":"CoreMetadata"'

windows=$(wheel win_amd64)
unzip -Z1 "$windows" | sort >"$work/windows.files"
for file in "hdfmdx-$version.data/scripts/hdfmdx.exe" "hdfmdx-$version.data/scripts/hdfmdx-json.exe" \
    "hdfmdx-$version.dist-info/licenses/THIRD-PARTY-NOTICES" hdfmdx/sample/sample.hdf hdfmdx/sample/sample.expected; do
    holds "the Windows wheel holds $file" "$work/windows.files" -xF "$file"
done
! grep -v -e '^hdfmdx/' -e "^hdfmdx-$version.data/scripts/hdfmdx\(-json\)\?.exe\$" -e "^hdfmdx-$version.dist-info/" \
    "$work/windows.files" || { echo "ci: failed: the Windows wheel holds more than the package, its programs and its metadata (above)" >&2; exit 1; }
unzip -p "$windows" "hdfmdx-$version.dist-info/WHEEL" >"$work/windows.WHEEL"
holds "the Windows wheel's tag" "$work/windows.WHEEL" -x 'Tag: py3-none-win_amd64'
holds "the Windows wheel is not pure" "$work/windows.WHEEL" -x 'Root-Is-Purelib: false'
mkdir "$work/windows"
unzip -q "$windows" -d "$work/windows"
cp "$work/windows/hdfmdx/sample/sample.hdf" "$work/windows/"
wine_prefix "$work/wine"
cd "$work/windows"
ran "the Windows hdfmdx writes the sample's text" "$work/windows.out" \
    wine "hdfmdx-$version.data/scripts/hdfmdx.exe" sample.hdf sample.met
sed 's/$/\r/' "$sample/sample.expected" >"$work/sample.expected-crlf"
same "the Windows hdfmdx's text is the sample's, in CRLF" "$work/sample.expected-crlf" "$work/windows/sample.met"
same "the Windows wheel's sample text is its hdfmdx's" "$work/windows/hdfmdx/sample/sample.expected" "$work/windows/sample.met"
ran "the Windows hdfmdx-json reads the sample" "$work/windows.json" \
    wine "hdfmdx-$version.data/scripts/hdfmdx-json.exe" sample.hdf
cd "$top"
holds "the Windows hdfmdx-json's line has the core metadata" "$work/windows.json" -F '"group":"CoreMetadata"'
echo "ci: the wheels install and run: $(cd "$out" && ls -- *.whl | tr '\n' ' ')"
