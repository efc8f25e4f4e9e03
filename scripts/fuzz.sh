#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each for
# the given number of seconds (default 180). A target NAME_fuzz starts from
# the seeds in fuzz/corpus/<dir> whose name begins NAME, and uses
# fuzz/NAME.dict when there is one; its corpus grows in build-fuzz/corpus/NAME
# and crashes land in build-fuzz/crashes/. A target that leaves a scratch
# directory behind in the temporary directory fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-180}"
scripts/install-packages.sh
CC=clang CXX=clang++ scripts/build.sh build-fuzz -DKORAX_FUZZ=ON -DKORAX_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo
mkdir -p build-fuzz/crashes
scratch_directories() {
  find "${TMPDIR:-/tmp}" -maxdepth 1 -name 'korax-*-fuzz-*' 2>/dev/null | sort
}
for target in build-fuzz/fuzz/*_fuzz; do
  name="$(basename "$target" _fuzz)"
  mkdir -p "build-fuzz/corpus/$name"
  options=(-max_total_time="$seconds" -max_len=4096 -print_final_stats=1
           -artifact_prefix="build-fuzz/crashes/$name-")
  [ -f "fuzz/$name.dict" ] && options+=(-dict="fuzz/$name.dict")
  seeds=()
  for dir in fuzz/corpus/*/; do
    [ -d "$dir" ] && [[ "$name" == "$(basename "$dir")"* ]] && seeds+=("$dir")
  done
  echo "== $name for ${seconds}s"
  before="$(scratch_directories)"
  "$target" "${options[@]}" "build-fuzz/corpus/$name" "${seeds[@]}"
  left="$(comm -13 <(echo "$before") <(scratch_directories))"
  if [ -n "$left" ]; then
    echo "$name left its scratch directories behind:" >&2
    echo "$left" >&2
    exit 1
  fi
done
