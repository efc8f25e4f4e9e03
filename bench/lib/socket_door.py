"""The built door on an fd: socket line, as the door benchmarks start it:
KORAX_COM1=fd:3 on one end of a socket pair, no console, and the caller on
the other end, who answers each cursor question as a terminal would
(one whose character set is CP437)."""
import os, socket, subprocess, time

QUESTION = b"\x1b[6n"

class SocketDoor:
    def __init__(self, korax, node, **settings):
        """Starts the door in the node directory with the given settings
        (KORAX_DRIVE_D="/srv", ...) and waits for its first prompt."""
        self.caller, door_end = socket.socketpair()
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "KORAX_COM1": "fd:3",
               "KORAX_CONSOLE": "none", "TERM": "dumb", **settings}
        os.set_inheritable(door_end.fileno(), True)
        self.process = subprocess.Popen(
            [korax], cwd=node, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, close_fds=False,
            preexec_fn=lambda: os.dup2(door_end.fileno(), 3))
        door_end.close()
        self.until_prompt(None)

    def until_prompt(self, after):
        """Reads until the cursor question of the next prompt (after `after`
        when given) and answers it; the count of bytes read."""
        seen = b""
        total = 0
        found = after is None
        while True:
            data = self.caller.recv(1 << 16)
            if not data:
                raise SystemExit("the door closed the line")
            total += len(data)
            # The door sends nothing after the question until it has its
            # answer, so once `after` is past only the end of what came
            # can hold it: a long output is not copied once more here,
            # which the caller of a host tool (cat, cp) does not do either.
            seen = seen[-64:] + (data if not found or len(data) <= 64 else data[-64:])
            if not found and after in seen:
                found = True
                seen = seen[seen.rfind(after):]
            while found and QUESTION in seen:
                # The start-up's question about the character set comes
                # before the first prompt's; the answer says CP437 to it.
                self.caller.sendall(b"\x1b[1;1R")
                at = seen.find(QUESTION)
                if seen[:at].endswith(b">"):
                    return total
                seen = seen[at + len(QUESTION):]

    def run(self, command, after):
        """Types a command line; the seconds until the next prompt came
        after the text `after`."""
        self.caller.sendall(command.encode() + b"\r")
        start = time.perf_counter()
        self.until_prompt(after)
        return time.perf_counter() - start

    def close(self):
        self.caller.sendall(b"EXIT\r")
        try:
            while self.caller.recv(1 << 16):
                pass
        except OSError:
            pass
        self.process.wait(timeout=30)
