#!/usr/bin/env bash
# Configures and builds KORAX in build/ (or the directory given as $1).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${1:-build}"
shift || true
# Configuring says nothing worth reading unless it fails (on standard error).
cmake -S . -B "$build_dir" -G Ninja "$@" >/dev/null
cmake --build "$build_dir"
