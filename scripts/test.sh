#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds the debug build and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test
cmake --workflow --preset "${1:-debug}"
