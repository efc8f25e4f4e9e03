#!/usr/bin/env bash
# Builds the benchmarks into build-bench/, optimised as the door ships, and
# runs them: the Google Benchmark binary first, then every bench/*.sh (each
# builds what it needs itself). Arguments go to the benchmark binary (for
# instance --benchmark_filter=Emulation).
#
#   scripts/bench.sh --smoke   every benchmark once, for a moment, on small
#                              inputs: CI runs it so that a benchmark that
#                              breaks fails; no time is judged
set -euo pipefail
cd "$(dirname "$0")/.."
smoke=()
if [ "${1:-}" = "--smoke" ]; then
  shift
  export BENCH_SMOKE=1
  smoke=(--benchmark_min_time=0.001)
fi
scripts/install-packages.sh
scripts/build.sh build-bench -DKORAX_BENCH=ON -DKORAX_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
build-bench/bench/korax_bench "${smoke[@]}" "$@"
for script in bench/*.sh; do
  [ -e "$script" ] || continue
  echo "== $script"
  bash "$script"
done
