#!/usr/bin/env bash
# Builds the benchmarks into build-bench/, optimised as the door ships, and
# runs them: the Google Benchmark binary first, then every bench/*.sh (each
# builds what it needs itself). Arguments go to the benchmark binary (for
# instance --benchmark_filter=Emulation).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-packages.sh
scripts/build.sh build-bench -DKORAX_BENCH=ON -DKORAX_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
build-bench/bench/korax_bench "$@"
for script in bench/*.sh; do
  [ -e "$script" ] || continue
  echo "== $script"
  bash "$script"
done
