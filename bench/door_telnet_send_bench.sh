#!/usr/bin/env bash
# SEND of a 100 MiB file with ZMODEM on a telnet line, as a caller on the
# network meets it: the built door on a TCP loopback connection
# (KORAX_COM1=telnet-fd:3) runs the board's template (sz) and relays its
# output through the telnet session (0xFF doubled); on the caller's end a
# small relay undoes the doubling for a real rz. Side by side, sz writes
# straight to a TCP loopback connection whose other end the same kind of
# relay (with nothing to undo) hands to rz. Timed from the key that starts
# the transfer (for the door: the key at the pause before the file) until rz
# has ended; runs alternate between the two. The line gives the medians
# with the least and greatest in MiB/s and the ratio of the speeds (door /
# sz straight).
#
#   bench/door_telnet_send_bench.sh [RUNS] [build-dir]   (default 5, build/; built first)
#
# BENCH_SMOKE=1: one run with 1 MiB, to see that it works.
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-5}"
size_mib=100
if [ -n "${BENCH_SMOKE:-}" ]; then
  runs=1 size_mib=1
fi
build="${2:-build}"
source bench/lib/node.sh
bench_build "$build"

bench_work telnet-send-bench
mkdir -p "$work/received"

# An ANSI caller on COM1 with a day left.
bench_node "$node" 1440 GR $'[protocol Z]\nName = ZMODEM\nActive = yes\nSendCommand = sz --zmodem --binary ~PF\n'
head -c "$((size_mib * 1024 * 1024))" /dev/urandom > "$node/BIG.BIN"

PYTHONPATH=bench/lib python3 - "$korax" "$node" "$work" "$runs" "$size_mib" <<'PY'
import os, socket, subprocess, sys, threading, time

from side_by_side import report

korax, node, work, runs, size_mib = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
received = os.path.join(work, "received")
ANNOUNCEMENT = b"**\x18B00"  # the ZMODEM sender's first header
QUESTION = b"\x1b[6n"
IAC = b"\xff"
RZ = ["rz", "--binary", "--overwrite", "--quiet"]

def tcp_pair():
    listener = socket.create_server(("127.0.0.1", 0))
    near = socket.create_connection(listener.getsockname())
    far, _ = listener.accept()
    listener.close()
    for end in (near, far):
        end.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return near, far

def relay(line, telnet):
    """rz on a socket pair, joined to the line by two threads; with telnet,
    what comes from the line has its 0xFF 0xFF turned back into 0xFF and
    what rz sends has its 0xFF doubled. rz's process."""
    mine, rzs = socket.socketpair()
    rz = subprocess.Popen(RZ, cwd=received, stdin=rzs.fileno(), stdout=rzs.fileno(),
                          stderr=subprocess.DEVNULL)
    rzs.close()
    def down():
        held = b""
        while True:
            data = line.recv(1 << 17)
            if not data:
                break
            if telnet:
                data = held + data
                trailing = len(data) - len(data.rstrip(IAC))
                held = IAC if trailing % 2 else b""
                data = (data[:-1] if held else data).replace(IAC + IAC, IAC)
            try:
                mine.sendall(data)
            except OSError:
                break
        mine.close()
    def up():
        while True:
            try:
                data = mine.recv(1 << 16)
            except OSError:
                break
            if not data:
                break
            line.sendall(data.replace(IAC, IAC + IAC) if telnet else data)
    threads = [threading.Thread(target=down, daemon=True), threading.Thread(target=up, daemon=True)]
    for thread in threads:
        thread.start()
    return rz, threads

def check(started):
    path = os.path.join(received, "BIG.BIN")
    if os.path.getsize(path) != size_mib * 1024 * 1024:
        raise SystemExit("the file did not arrive whole")
    os.remove(path)
    return size_mib / (time.monotonic() - started)

def until(sock, text):
    seen = b""
    while text not in seen:
        data = sock.recv(1 << 16)
        if not data:
            raise SystemExit("the door closed the line")
        seen = seen[-64:] + data
    return seen

def through_door():
    caller, door_end = tcp_pair()
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "KORAX_COM1": "telnet-fd:3",
           "KORAX_CONSOLE": "none", "TERM": "dumb", "KORAX_CHARSET": "cp437"}
    os.set_inheritable(door_end.fileno(), True)
    door = subprocess.Popen([korax], cwd=node, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, close_fds=False,
                            preexec_fn=lambda: os.dup2(door_end.fileno(), 3))
    door_end.close()
    until(caller, QUESTION)
    caller.sendall(b"\x1b[1;1R")
    caller.sendall(b"SEND BIG.BIN\r")
    until(caller, b"Select protocol")
    caller.sendall(b"\r")
    until(caller, b"continue . . .")
    started = time.monotonic()
    caller.sendall(b" ")
    until(caller, ANNOUNCEMENT)
    rz, threads = relay(caller, True)
    rz.wait()
    rate = check(started)
    door.terminate()
    door.wait()
    caller.close()
    return rate

def straight():
    near, far = tcp_pair()
    started = time.monotonic()
    sz = subprocess.Popen(["sz", "--zmodem", "--binary", "BIG.BIN"], cwd=node,
                          stdin=far.fileno(), stdout=far.fileno(), stderr=subprocess.DEVNULL)
    far.close()
    rz, threads = relay(near, False)
    rz.wait()
    rate = check(started)
    sz.wait()
    near.close()
    return rate

doors, straights = [], []
for _ in range(runs):
    straights.append(straight())
    doors.append(through_door())
report("SEND %d MiB ZMODEM, telnet on TCP" % size_mib, doors, "sz straight", straights, "MiB/s",
       digits=1, ratio_name="door/sz speed")
PY
