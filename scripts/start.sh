#!/usr/bin/env bash
# Installs what is missing, builds a release build and starts Tavrel.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh run
cmake --preset release >/dev/null
cmake --build --preset release --target tavrel
exec build/release/app/tavrel "$@"
