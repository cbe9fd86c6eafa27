#!/bin/sh
# Binaryen's wasm-opt for the release's WebAssembly links, each of its runs
# kept for the rest of the release build: emcc links the npm package's and
# the page's programs from the same objects and runs wasm-opt on the same
# module with the same arguments for both (only their JavaScript differs),
# so the second link takes the module and the standard output the first's
# run left, where running it again would spend the same time on the same
# bytes (for hdfmdx-json, most of its link). release.sh puts this file
# first on PATH as wasm-opt (Debian's emcc runs binaryen's tools from
# PATH), with HDFMDX_WASM_OPT the wasm-opt it stands for and
# HDFMDX_WASM_OPT_RUNS the folder of the runs. A run that names any other
# file (a map, an option with a value) is not kept: it always runs.
set -eu
input='' output='' previous='' other=''
for argument; do
    if [ "$previous" = -o ]; then
        output=$argument
    elif [ -z "$input" ] && [ "${argument%.wasm}" != "$argument" ] && [ -f "$argument" ]; then
        input=$argument
    else
        case $argument in -*=* | [!-]*) other=1 ;; esac
    fi
    previous=$argument
done
{ [ -n "$input" ] && [ -n "$output" ] && [ -z "$other" ]; } || exec "$HDFMDX_WASM_OPT" "$@"
run=$HDFMDX_WASM_OPT_RUNS/$({ printf '%s\0' "$@"; cat "$input"; } | sha256sum | cut -d ' ' -f 1)
if [ ! -f "$run.out" ]; then
    "$HDFMDX_WASM_OPT" "$@" >"$run.part"
    cp "$output" "$run.wasm"
    mv "$run.part" "$run.out"
else
    cp "$run.wasm" "$output"
fi
cat "$run.out"
