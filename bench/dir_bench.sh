#!/usr/bin/env bash
# DIR of directories of 10,000 and 100,000 files against ls -l on the same
# directories, side by side in one run; once with names that are valid 8.3
# names and once with long names that all need aliases. Each directory is
# listed in a process of its own, whose peak resident memory is given too.
#
# Usage: bench/dir_bench.sh [RUNS]   (builds into build/ first)
# BENCH_SMOKE=1: one run over 100 and 1,000 files, to see that it works.
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-5}"
small=10000
large=100000
if [ -n "${BENCH_SMOKE:-}" ]; then
  runs=1 small=100 large=1000
fi
scripts/build.sh build >/dev/null

work="$(mktemp -d /tmp/korax-dir-bench-XXXXXX)"
trap 'rm -rf "$work"' EXIT

driver="$work/dir_bench_driver"
# shellcheck disable=SC2046
g++ -std=c++20 -O2 -Isrc bench/dir_bench_driver.cpp build/libkorax_core.a \
  $(pkg-config --libs ncursesw libtelnet) -o "$driver"

make_files() {  # directory count pattern
  mkdir -p "$1"
  python3 - "$1" "$2" "$3" <<'PY'
import os, sys
directory, count, pattern = sys.argv[1], int(sys.argv[2]), sys.argv[3]
for i in range(count):
    with open(os.path.join(directory, pattern % i), "wb") as f:
        f.write(b"x" * (i % 4096))
PY
}

make_files "$work/short-$small" "$small" "f%07d.zip"
make_files "$work/short-$large" "$large" "f%07d.zip"
make_files "$work/long-$small" "$small" "upload number %07d of the files area.zip"
make_files "$work/long-$large" "$large" "upload number %07d of the files area.zip"

"$driver" "$runs" "$work/short-$small" "$work/short-$large" "$work/long-$small" "$work/long-$large"
