#!/usr/bin/env bash
# README's Python package from a clone, exactly as the quick start shows
# it, into a virtual environment of a home folder of this check's own: the
# package pip builds from the clone's CMake for this machine, its programs
# on the environment's PATH, its version the clone's, and its sample read
# as the build's sample text says.
set -eu
. "$(dirname "$0")/checks.sh"
version=$(sed -n 's/^project(hdfmdx VERSION \([0-9.]*\)$/\1/p' CMakeLists.txt)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home
# python3 is Debian's, whose hatchling the environment then sees.
export PATH=/usr/bin:$PATH
mkdir "$HOME"
line=$(sed -n '/^## Quick start/,/^## /p' README.md | grep -m 1 -- '--no-build-isolation ./packaging/python$')
echo "+ $line" >&2
bash -eu -c "$line" >"$work/pip.log" 2>&1 || { show "$work/pip.log"; exit 1; }
python=$HOME/.venvs/hdfmdx/bin/python
ran "the package from the clone reads its sample" "$work/sample.out" "$python" -c '
import hdfmdx, sys
sample = hdfmdx.sample()
print(hdfmdx.__version__, hdfmdx.build)
sys.stdout.flush()
sys.stdout.buffer.write(hdfmdx.extract(sample))
print([d["group"] for d in hdfmdx.read(sample)["documents"]])'
{ echo "$version clone"; cat build/sample/sample.expected; echo "['CoreMetadata', 'ArchiveMetadata', 'StructMetadata']"; } >"$work/sample.want"
same "the package from the clone: its version, its build, its sample's text and documents" "$work/sample.want" "$work/sample.out"
ran "the package's hdfmdx-json is on the environment's PATH" "$work/json.out" "$HOME/.venvs/hdfmdx/bin/hdfmdx-json" --version
echo "ci: the Python package from the clone works as README shows it"
