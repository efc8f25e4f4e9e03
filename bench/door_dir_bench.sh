#!/usr/bin/env bash
# DIR as a caller meets it, side by side with ls -l: the built door on an fd:
# socket line lists directories of 10,000 and 100,000 files (on the disk)
# and of 1,000,000 (on tmpfs, /dev/shm), each once with names that are valid
# 8.3 names and once with long names that all need aliases; timed from the
# Enter that ends the command line until the next prompt asks where the
# cursor is, against ls -l of the same directory read to the end from a
# pipe. Runs alternate between the two; each line gives the medians with the
# least and greatest in milliseconds, their ratio (door / ls), and the peak
# memory of each: the whole peak in MiB, and in bytes a name what the peak
# grew by with the listing (for the door, over its peak at the prompt, in a
# door of its own; for ls, over its peak for an empty directory). The last
# lines give the growth from 100,000 to 1,000,000 names.
#
#   bench/door_dir_bench.sh [RUNS] [build-dir] [SIZES]   (default 5, build/, "10000 100000 1000000"; built first)
#
# BENCH_SMOKE=1: one run over 100 and 1,000 files, to see that it works.
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-5}"
sizes="${3:-10000 100000 1000000}"
if [ -n "${BENCH_SMOKE:-}" ]; then
  runs=1 sizes="100 1000"
fi
build="${2:-build}"
source bench/lib/node.sh
bench_build "$build"

bench_work door-dir-bench
memory="$(mktemp -d /dev/shm/korax-door-dir-bench-XXXXXX)"
trap 'rm -rf "$work" "$memory"' EXIT

# An ANSI caller on COM1 with a day left.
bench_node "$node" 1440 GR

PYTHONPATH=bench/lib python3 - "$korax" "$node" "$work" "$memory" "$runs" $sizes <<'PY'
import os, subprocess, sys, time

from side_by_side import report
from socket_door import SocketDoor

korax, node, work, memory, runs = sys.argv[1:6]
runs = int(runs)
sizes = [int(size) for size in sys.argv[6:]]
PATTERNS = (("8.3", "f%07d.zip"), ("long", "upload number %07d of the files area.zip"))

def make_files(directory, count, pattern):
    os.makedirs(directory)
    for i in range(count):
        with open(os.path.join(directory, pattern % i), "wb") as f:
            f.write(b"x" * (i % (512 if count > 100000 else 4096)))

def ls(directory):
    """Seconds of ls -l of the directory into a pipe."""
    start = time.perf_counter()
    with subprocess.Popen(["ls", "-l", directory], stdout=subprocess.PIPE) as process:
        while process.stdout.read(1 << 16):
            pass
    return time.perf_counter() - start

def ls_peak(directory):
    """Peak resident bytes of ls -l of the directory, from GNU time (a
    child of this Python would start with this Python's pages counted)."""
    done = subprocess.run(["/usr/bin/time", "-f", "%M", "ls", "-l", directory],
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=True)
    return int(done.stderr.split()[-1]) * 1024

def peak(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) * 1024
    raise SystemExit("no peak for %d" % pid)

medians = {}
os.makedirs(os.path.join(work, "EMPTY"))
ls_base = min(ls_peak(os.path.join(work, "EMPTY")) for _ in range(3))
for count in sizes:
    for kind, pattern in PATTERNS:
        root = memory if count >= 1000000 else work
        name = "%s%d" % ("L" if kind == "long" else "S", count)
        make_files(os.path.join(root, name), count, pattern)
        command = "DIR D:\\" + name
        # Memory: a fresh door, its peak before and after one listing.
        door = SocketDoor(korax, node, KORAX_DRIVE_C=work, KORAX_DRIVE_D=root)
        before = peak(door.process.pid)
        door.run(command, b"bytes free")  # also warms the caches for both
        door_peak = peak(door.process.pid)
        door.close()
        door = SocketDoor(korax, node, KORAX_DRIVE_C=work, KORAX_DRIVE_D=root)
        dirs, lss = [], []
        for _ in range(runs):
            dirs.append(door.run(command, b"bytes free"))
            lss.append(ls(os.path.join(root, name)))
        door.close()
        medians[(count, kind)] = sorted(dirs)[len(dirs) // 2]
        report("DIR %d %s names" % (count, kind), dirs, "ls -l", lss, "ms", scale=1000, digits=1,
               ratio_name="door/ls")
        ls_most = ls_peak(os.path.join(root, name))
        print("%-34s door %.1f MiB, %.0f bytes a name | ls -l %.1f MiB, %.0f bytes a name" %
              ("  peak memory", door_peak / 2**20, (door_peak - before) / count, ls_most / 2**20,
               (ls_most - ls_base) / count), flush=True)
        subprocess.run(["rm", "-rf", os.path.join(root, name)], check=True)
small, large = sizes[-2:] if len(sizes) >= 2 else (sizes[0], sizes[0])
for kind, _ in PATTERNS:
    print("DIR of {:,} {} names / of {:,}: {:.2f}".format(
        large, kind, small, medians[(large, kind)] / medians[(small, kind)]))
PY
