#!/usr/bin/env bash
# Installs what is missing, builds everything (Release) and runs every test under a private X server.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

run_suite() {
    local folder=$1
    # Tests that touch presets or settings use this folder as HOME, never the user's.
    rm -rf "$folder/test-home" "$folder/test-output"
    mkdir -p "$folder/test-home" "$folder/test-output"
    # One display for the whole run; tests that need a display of their own start one.
    local started=$SECONDS
    VELTRANE_SHARED_DISPLAY=1 scripts/with-display.sh ctest --test-dir "$folder" --output-on-failure --parallel "$(nproc)" --timeout 900
    echo "== $folder: tested in $((SECONDS - started)) s"
}

# Release: every test, the real-time safety test and the benchmarks' build.
scripts/build.sh build Release -DVELTRANE_BUILD_TESTS=ON
run_suite build

# The audio engines and their tests alone, with every vector path switched off, as on a target
# without SSE2: they must build and render the reference checksums the vector build renders.
scripts/build.sh build-scalar Release -DVELTRANE_ENGINES_ONLY=ON -DVELTRANE_VECTOR_PATHS=OFF
run_suite build-scalar

# The same tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
scripts/build.sh build-asan RelWithDebInfo -DVELTRANE_BUILD_TESTS=ON -DVELTRANE_SANITIZE=ON
run_suite build-asan
