#!/usr/bin/env bash
# Installs the packages, builds, writes the demo board's files with
# korax-boardfiles and runs the door on the demo node in this terminal, in
# local mode, as a board would start it for a caller.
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
scripts/build.sh build

# The demo uses the default drives: drive C is the host root, so the host
# directory /a/b is C:\a\b.
while read -r name; do unset "$name"; done < <(compgen -e | grep '^KORAX_DRIVE_' || true)
dos_dir() {
  local path="${1//\//\\}"
  printf 'C:%s\\' "$path"
}

# The board's files, with DataDir pointing at the node directory.
mkdir -p build/demo
DATA_DIR="$(dos_dir "$root/demo/node")" awk '
  { i = index($0, "@NODE_DIR@"); if (i) $0 = substr($0, 1, i - 1) ENVIRON["DATA_DIR"] substr($0, i + 10); print }
' demo/board.txt > build/demo/board.txt
build/korax-boardfiles write build/demo/board.txt demo/node >/dev/null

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
exec "$root/build/korax" "@$(dos_dir "$root/demo")korax.cfg" \
  "/D:$(dos_dir "$root/$doorsys_dir")" "/T:$(dos_dir "$root/demo/node")" "$@"
