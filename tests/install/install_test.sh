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
# The sections a sysop looks for, after the usage text, on an 80-column page.
korax_page="$(MANWIDTH=80 man -l "$prefix/share/man/man1/korax.1")"
for section in 'FURTHER SWITCHES' ENVIRONMENT FILES 'EXIT STATUS' SIGNALS EXAMPLES 'SEE ALSO'; do
  grep -qx "$section" <<<"$korax_page" || fail "korax.1 lacks the $section section"
done
for setting in KORAX_COMn KORAX_CONSOLE KORAX_DRIVE_X KORAX_ACCESS_X KORAX_LABEL_X \
  KORAX_SET_CLOCK KORAX_CHARSET KORAX_DEL_KEY KORAX_WATCH KORAX_LOG KORAX_CHILD_LOG \
  KORAX_SCREEN_DUMP KORAX_LINE_SPEED KORAX_DISK_RESERVE KORAX_CONFINE KORAX_EXT_NETWORK \
  KORAX_START_FAILURE_EXIT; do
  grep -qE "^ +$setting " <<<"$korax_page" || fail "korax.1's ENVIRONMENT lacks $setting"
done
grep -q '^ *door32.sys  ' <<<"$korax_page" || fail "korax.1's FILES lacks door32.sys"
# The board description's tables keep their columns: a continued row stays
# under its column, and no line runs past the page.
boardfiles_page="$(MANWIDTH=80 man -l "$prefix/share/man/man1/korax-boardfiles.1")"
grep -qE '^ {20,}ExtractCommand, ListCommand$' <<<"$boardfiles_page" ||
  fail "korax-boardfiles.1's sections table lost its columns"
grep -qE '^ {30,}trailing backslash: the door opens$' <<<"$boardfiles_page" ||
  fail "korax-boardfiles.1's fields table lost its columns"
! awk 'length($0) > 80' <<<"$boardfiles_page" | grep -q . || fail "korax-boardfiles.1 runs past 80 columns"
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
