#!/usr/bin/env bash
# Configures and builds one build folder. Usage: build.sh <folder> <build type> [cmake options...] [-- targets...]
set -euo pipefail
cd "$(dirname "$0")/.."

folder=$1; type=$2; shift 2
options=(); targets=()
while [ $# -gt 0 ]; do
    if [ "$1" = "--" ]; then shift; targets=("$@"); break; fi
    options+=("$1"); shift
done

launcher=()
if command -v ccache >/dev/null 2>&1; then
    # Lets work trees beside this one share compiled JUCE modules.
    export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(dirname "$PWD")} CCACHE_NOHASHDIR=true
    # What the cache must ignore to serve files compiled with precompiled headers.
    export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

generator=()
if [ ! -f "$folder/CMakeCache.txt" ] && command -v ninja >/dev/null 2>&1; then
    # Ninja schedules every target's files together, so no core waits for one target to finish.
    generator=(-G Ninja)
fi

started=$SECONDS
cmake -S . -B "$folder" "${generator[@]}" -DCMAKE_BUILD_TYPE="$type" "${launcher[@]}" "${options[@]}"
echo "== $folder: configured in $((SECONDS - started)) s"
started=$SECONDS
target_args=()
for t in "${targets[@]}"; do target_args+=(--target "$t"); done
cmake --build "$folder" --parallel "$(nproc)" "${target_args[@]}"
echo "== $folder: built in $((SECONDS - started)) s"
