#!/usr/bin/env bash
# Start-up as a board meets it, side by side with bash: the built door
# started headless on an fd: socket line (KORAX_CHARSET=cp437, so that no
# question about the caller's character set is asked), timed from the start
# of the process until its first prompt asks where the cursor is, against
# bash -i started the same way on a socket of its own until its first
# prompt. Runs alternate between the two after a warm-up of each; the line
# gives the medians with the least and greatest in milliseconds and their
# ratio (door / bash).
#
#   bench/door_startup_bench.sh [RUNS] [build-dir]   (default 21, build/; built first)
#
# BENCH_SMOKE=1: three runs, to see that it works.
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-21}"
[ -n "${BENCH_SMOKE:-}" ] && runs=3
build="${2:-build}"
source bench/lib/node.sh
korax="$KORAX_BIN"; boardfiles=/work/wt-startup3/build/korax-boardfiles

bench_work startup-bench

# An ANSI caller on COM1 with an hour left.
bench_node "$node" 60 GR

PYTHONPATH=bench/lib python3 - "$korax" "$node" "$runs" <<'PY'
import os, socket, subprocess, sys, time

from side_by_side import report
from socket_door import QUESTION

korax, node, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
PATH = os.environ.get("PATH", "/usr/bin:/bin")

def until(sock, *texts):
    seen = b""
    while not any(text in seen for text in texts):
        data = sock.recv(1 << 16)
        if not data:
            raise SystemExit("the line closed before %r" % (texts,))
        seen = seen[-64:] + data

def start_door():
    caller, end = socket.socketpair()
    # The line keeps the descriptor number it has here: moving it to 3 in
    # the child would need a preexec_fn, which makes Python fork the whole
    # interpreter rather than spawn as it does for bash below.
    env = {"PATH": PATH, "KORAX_COM1": "fd:%d" % end.fileno(), "KORAX_CONSOLE": "none",
           "TERM": "dumb", "KORAX_CHARSET": "cp437"}
    start = time.perf_counter()
    process = subprocess.Popen([korax], cwd=node, env=env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               pass_fds=[end.fileno()])
    end.close()
    until(caller, QUESTION)
    seconds = time.perf_counter() - start
    caller.sendall(b"\x1b[1;1R")
    caller.sendall(b"EXIT\r")
    while caller.recv(1 << 16):
        pass
    process.wait()
    caller.close()
    return seconds

def start_bash():
    caller, end = socket.socketpair()
    start = time.perf_counter()
    process = subprocess.Popen(["bash", "-i"], stdin=end, stdout=end, stderr=end, cwd=node,
                               env={"PATH": PATH, "TERM": "dumb", "HOME": node})
    end.close()
    until(caller, b"$ ", b"# ")  # the prompt of the system's bashrc
    seconds = time.perf_counter() - start
    caller.sendall(b"exit\n")
    process.wait()
    caller.close()
    return seconds

doors, shells = [], []
for run in range(runs + 1):
    door, shell = start_door(), start_bash()
    if run > 0:  # the first of each warms the caches
        doors.append(door)
        shells.append(shell)
report("start-up to the first prompt", doors, "bash -i", shells, "ms", scale=1000, digits=2,
       ratio_name="door/bash")
PY
