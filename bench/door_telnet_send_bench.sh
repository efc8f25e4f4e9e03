#!/usr/bin/env bash
# SEND of a 100 MiB file with ZMODEM on a telnet line: the built door on a
# TCP loopback connection it speaks telnet on (KORAX_COM1=telnet-fd:3) runs
# the board's template (sz), relaying between sz and the line; the caller's
# telnet end (bench/lib/telnet_caller.c: IAC IAC to 0xFF, commands dropped)
# hands the data to a real rz. Side by side, sz straight to the same rz over
# a TCP loopback connection of its own, through the same caller's relay (in
# its pass-through form, since sz speaks no telnet): only the door's relay
# differs. Timed from the key that starts the transfer (for the door: the
# key at the pause before the file) until rz has ended; the figures are the
# median of the runs in MiB/s with the least and greatest, the ratio and
# the load.
#
#   bench/door_telnet_send_bench.sh [RUNS] [build-dir]   (default 7, build/; built first)
#
# BENCH_SMOKE=1: one run with 1 MiB, to see that it works.
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-7}"
size_mib=100
if [ -n "${BENCH_SMOKE:-}" ]; then
  runs=1 size_mib=1
fi
build="${2:-build}"
source bench/lib/node.sh
bench_build "$build"

bench_work telnet-send-bench
mkdir -p "$work/received"
cc -O2 -Wall -o "$work/telnet_caller" bench/lib/telnet_caller.c

# An ANSI caller on COM1 with time enough for the file at 38,400 bit/s.
bench_node "$node" 9999 GR $'[protocol Z]\nName = ZMODEM\nActive = yes\nSendCommand = sz --zmodem --binary ~PF\n'
head -c "$((size_mib * 1024 * 1024))" /dev/urandom > "$node/BIG.BIN"

PYTHONPATH=bench/lib python3 - "$korax" "$node" "$work" "$runs" "$size_mib" <<'PY'
import os, socket, subprocess, sys, time

from side_by_side import report
from socket_door import QUESTION

korax, node, work, runs, size_mib = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
received = os.path.join(work, "received")
caller_relay = os.path.join(work, "telnet_caller")
ANNOUNCEMENT = b"**\x18B00"  # the ZMODEM sender's first header
RZ = ["rz", "--binary", "--overwrite", "--quiet"]
IAC, DO, WILL = 255, 253, 251
# The caller agrees to all the door offers and asks: echo, suppress
# go-ahead and binary from the door, suppress go-ahead and binary from itself.
AGREEMENT = bytes([IAC, DO, 1, IAC, DO, 3, IAC, WILL, 3, IAC, DO, 0, IAC, WILL, 0])

def tcp_pair():
    with socket.create_server(("127.0.0.1", 0)) as server:
        near = socket.create_connection(server.getsockname())
        far, _ = server.accept()
    # Both ends as the kernel makes them: sz's small writes are gathered
    # into large segments then, and sz straight to rz is at its fastest.
    return near, far

def rz_through_relay(sock, raw):
    """rz behind the caller's relay on the socket; its exit status."""
    relay = [caller_relay] + (["--raw"] if raw else []) + [str(sock.fileno())] + RZ
    return subprocess.run(relay, cwd=received, pass_fds=[sock.fileno()],
                          stderr=subprocess.DEVNULL).returncode

def check(started):
    path = os.path.join(received, "BIG.BIN")
    if os.path.getsize(path) != size_mib * 1024 * 1024:
        raise SystemExit("the file did not arrive whole")
    os.remove(path)
    return size_mib / (time.monotonic() - started)

class TelnetDoor:
    """The door on one end of a TCP loopback connection, speaking telnet."""
    def __init__(self):
        self.caller, door_end = tcp_pair()
        self.caller.sendall(AGREEMENT)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "KORAX_COM1": "telnet-fd:3",
               "KORAX_CONSOLE": "none", "TERM": "dumb", "KORAX_CHARSET": "cp437"}
        os.set_inheritable(door_end.fileno(), True)
        self.process = subprocess.Popen(
            [korax], cwd=node, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, close_fds=False,
            preexec_fn=lambda: os.dup2(door_end.fileno(), 3))
        door_end.close()
        self.until_prompt()

    def until(self, text, limit=None):
        """Reads until the text came; False when it did not come within the
        limit (seconds). A cursor question on the way is answered."""
        self.caller.settimeout(limit)
        seen = b""
        try:
            while text not in seen:
                data = self.caller.recv(1 << 16)
                if not data:
                    raise SystemExit("the door closed the line")
                seen = seen[-64:] + data
                if QUESTION in data and text != QUESTION:
                    self.caller.sendall(b"\x1b[1;1R")
        except socket.timeout:
            return False
        finally:
            self.caller.settimeout(None)
        if text == QUESTION:
            self.caller.sendall(b"\x1b[1;1R")
        return True

    def until_prompt(self):
        """Up to the prompt's cursor question (the start-up asks one before
        it, about the character set), answered."""
        seen = b""
        while True:
            data = self.caller.recv(1 << 16)
            if not data:
                raise SystemExit("the door closed the line")
            seen = seen[-64:] + data
            while QUESTION in seen:
                self.caller.sendall(b"\x1b[1;1R")
                at = seen.find(QUESTION)
                if seen[:at].endswith(b">"):
                    return
                seen = seen[at + len(QUESTION):]

    def send(self):
        self.caller.sendall(b"SEND BIG.BIN\r")
        self.until(b"Select protocol")
        self.caller.sendall(b"\r")
        self.until(b"continue . . .")
        started = time.monotonic()
        self.caller.sendall(b" ")
        self.until(ANNOUNCEMENT)
        if rz_through_relay(self.caller, raw=False) != 0:
            raise SystemExit("rz failed on the telnet line")
        rate = check(started)
        # The relay may have read the start of what the door wrote after
        # the transfer along with the sender's last bytes: an empty command
        # line brings a fresh prompt.
        if not self.until(QUESTION, 3):
            self.caller.sendall(b"\r")
            self.until(QUESTION)
        return rate

    def close(self):
        self.caller.sendall(b"EXIT\r")
        try:
            while self.caller.recv(1 << 16):
                pass
        except OSError:
            pass
        self.process.wait(timeout=30)

def direct():
    sender, receiver = tcp_pair()
    started = time.monotonic()
    sz = subprocess.Popen(["sz", "--zmodem", "--binary", "BIG.BIN"], cwd=node,
                          stdin=sender.fileno(), stdout=sender.fileno(), stderr=subprocess.DEVNULL)
    sender.close()
    if rz_through_relay(receiver, raw=True) != 0:
        raise SystemExit("rz failed on the direct connection")
    rate = check(started)
    sz.wait()
    receiver.close()
    return rate

door = TelnetDoor()
door_rates, direct_rates = [], []
for _ in range(runs):
    direct_rates.append(direct())
    door_rates.append(door.send())
door.close()
print("SEND %d MiB ZMODEM on a TCP loopback telnet line, %d runs each, interleaved:" %
      (size_mib, runs))
report("throughput (MiB/s)", door_rates, "sz to rz", direct_rates, "MiB/s", digits=1)
PY
