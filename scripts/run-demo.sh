#!/usr/bin/env bash
# Installs the packages, builds, and runs the door in local mode in this terminal.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-packages.sh
scripts/build.sh build >/dev/null
exec build/korax "$@"
