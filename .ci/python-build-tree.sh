#!/usr/bin/env bash
# The Python package's tests on the build tree, minutes before the wheels
# exist: a virtual environment of Debian's interpreter whose scripts folder
# holds links to BUILD_DIR's programs (where the wheel puts its own) and
# whose path holds packaging/python/src, then tests/python as the wheel
# check runs it. The wheel check runs the same tests again on the wheels.
#
# usage: .ci/python-build-tree.sh BUILD_DIR GRANULE_FOLDER
set -eu
. packaging/programs.sh
build=$(cd "$1" && pwd)
granules=$(cd "$2" && pwd)
top=$(pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export DEBIAN_FRONTEND=noninteractive
apt-get install -y -q --no-remove --no-upgrade python3-venv python3-pytest python3-fsspec python3-aiohttp \
    python3-boto3 >/dev/null
/usr/bin/python3 -m venv --system-site-packages "$work/venv"
for program in $(program_names); do
    ln -s "$build/$program" "$work/venv/bin/$program"
done
site=$("$work/venv/bin/python" -c 'import sysconfig; print(sysconfig.get_path("purelib"))')
echo "$top/packaging/python/src" >"$site/hdfmdx-build-tree.pth"
# The version the package reads of its own metadata, as installed.
version=$(sed -n 's/^project(hdfmdx VERSION \([0-9.]*\)$/\1/p' CMakeLists.txt)
mkdir "$site/hdfmdx-$version.dist-info"
printf 'Metadata-Version: 2.1\nName: hdfmdx\nVersion: %s\n' "$version" >"$site/hdfmdx-$version.dist-info/METADATA"
if ! command -v nginx >/dev/null && [ ! -x /usr/sbin/nginx ]; then
    HDFMDX_NGINX=$(tests/web/unpack-nginx.sh "$work/nginx")
    export HDFMDX_NGINX
fi
# The build reads HDF-EOS5 granules: the real one beside the HDF4 granules, where it is.
eos5=$(cd "$granules/../hdf-eos5" 2>/dev/null && pwd) || eos5=
(cd "$work" && HDFMDX_TEST_GRANULES=$granules HDFMDX_TEST_EOS5=$eos5 "$work/venv/bin/python" -m pytest -q -p no:cacheprovider "$top/tests/python")
