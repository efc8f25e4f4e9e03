#!/usr/bin/env bash
# DIR as a caller meets it: the built door on an fd: socket line lists a
# directory of 10,000 and one of 100,000 files, timed from the Enter that
# ends the command line until the next prompt asks where the cursor is;
# side by side with ls -l of the same directory read to the end from a pipe.
# Each figure is the median of several runs, in milliseconds; the last line
# compares the 100,000-file run with the 10,000-file one.
#
#   bench/door_dir_bench.sh [RUNS] [build-dir]   (default 5, build/; built first)
#
# BENCH_SMOKE=1: one run over 100 and 1,000 files, to see that it works.
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-5}"
[ -n "${BENCH_SMOKE:-}" ] && runs=1
build="${2:-build}"
source bench/lib/node.sh
bench_build "$build"

bench_work door-dir-bench

# An ANSI caller on COM1 with an hour left.
bench_node "$node" 60 GR

PYTHONPATH=bench/lib python3 - "$korax" "$node" "$work" "$runs" <<'PY'
import os, statistics, subprocess, sys, time

from socket_door import SocketDoor

korax, node, work, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])

def make_files(directory, count):
    os.makedirs(directory)
    for i in range(count):
        with open(os.path.join(directory, "f%07d.zip" % i), "wb") as f:
            f.write(b"x" * (i % 4096))

def time_ls(directory):
    start = time.perf_counter()
    with subprocess.Popen(["ls", "-l", directory], stdout=subprocess.PIPE) as ls:
        while ls.stdout.read(1 << 16):
            pass
    return (time.perf_counter() - start) * 1000

print("%-14s %10s %10s %8s" % ("files", "DIR ms", "ls -l ms", "DIR/ls"))
medians = {}
small, large = (100, 1000) if os.environ.get("BENCH_SMOKE") else (10000, 100000)
for count, name in ((small, "F%d" % small), (large, "F%d" % large)):
    directory = os.path.join(work, name)
    make_files(directory, count)
    door = SocketDoor(korax, node, KORAX_DRIVE_D=work)
    door.run("DIR D:\\" + name, b"bytes free") * 1000  # warms the caches for both
    time_ls(directory)
    dirs, lss = [], []
    for _ in range(runs):
        dirs.append(door.run("DIR D:\\" + name, b"bytes free") * 1000)
        lss.append(time_ls(directory))
    door.close()
    d, l = statistics.median(dirs), statistics.median(lss)
    medians[count] = d
    print("%-14d %10.1f %10.1f %8.2f" % (count, d, l, d / l), flush=True)
print("DIR of {:,} files / DIR of {:,} files: {:.2f}".format(large, small, medians[large] / medians[small]))
PY
