#!/usr/bin/env bash
# UNZIP as a caller meets it, side by side with unzip alone: the built door
# on an fd: socket line extracts a 1 GiB archive (16 members of 64 MiB of
# random data, stored) through its staging directory, timed from the Enter
# that ends the command line until the next prompt, against the same unzip
# command line run directly into a directory on the same file system. Each
# figure is the median of several runs, each into an empty directory; the
# ratio is the door's speed as a share of unzip's.
#
#   bench/door_unzip_bench.sh [RUNS] [build-dir]   (default 3, build/; built first)
#
# BENCH_SMOKE=1: one run over 8 MiB, to see that it works.
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-3}"
[ -n "${BENCH_SMOKE:-}" ] && runs=1
build="${2:-build}"
source bench/lib/node.sh
bench_build "$build"

bench_work unzip-bench
mkdir -p "$work/files"

# An ANSI caller on COM1 with an hour left. The node's files are on drive
# N, which no child reaches (access none), the archive on drive D; the
# board has the demo's ZIP archiver.
bench_node "$node" 60 GR
cat > "$node/board.txt" <<'BOARD'
[config]
DataDir = N:\
[archiver 0]
Active = yes
Extension = ZIP
ExtractCommand = unzip -o -C ~AF ~AI -d ~AP
BOARD
"$boardfiles" write "$node/board.txt" "$node" >/dev/null

PYTHONPATH=bench/lib python3 - "$korax" "$node" "$work/files" "$runs" <<'PY'
import os, shutil, statistics, subprocess, sys, time

from socket_door import SocketDoor

korax, node, files, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
smoke = bool(os.environ.get("BENCH_SMOKE"))
member_size = (512 << 10) if smoke else (64 << 20)
members = 16

# The members hold data everywhere and are stored, so that both sides do
# the same work, which is the writing.
source = os.path.join(files, "source")
os.makedirs(source)
block = os.urandom(1 << 19)
for n in range(members):
    with open(os.path.join(source, "M%02d.BIN" % n), "wb") as out:
        for _ in range(member_size // len(block)):
            out.write(block)
archive = os.path.join(files, "BIG.ZIP")
subprocess.run(["zip", "-q", "-0", "-j", archive] +
               [os.path.join(source, name) for name in sorted(os.listdir(source))], check=True)
shutil.rmtree(source)
size = os.path.getsize(archive)

def time_unzip(target):
    os.makedirs(target)
    start = time.perf_counter()
    subprocess.run(["unzip", "-o", "-C", archive, "*", "-d", target], check=True,
                   stdout=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
    return time.perf_counter() - start

def in_a_door(target):
    os.makedirs(target)
    door = SocketDoor(korax, node, KORAX_DRIVE_D=files, KORAX_DRIVE_N=node,
                      KORAX_ACCESS_N="none")
    door.caller.settimeout(600)  # a door that never answers fails the run
    seconds = door.run("UNZIP D:\\BIG.ZIP D:\\OUT", b"extracting")
    door.close()
    if sorted(os.listdir(target)) != ["M%02d.BIN" % n for n in range(members)]:
        raise SystemExit("the door's UNZIP did not bring every member into place")
    return seconds

doors, unzips = [], []
for run in range(runs + 1):
    target = os.path.join(files, "OUT")
    seconds = in_a_door(target)
    shutil.rmtree(target)
    unzip_seconds = time_unzip(target)
    shutil.rmtree(target)
    if run > 0:  # the first run of each warms the caches
        doors.append(seconds)
        unzips.append(unzip_seconds)

d, u = statistics.median(doors), statistics.median(unzips)
print("%-34s %8.3f s %8.1f MB/s | %-14s %8.3f s %8.1f MB/s | door/unzip speed %.2f" %
      ("UNZIP %d MiB (door, staging)" % (size >> 20), d, size / d / 1e6, "unzip alone", u,
       size / u / 1e6, u / d), flush=True)
PY
