#!/usr/bin/env bash
# Installs the packages, builds, writes the demo board's files with
# korax-boardfiles into build/demo/node and runs the door on the demo node
# in this terminal, in local mode, as a board would start it for a caller.
#
#   scripts/run-demo.sh            local mode (DOOR.SYS says COM0:)
#   scripts/run-demo.sh --telnet   a caller on telnet 127.0.0.1 2323 (COM1:)
#
# Further arguments go to the door (for instance /C+ for careful mode).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

doorsys_dir=demo/node
if [ "${1:-}" = "--telnet" ]; then
  shift
  doorsys_dir=demo/telnet
  export KORAX_COM1="${KORAX_COM1:-listen:127.0.0.1:2323}"
fi

scripts/install-packages.sh
if [ ! -x build/korax ]; then
  echo "Building KORAX in build/ (the first build takes a minute or so) ..."
else
  echo "Bringing build/ up to date ..."
fi
# Only the two programs the demo runs, not the tests and tools beside them.
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target korax korax-boardfiles

# The demo's drives: C is the caller's file area, N the node's own
# directory (DOOR.SYS, the configuration file and the board's files) with
# access none, so the caller can neither see nor change it. Nothing else of
# the host is reachable.
while read -r name; do unset "$name"; done < <(compgen -e | grep -E '^KORAX_(DRIVE|ACCESS|LABEL)_' || true)
export KORAX_DRIVE_C="$root/build/demo/files"
export KORAX_DRIVE_N="$root/build/demo/node"
export KORAX_ACCESS_N=none

# The node: its DOOR.SYS, the configuration file and the board's files.
rm -rf build/demo/node
mkdir -p build/demo/node
cp "$doorsys_dir/DOOR.SYS" demo/korax.cfg build/demo/node/
build/korax-boardfiles write demo/board.txt build/demo/node >/dev/null

# The caller works on a fresh copy of the file area, with archives made by
# the real archivers.
rm -rf build/demo/files
cp -a demo/files build/demo/files
(
  cd build/demo/files
  mkdir -p ARCHIVES
  zip -q ARCHIVES/TEXTS.ZIP README.TXT BULLETIN.TXT docs/COMMANDS.TXT
  arj a -y ARCHIVES/TEXTS.ARJ README.TXT BULLETIN.TXT >/dev/null
)

if [ -n "${KORAX_COM1:-}" ] && [ "$doorsys_dir" = demo/telnet ]; then
  echo "KORAX waits for a caller: telnet ${KORAX_COM1#listen:}" | sed 's/:\([0-9]*\)$/ \1/'
fi
cd build/demo/files
exec "$root/build/korax" '@N:\KORAX.CFG' '/D:N:\' '/T:N:\' "$@"
