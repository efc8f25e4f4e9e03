#!/usr/bin/env bash
# Installs the packages, builds, and runs every test (unit and end-to-end).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-packages.sh
scripts/build.sh build
ctest --test-dir build --output-on-failure -j "$(nproc)"
