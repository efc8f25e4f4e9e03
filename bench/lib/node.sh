# The set-up the door benchmarks share; sourced by bench/*.sh from the
# checkout's root, never run on its own.

# bench_build BUILD_DIR: brings the build up to date and sets $korax and
# $boardfiles to its programs.
bench_build() {
  scripts/build.sh "$1" >/dev/null
  korax="$(realpath "$1/korax")"
  boardfiles="$1/korax-boardfiles"
}

# bench_work NAME: a scratch directory $work of its own for this run, removed
# when the script ends, with the node directory $node in it.
bench_work() {
  work="$(mktemp -d "/tmp/korax-$1-XXXXXX")"
  trap 'rm -rf "$work"' EXIT
  node="$work/node"
  mkdir -p "$node"
}

# bench_node NODE MINUTES GRAPHICS [BOARD_TEXT]: the node directory a board
# prepares for one caller, "Bench Caller" on COM1 at 38,400 bit/s with
# MINUTES left and the graphics mode GRAPHICS of DOOR.SYS line 20 (GR for an
# ANSI caller, NG for a plain one); and the board's files, with DataDir the
# node and BOARD_TEXT (further sections of a board description) after it.
bench_node() {
  local node="$1" minutes="$2" graphics="$3" board="${4:-}"
  {
    printf 'COM1:\r\n38400\r\n8\r\n1\r\nN\r\n\r\n\r\n\r\n\r\nBench Caller\r\n'
    printf '\r\n%.0s' {11..18}
    printf '%s\r\n%s\r\n' "$minutes" "$graphics"
    printf '\r\n%.0s' {21..26}
    printf 'Z\r\n'
  } > "$node/DOOR.SYS"
  {
    printf '[config]\nDataDir = C:%s\\\n' "$(printf '%s' "$node" | tr '/' '\\')"
    printf '%s' "$board"
  } > "$node/board.txt"
  "$boardfiles" write "$node/board.txt" "$node" >/dev/null
}
