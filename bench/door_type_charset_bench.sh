#!/usr/bin/env bash
# TYPE of a CP437 text to a caller whose terminal decodes UTF-8 against TYPE
# of the same text to a CP437 caller: the built door on an fd: socket line,
# timed from the Enter that ends the command line until the next prompt,
# the caller reading everything. The text is a board's menu drawn with
# double lines around lines of accented words, and a bulletin of prose with
# an accented word here and there under a boxed title, 100 MB of each.
# Each figure is the median of several
# runs, each run a door of its own; the ratio is the UTF-8 caller's speed as
# a share of the CP437 caller's (the target: at least 0.5). The UTF-8 caller
# gets more bytes (a character from 128 up is two or three), and the line
# carries them too.
#
#   bench/door_type_charset_bench.sh [RUNS] [build-dir]   (default 3, build/; built first)
#
# BENCH_SMOKE=1: one run over 1 MB, to see that it works.
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-3}"
[ -n "${BENCH_SMOKE:-}" ] && runs=1
build="${2:-build}"
source bench/lib/node.sh
bench_build "$build"

bench_work type-charset-bench
mkdir -p "$work/files"

# An ANSI caller on COM1 with an hour left.
bench_node "$node" 60 GR

PYTHONPATH=bench/lib python3 - "$korax" "$node" "$work/files" "$runs" <<'PY'
import os, statistics, sys, time

from socket_door import SocketDoor

korax, node, files, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
smoke = bool(os.environ.get("BENCH_SMOKE"))
size = (1 if smoke else 100) * 1000 * 1000

# A board's menu: a third of its lines a double border, every byte from 128
# up (three bytes each in UTF-8), the rest accented words between double
# and single bars.
border = b"\xc9" + b"\xcd" * 74 + b"\xbb\r\n"
words = b"\xba Caf\x82 cr\x8ame br\x81l\x82e \xb3 \x9c 3.50 \xb3 Gr\x81\xe1" \
        b"e aus M\x81nchen \xb3 na\x8bve \xb3 se\xa4or"
menu = border + (words.ljust(75) + b"\xba\r\n") * 2
# A bulletin: a boxed title, then prose with an accented word here and there.
title = b"\xda" + b"\xc4" * 30 + b"\xbf\r\n\xb3 Bulletin of the file area     \xb3\r\n\xc0" + \
        b"\xc4" * 30 + b"\xd9\r\n"
prose = b"The caf\x82 upstairs sells the new disks for \x9c3; na\x8bve callers ask twice.\r\n" + \
        b"Uploads of more than 1.44 MB go to the second area, downloads to the first.\r\n"
bulletin = title + prose * 10

def make(name, block):
    path = os.path.join(files, name)
    with open(path, "wb") as out:
        out.write(block * (size // len(block)))
    return sum(1 for b in block if b >= 0x80) / len(block)

texts = [("MENU.TXT", "a menu", make("MENU.TXT", menu)),
         ("BULLETIN.TXT", "a bulletin", make("BULLETIN.TXT", bulletin))]

def in_a_door(name, charset):
    door = SocketDoor(korax, node, KORAX_DRIVE_D=os.path.dirname(files), KORAX_CHARSET=charset)
    door.caller.sendall(b"TYPE D:\\FILES\\" + name.encode() + b"\r")
    start = time.perf_counter()
    received = door.until_prompt(None)  # the next cursor question is the prompt's
    seconds = time.perf_counter() - start
    door.close()
    return seconds, received

for name, what, high in texts:
    results = {}
    for charset in ("cp437", "utf8"):
        times, received = [], 0
        for run in range(runs + 1):
            seconds, received = in_a_door(name, charset)
            if run > 0:  # the first run warms the caches
                times.append(seconds)
        results[charset] = (statistics.median(times), received)
    print("TYPE of %d MB of CP437 text, %s (%.0f%% of its bytes from 128 up), median of %d runs:" %
          (size // 1000000, what, high * 100, runs))
    for charset, label in (("cp437", "to a CP437 caller"), ("utf8", "to a UTF-8 caller")):
        seconds, received = results[charset]
        print("  %-20s %8.3f s %8.1f MB/s of text, %8.1f MB sent" %
              (label, seconds, size / seconds / 1e6, received / 1e6), flush=True)
    print("  UTF-8 / CP437 speed  %8.2f" % (results["cp437"][0] / results["utf8"][0]), flush=True)
PY
