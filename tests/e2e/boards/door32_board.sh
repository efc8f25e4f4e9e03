#!/bin/sh
# A stand-in for a Linux board that runs native doors: it writes the node's
# door32.sys for the caller and starts the door the way its door entry does,
# with nothing but the drop file's directory, and no KORAX_ setting.
#
#   door32_board.sh NODE-DIR KORAX COMM-TYPE HANDLE
#
# The caller's socket (comm type 2) is the descriptor HANDLE the board
# inherited and hands on.
set -eu
node="$1" korax="$2" comm="$3" handle="$4"
for setting in $(env | sed -n 's/^\(KORAX_[A-Z0-9_]*\)=.*/\1/p'); do
  # The screen dump is the test's window onto the local screen; a board
  # sets none of these.
  [ "$setting" = KORAX_SCREEN_DUMP ] || unset "$setting"
done
# Comm type, handle, speed, board, user record, real name, handle (alias),
# security level, minutes left, emulation (1: ANSI), node.
printf '%s\r\n' "$comm" "$handle" 38400 "Stand-in BBS 1.0" 7 "Ann Caller" ann 50 42 1 3 \
  >"$node/door32.sys"
cd "$node"
exec "$korax" "/D:$node"
