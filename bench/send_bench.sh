#!/usr/bin/env bash
# SEND of a 100 MiB file with ZMODEM as a caller meets it: the built door on
# an fd: socket line runs the board's template (sz) with the line, and a
# real rz on the caller's end of the socket receives; side by side with sz
# run directly on a socket pair to the same rz. Timed from the key that
# starts the transfer (for the door: the key at the pause before the file)
# until rz has ended; each figure is the median of several runs, in MiB/s,
# and the last line gives the door's figure as a share of the direct one.
#
#   bench/send_bench.sh [RUNS] [build-dir]   (default 3, build/; built first)
#
# BENCH_SMOKE=1: one run with 1 MiB, to see that it works.
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-3}"
size_mib=100
if [ -n "${BENCH_SMOKE:-}" ]; then
  runs=1 size_mib=1
fi
build="${2:-build}"
source bench/lib/node.sh
bench_build "$build"

bench_work send-bench
mkdir -p "$work/received"

# An ANSI caller on COM1 with time enough for the file at 38,400 bit/s.
bench_node "$node" 9999 GR $'[protocol Z]\nName = ZMODEM\nActive = yes\nSendCommand = sz --zmodem --binary ~PF\n'
head -c "$((size_mib * 1024 * 1024))" /dev/urandom > "$node/BIG.BIN"

PYTHONPATH=bench/lib python3 - "$korax" "$node" "$work" "$runs" "$size_mib" <<'PY'
import os, socket, statistics, subprocess, sys, time

from socket_door import QUESTION, SocketDoor

korax, node, work, runs, size_mib = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
received = os.path.join(work, "received")
ANNOUNCEMENT = b"**\x18B00"  # the ZMODEM sender's first header
RZ = ["rz", "--binary", "--overwrite", "--quiet"]

def rz_on(sock):
    return subprocess.Popen(RZ, cwd=received, stdin=sock.fileno(), stdout=sock.fileno(),
                            stderr=subprocess.DEVNULL)

def check(started):
    path = os.path.join(received, "BIG.BIN")
    if os.path.getsize(path) != size_mib * 1024 * 1024:
        raise SystemExit("the file did not arrive whole")
    os.remove(path)
    return size_mib / (time.monotonic() - started)

class Door(SocketDoor):
    def __init__(self):
        super().__init__(korax, node)

    def until(self, text, limit=None):
        """Reads until the text came, answering the cursor question; False
        when it did not come within the limit (seconds)."""
        self.caller.settimeout(limit)
        seen = b""
        try:
            while text not in seen:
                data = self.caller.recv(1 << 16)
                if not data:
                    raise SystemExit("the door closed the line")
                seen = seen[-64:] + data
        except socket.timeout:
            return False
        finally:
            self.caller.settimeout(None)
        if text == QUESTION:
            self.caller.sendall(b"\x1b[1;1R")
        return True

    def send(self):
        self.caller.sendall(b"SEND BIG.BIN\r")
        self.until(b"Select protocol")
        self.caller.sendall(b"\r")
        self.until(b"continue . . .")
        started = time.monotonic()
        self.caller.sendall(b" ")
        self.until(ANNOUNCEMENT)
        rz_on(self.caller).wait()
        rate = check(started)
        # rz may have read the start of what the door wrote after the
        # transfer along with the sender's last bytes: an empty command
        # line brings a fresh prompt.
        if not self.until(QUESTION, 3):
            self.caller.sendall(b"\r")
            self.until(QUESTION)
        return rate

def direct():
    sender, receiver = socket.socketpair()
    started = time.monotonic()
    sz = subprocess.Popen(["sz", "--zmodem", "--binary", "BIG.BIN"], cwd=node,
                          stdin=sender.fileno(), stdout=sender.fileno(), stderr=subprocess.DEVNULL)
    rz = rz_on(receiver)
    rz.wait()
    rate = check(started)
    sz.wait()
    sender.close()
    receiver.close()
    return rate

door = Door()
door_rates, direct_rates = [], []
for _ in range(runs):
    direct_rates.append(direct())
    door_rates.append(door.send())
door.close()
door_rate, direct_rate = statistics.median(door_rates), statistics.median(direct_rates)
print("SEND %d MiB ZMODEM, median of %d runs:" % (size_mib, runs))
print("  through the door (fd: socket line)  %8.1f MiB/s" % door_rate)
print("  sz directly on a socket pair        %8.1f MiB/s" % direct_rate)
print("  door / direct                       %8.2f" % (door_rate / direct_rate))
PY
