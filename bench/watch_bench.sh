#!/usr/bin/env bash
# What watching a node costs the door: its CPU time idle at the prompt for
# 30 s with two watchers attached, and the caller's DIR of 10,000 files
# without a watcher, with one that reads everything, and with one that
# reads nothing (it falls behind and is skipped). The door runs on an fd:
# socket line with KORAX_WATCH; the watchers are plain socket clients.
# DIR figures are medians of several runs in milliseconds, from the Enter
# that ends the command line until the next prompt asks where the cursor is.
#
#   bench/watch_bench.sh [RUNS] [build-dir]   (default 5, build/; built first)
#
# IDLE_SECONDS changes the idle phase; BENCH_SMOKE=1: one second idle and
# one run over 1,000 files, to see that it works.
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-5}"
[ -n "${BENCH_SMOKE:-}" ] && runs=1
build="${2:-build}"
source bench/lib/node.sh
bench_build "$build"

bench_work watch-bench

# An ANSI caller on COM1 with an hour left.
bench_node "$node" 60 GR

idle="${IDLE_SECONDS:-30}"
[ -n "${BENCH_SMOKE:-}" ] && idle=1
PYTHONPATH=bench/lib python3 - "$korax" "$node" "$work" "$runs" "$idle" <<'PY'
import os, socket, statistics, subprocess, sys, threading, time

from socket_door import SocketDoor

korax, node, work, runs, idle = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
SOCKET = os.path.join(work, "node.sock")

class Door(SocketDoor):
    def __init__(self, watched):
        settings = {"KORAX_DRIVE_D": work}
        if watched:
            settings["KORAX_WATCH"] = SOCKET
        super().__init__(korax, node, **settings)

    def cpu_seconds(self):
        with open("/proc/%d/schedstat" % self.process.pid) as stat:
            return int(stat.read().split()[0]) / 1e9

class Watcher:
    """A watcher on the door's socket; it reads everything, or nothing."""
    def __init__(self, reading):
        self.socket = socket.socket(socket.AF_UNIX)
        self.socket.connect(SOCKET)
        self.received = 0
        if reading:
            threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        while True:
            data = self.socket.recv(1 << 16)
            if not data:
                return
            self.received += len(data)

door = Door(True)
watchers = [Watcher(True), Watcher(True)]
time.sleep(1)
start = door.cpu_seconds()
time.sleep(idle)
cpu = door.cpu_seconds() - start
print("idle at the prompt, two watchers: %.5f CPU s in %d s (%.4f%% of one core)" % (cpu, idle, 100 * cpu / idle))
door.close()

count = 1000 if os.environ.get("BENCH_SMOKE") else 10000
directory = os.path.join(work, "F%d" % count)
os.makedirs(directory)
for i in range(count):
    with open(os.path.join(directory, "f%07d.zip" % i), "wb") as f:
        f.write(b"x" * (i % 4096))

print("%-34s %10s %8s" % ("DIR of %d files" % count, "ms", "ratio"))
baseline = None
for name, watched, reading in (("no watcher", False, None), ("a watcher reading all", True, True),
                               ("a watcher reading nothing", True, False)):
    door = Door(watched)
    watcher = Watcher(reading) if watched else None
    door.run("DIR D:\\F%d" % count, b"bytes free") * 1000  # warms the caches
    times = [door.run("DIR D:\\F%d" % count, b"bytes free") * 1000 for _ in range(runs)]
    door.close()
    median = statistics.median(times)
    baseline = baseline or median
    print("%-34s %10.1f %8.2f" % (name, median, median / baseline), flush=True)
PY
