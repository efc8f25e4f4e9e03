#!/usr/bin/env bash
# cmake --install into a temporary prefix, then the programs and their man
# pages used from there, as a sysop would after installing.
#
#   tests/install/install_test.sh BUILD-DIR
set -euo pipefail
build="$1"
prefix="$(mktemp -d /tmp/korax-install-XXXXXX)"
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

# The door's usage text, on standard error, with no terminal and no node.
usage="$(cd "$prefix" && KORAX_CONSOLE=none "$prefix/bin/korax" '/?' 2>&1 >/dev/null </dev/null)" ||
  fail "korax /? did not end with 0"
grep -qxF 'KORAX [/E+|-] [/W+|-] [/C+|-] [/D:path] [/T:path] [/O:n] [@cfg]' <<<"$usage" ||
  fail "korax /? from the prefix did not show the usage text: $usage"

help="$("$prefix/bin/korax-boardfiles" --help)" || fail "korax-boardfiles --help did not end with 0"
grep -q '^    korax-boardfiles write DESCRIPTION OUTDIR$' <<<"$help" ||
  fail "korax-boardfiles --help from the prefix did not show its help"

# Every installed program has its page; each one reads without a warning
# and has the NAME line whatis and apropos index.
pages=0
for program in "$prefix"/bin/*; do
  name="$(basename "$program")"
  page="$prefix/share/man/man1/$name.1"
  [ -f "$page" ] || fail "$name has no man page"
  text="$(MANWIDTH=80 man --warnings -l "$page" 2>"$prefix/warnings")" || fail "man -l $page failed"
  [ ! -s "$prefix/warnings" ] || fail "man -l $page warned: $(cat "$prefix/warnings")"
  grep -q "^NAME" <<<"$text" || fail "$page shows no NAME section"
  lexgrog "$page" | grep -q ": \"$name - " || fail "$page has no NAME line for whatis"
  pages=$((pages + 1))
done
# The first two programs' help texts are on their pages.
man -l "$prefix/share/man/man1/korax.1" | grep -q 'Careful mode (+)' || fail "korax.1 lacks the usage text"
man -l "$prefix/share/man/man1/korax-boardfiles.1" | grep -q 'dump FILE' ||
  fail "korax-boardfiles.1 lacks the help text"

# The programs are installed without their debug information.
for program in "$prefix"/bin/*; do
  ! readelf -S "$program" | grep -q '\.debug_info' || fail "$(basename "$program") is installed unstripped"
done
# The samples: the board description, written into board files by the
# installed tool, and the configuration file.
samples="$prefix/share/korax"
[ -f "$samples/korax.cfg" ] || fail "no sample korax.cfg in $samples"
[ -f "$samples/board.txt" ] || fail "no sample board.txt in $samples"
mkdir "$prefix/node"
"$prefix/bin/korax-boardfiles" write "$samples/board.txt" "$prefix/node" >/dev/null ||
  fail "the installed korax-boardfiles could not write the sample board.txt"
[ -f "$prefix/node/PROTOCOL.DAT" ] || fail "the sample board.txt gave no PROTOCOL.DAT"
echo "installed and used $pages programs with their man pages from $prefix"
