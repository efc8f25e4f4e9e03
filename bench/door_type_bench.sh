#!/usr/bin/env bash
# TYPE as a caller meets it, side by side with cat: the built door on an fd:
# socket line types a 100 MB text to the caller, read to the end, against
# cat of the same file into the same kind of socket; once each for a text
# whose lines end in LF (a host's text), in CR LF (a DOS text) and in CR
# alone. Each run has a door of its own, as each cat is a process of its
# own (start-up is not timed: from the Enter of the command line to the
# next prompt); runs alternate between the two after a warm-up of each.
# Each line gives the medians with the least and greatest in seconds and
# their ratio (door / cat).
#
#   bench/door_type_bench.sh [RUNS] [build-dir]   (default 7, build/; built first)
#
# BENCH_SMOKE=1: one run over 1 MB, to see that it works.
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-7}"
[ -n "${BENCH_SMOKE:-}" ] && runs=1
build="${2:-build}"
source bench/lib/node.sh
bench_build "$build"

bench_work type-bench
mkdir -p "$work/files"

# An ANSI caller on COM1 with a day left.
bench_node "$node" 1440 GR

PYTHONPATH=bench/lib python3 - "$korax" "$node" "$work/files" "$runs" <<'PY'
import os, socket, subprocess, sys, time

from side_by_side import report
from socket_door import SocketDoor

korax, node, files, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
size = (1 if os.environ.get("BENCH_SMOKE") else 100) * 1000 * 1000
LINE = b"The quick brown fox jumps over the lazy dog; KORAX types this line again."

def time_cat(path):
    reader, writer = socket.socketpair()
    start = time.perf_counter()
    cat = subprocess.Popen(["cat", path], stdout=writer)
    writer.close()
    while reader.recv(1 << 16):
        pass
    cat.wait()
    reader.close()
    return time.perf_counter() - start

def time_type(name):
    door = SocketDoor(korax, node, KORAX_DRIVE_D=os.path.dirname(files))
    seconds = door.run("TYPE D:\\FILES\\" + name, None)  # the next cursor question is the prompt's
    door.close()
    return seconds

for name, end in (("LF.TXT", b"\n"), ("CRLF.TXT", b"\r\n"), ("CR.TXT", b"\r")):
    path = os.path.join(files, name)
    with open(path, "wb") as out:
        line = LINE + end
        out.write(line * (size // len(line)))
    types, cats = [], []
    for run in range(runs + 1):
        seconds = time_type(name)
        cat_seconds = time_cat(path)
        if run > 0:  # the first of each warms the caches
            types.append(seconds)
            cats.append(cat_seconds)
    report("TYPE %d MB, %s lines" % (size // 1000000, name[:-4].replace("CRLF", "CR LF")), types,
           "cat", cats, "s", digits=3, ratio_name="door/cat")
    os.remove(path)
PY
