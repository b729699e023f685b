#!/usr/bin/env bash
# Installs what is missing, builds everything (Release) and runs every test under a private X server.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
scripts/build.sh build Release -DVELTRANE_BUILD_TESTS=ON

# Tests that touch presets or settings use this folder as HOME, never the user's.
rm -rf build/test-home build/test-output
mkdir -p build/test-home build/test-output

scripts/with-display.sh ctest --test-dir build --output-on-failure --parallel "$(nproc)" --timeout 900
