#!/usr/bin/env bash
# COPY and TYPE as a caller meets them, side by side with the host's own
# tools in one run: the built door on an fd: socket line copies a 1 GiB file
# (timed from the Enter that ends the command line until the next prompt)
# against cp --reflink=never of the same file on the same file system; and
# types a 100 MB text file to the line against cat of it into the same kind
# of socket, both read to the end by the caller. Each figure is the median of
# several runs; the ratio is the door's speed as a share of the tool's.
#
#   bench/door_copy_type_bench.sh [RUNS] [build-dir]   (default 3, build/; built first)
#
# BENCH_SMOKE=1: one run over 8 MiB and 1 MB, to see that it works.
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-3}"
[ -n "${BENCH_SMOKE:-}" ] && runs=1
build="${2:-build}"
source bench/lib/node.sh
bench_build "$build"

bench_work copy-type-bench
mkdir -p "$work/files"

# An ANSI caller on COM1 with an hour left.
bench_node "$node" 60 GR

PYTHONPATH=bench/lib python3 - "$korax" "$node" "$work/files" "$runs" <<'PY'
import os, socket, statistics, subprocess, sys, time

from socket_door import SocketDoor

korax, node, files, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
smoke = bool(os.environ.get("BENCH_SMOKE"))
copy_size = (8 if smoke else 1024) << 20
type_size = (1 if smoke else 100) * 1000 * 1000

def time_cp(source, target):
    start = time.perf_counter()
    subprocess.run(["cp", "--reflink=never", source, target], check=True)
    return time.perf_counter() - start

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

# The 1 GiB file holds data everywhere, so that no copy can skip holes.
source = os.path.join(files, "BIG.BIN")
with open(source, "wb") as out:
    block = os.urandom(1 << 20)
    for _ in range(copy_size >> 20):
        out.write(block)
text = os.path.join(files, "TEXT.TXT")
with open(text, "wb") as out:
    line = b"The quick brown fox jumps over the lazy dog; KORAX types this line again.\r\n"
    out.write(line * (type_size // len(line)))

# Each run has a door of its own, as each has a cp or a cat of its own (and
# as each call has on a board): a process's place on the machine weighs on
# what it takes, and one door for every run would weigh the same way on all.
def in_a_door(command, after):
    door = SocketDoor(korax, node, KORAX_DRIVE_D=os.path.dirname(files))
    seconds = door.run(command, after)
    door.close()
    return seconds

copies, cps = [], []
for run in range(runs + 1):
    target = os.path.join(files, "COPY.BIN")
    seconds = in_a_door("COPY D:\\FILES\\BIG.BIN D:\\FILES\\COPY.BIN /Y", b"file(s) copied")
    os.remove(target)
    cp_seconds = time_cp(source, target)
    os.remove(target)
    if run > 0:  # the first run of each warms the caches
        copies.append(seconds)
        cps.append(cp_seconds)
types, cats = [], []
for run in range(runs + 1):
    seconds = in_a_door("TYPE D:\\FILES\\TEXT.TXT", None)  # the next cursor question is the prompt's
    cat_seconds = time_cat(text)
    if run > 0:
        types.append(seconds)
        cats.append(cat_seconds)

def report(what, size, door_seconds, tool, tool_seconds):
    d, t = statistics.median(door_seconds), statistics.median(tool_seconds)
    print("%-30s %8.3f s %8.1f MB/s | %-22s %8.3f s %8.1f MB/s | door/tool speed %.2f" %
          (what, d, size / d / 1e6, tool, t, size / t / 1e6, t / d), flush=True)

report("COPY %d MiB (door, socket)" % (copy_size >> 20), copy_size, copies,
       "cp --reflink=never", cps)
report("TYPE %d MB (door, socket)" % (type_size // 1000000), type_size, types,
       "cat into a socket", cats)
PY
