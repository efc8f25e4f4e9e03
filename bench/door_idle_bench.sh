#!/usr/bin/env bash
# Nodes that sleep: many doors idle at their prompts, each on an fd: socket
# line with an ANSI caller who says nothing more, side by side with as many
# idle interactive bash shells on sockets of their own. For each process
# its wake-ups (voluntary context switches, from /proc) and CPU time over
# the idle span are counted; the figures are the median over the processes
# with the least and greatest, per minute, and the CPU of all of them
# together as a share of one core.
#
#   bench/door_idle_bench.sh [NODES] [SECONDS] [build-dir]   (default 200, 60, build/; built first)
#
# BENCH_SMOKE=1: 5 nodes idle for 2 seconds, to see that it works.
set -euo pipefail
cd "$(dirname "$0")/.."
nodes="${1:-200}"
seconds="${2:-60}"
if [ -n "${BENCH_SMOKE:-}" ]; then
  nodes=5 seconds=2
fi
build="${3:-build}"
source bench/lib/node.sh
bench_build "$build"

bench_work door-idle-bench

# An ANSI caller on COM1 with a day left.
bench_node "$node" 1440 GR

PYTHONPATH=bench/lib python3 - "$korax" "$node" "$nodes" "$seconds" <<'PY'
import os, socket, subprocess, sys, time

from side_by_side import report
from socket_door import SocketDoor

korax, node, nodes, seconds = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])

def wakeups(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("voluntary_ctxt_switches:"):
                return int(line.split()[1])
    raise SystemExit("no switch count for %d" % pid)

def cpu(pid):
    with open("/proc/%d/schedstat" % pid) as stat:
        return int(stat.read().split()[0]) / 1e9

class IdleShell:
    """An interactive bash on one end of a socket pair, at its prompt."""
    def __init__(self):
        self.caller, end = socket.socketpair()
        self.process = subprocess.Popen(
            ["bash", "--norc", "--noprofile", "-i"], stdin=end, stdout=end, stderr=end,
            env={"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "PS1": "$ ", "TERM": "dumb"})
        end.close()
        seen = b""
        while b"$ " not in seen:
            data = self.caller.recv(4096)
            if not data:
                raise SystemExit("bash closed its socket")
            seen += data

    def close(self):
        self.caller.sendall(b"exit\n")
        self.process.wait(timeout=30)
        self.caller.close()

doors = [SocketDoor(korax, node) for _ in range(nodes)]
shells = [IdleShell() for _ in range(nodes)]
time.sleep(1)  # everything settles at its prompt
pids = {"door": [d.process.pid for d in doors], "bash": [s.process.pid for s in shells]}
before = {kind: [(wakeups(p), cpu(p)) for p in ps] for kind, ps in pids.items()}
start = time.monotonic()
time.sleep(seconds)
span = time.monotonic() - start
after = {kind: [(wakeups(p), cpu(p)) for p in ps] for kind, ps in pids.items()}
per_minute = 60.0 / span
wakes = {k: [(a[0] - b[0]) * per_minute for a, b in zip(after[k], before[k])] for k in pids}
cpus = {k: [(a[1] - b[1]) * per_minute for a, b in zip(after[k], before[k])] for k in pids}
print("%d idle nodes for %.0f s; per process and minute:" % (nodes, span))
report("wake-ups a minute", wakes["door"], "bash -i", wakes["bash"], "", digits=1)
report("CPU a minute", cpus["door"], "bash -i", cpus["bash"], "ms", scale=1000, digits=3)
total = {k: 100 * sum(cpus[k]) / 60.0 for k in pids}
print("all %d together: door %.4f%% of one core | bash -i %.4f%% of one core" %
      (nodes, total["door"], total["bash"]), flush=True)
for door in doors:
    door.close()
for shell in shells:
    shell.close()
PY
