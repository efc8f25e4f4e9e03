#!/usr/bin/env bash
# CPU time the door spends on what a caller floods it with at the prompt,
# per byte: a printable paste, random bytes, ESC-led garbage, and telnet
# commands (NOP floods, negotiation storms, subnegotiations). The door runs
# as a board starts it for an ANSI caller, on a telnet line (telnet-fd:3 on
# one end of a socket pair); the caller reads everything the door sends and
# answers each cursor question. The figure is the door's CPU time (user and
# system, from its resource usage at exit) less that of a session without
# the flood, divided by the flood's size.
#
#   bench/input_flood_bench.sh [MiB] [build-dir]   (default 1 MiB per kind, build/; built first)
#
# BENCH_SMOKE=1: 16 KiB of each kind and one session without, to see that it works.
set -euo pipefail
cd "$(dirname "$0")/.."
mebibytes="${1:-1}"
[ -n "${BENCH_SMOKE:-}" ] && mebibytes=0.015625
build="${2:-build}"
source bench/lib/node.sh
bench_build "$build"

bench_work input-flood-bench

bench_node "$node" 600 GR

python3 - "$korax" "$node" "$mebibytes" <<'PY'
import os, random, socket, subprocess, sys, threading, time

korax, node, mebibytes = sys.argv[1], sys.argv[2], float(sys.argv[3])
size = int(mebibytes * 1024 * 1024)
IAC, SB, SE, NOP, WILL, WONT, DO, DONT = 255, 250, 240, 241, 251, 252, 253, 254
rng = random.Random(11)

def printable(n):
    return bytes(rng.randrange(0x20, 0x7F) for _ in range(n))

def random_bytes(n):
    # NUL is left out: NUL and "-" is the caller's Alt-X, which would end the door.
    return bytes(rng.randrange(1, 256) for _ in range(n))

def escape_led(n):
    out = bytearray()
    while len(out) < n:
        out += b"\x1b" + bytes(rng.randrange(0x20, 0x7F) for _ in range(rng.randrange(1, 9)))
    return bytes(out[:n])

def telnet_commands(n):
    out = bytearray()
    while len(out) < n:
        kind = rng.randrange(3)
        if kind == 0:
            out += bytes([IAC, NOP]) * 64
        elif kind == 1:
            out += bytes([IAC, rng.choice((WILL, WONT, DO, DONT)), rng.randrange(256)])
        else:
            out += bytes([IAC, SB, 24, 0]) + printable(rng.randrange(1, 64)) + bytes([IAC, SE])
    return bytes(out[:n])

def cpu_ticks(pid):
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])

def wait_until_idle(pid):
    """Until the door has used no CPU for half a second."""
    last = cpu_ticks(pid)
    while True:
        time.sleep(0.5)
        now = cpu_ticks(pid)
        if now == last:
            return
        last = now

def session(payload):
    """One door from start to EXIT with the payload typed at the first
    prompt; its CPU seconds."""
    caller, door_end = socket.socketpair()
    os.set_inheritable(door_end.fileno(), True)
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "KORAX_COM1": "telnet-fd:3",
           "KORAX_CONSOLE": "none", "TERM": "dumb"}
    process = subprocess.Popen(
        [korax], cwd=node, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL, close_fds=False,
        preexec_fn=lambda: os.dup2(door_end.fileno(), 3))
    door_end.close()
    first_prompt = threading.Event()

    def read():
        tail = b""
        while True:
            try:
                data = caller.recv(1 << 16)
            except OSError:
                return
            if not data:
                return
            tail = tail[-3:] + data
            for _ in range(tail.count(b"\x1b[6n")):
                first_prompt.set()
                try:
                    caller.sendall(b"\x1b[1;1R")
                except OSError:
                    return
            tail = tail.replace(b"\x1b[6n", b"")

    reader = threading.Thread(target=read, daemon=True)
    reader.start()
    if not first_prompt.wait(30):
        raise SystemExit("no prompt came")
    caller.sendall(payload)
    wait_until_idle(process.pid)
    # Whatever the flood left open (a subnegotiation, an escape sequence, a
    # question) is closed, then the caller leaves.
    usage = None
    for keys in (bytes([IAC, SE, IAC, SE]), b"\x1b", b"\r", b"EXIT\r", b"\rEXIT\r", b"\rEXIT\r"):
        try:
            caller.sendall(keys)
        except OSError:
            pass
        time.sleep(0.3)
        pid, status, usage = os.wait4(process.pid, os.WNOHANG)
        if pid != 0:
            break
    else:
        process.terminate()
        _, status, usage = os.wait4(process.pid, 0)
    process.returncode = status
    caller.close()
    reader.join(5)
    return usage.ru_utime + usage.ru_stime

baseline = min(session(b"") for _ in range(1 if os.environ.get("BENCH_SMOKE") else 3))
print("%-20s %10s %10s %12s %10s" % ("input", "bytes", "CPU s", "us per byte", "MB/s"))
for name, make in (("printable paste", printable), ("random bytes", random_bytes),
                   ("ESC-led garbage", escape_led), ("telnet commands", telnet_commands)):
    count = size * 4 if make is telnet_commands else size
    payload = make(count)
    cpu = max(session(payload) - baseline, 1e-6)
    print("%-20s %10d %10.3f %12.3f %10.1f" % (name, count, cpu, cpu / count * 1e6,
                                                count / cpu / 1e6), flush=True)
PY
