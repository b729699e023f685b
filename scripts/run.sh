#!/usr/bin/env bash
# Installs what is missing, builds the Release standalone program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
scripts/build.sh build-release Release -DVELTRANE_BUILD_TESTS=OFF -- VeltraneSiren_Standalone
exec "build-release/VeltraneSiren_artefacts/Release/Standalone/Veltrane Siren" "$@"
