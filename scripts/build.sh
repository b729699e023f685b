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

generator=()
if [ ! -f "$folder/CMakeCache.txt" ] && command -v ninja >/dev/null 2>&1; then
    # Ninja schedules every target's files together, so no core waits for one target to finish.
    generator=(-G Ninja)
fi

started=$SECONDS
cmake -S . -B "$folder" "${generator[@]}" -DCMAKE_BUILD_TYPE="$type" "${options[@]}"
echo "== $folder: configured in $((SECONDS - started)) s"
started=$SECONDS
target_args=()
for t in "${targets[@]}"; do target_args+=(--target "$t"); done
cmake --build "$folder" --parallel "$(nproc)" "${target_args[@]}"
echo "== $folder: built in $((SECONDS - started)) s"
