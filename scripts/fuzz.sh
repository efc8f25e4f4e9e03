#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each for
# the given number of seconds (default 180). The corpus grows in
# build-fuzz/corpus/<target>; crashes land in build-fuzz/crashes/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-180}"
scripts/install-packages.sh
CC=clang CXX=clang++ scripts/build.sh build-fuzz -DKORAX_FUZZ=ON -DKORAX_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo
mkdir -p build-fuzz/crashes
for target in build-fuzz/fuzz/*_fuzz; do
  name="$(basename "$target" _fuzz)"
  mkdir -p "build-fuzz/corpus/$name"
  dictionary=()
  [ -f "fuzz/$name.dict" ] && dictionary=(-dict="fuzz/$name.dict")
  echo "== $name for ${seconds}s"
  "$target" "build-fuzz/corpus/$name" "${dictionary[@]}" -max_total_time="$seconds" \
    -max_len=4096 -artifact_prefix="build-fuzz/crashes/$name-" -print_final_stats=1
done
