#!/usr/bin/env python3
"""Soak test: one server process serves COMMANDS mixed commands (uploads of
every example, simulation steps, verifications, option changes, malformed
commands) in rounds, and its resident memory after the run must be within
TOLERANCE KiB of that after the first round: no leak grows with use.

usage: soak.py <server binary> [--commands N] [--tolerance-kib K]"""
import argparse
import pathlib
import subprocess
import sys
import threading

root = pathlib.Path(__file__).resolve().parent.parent
examples = sorted((root / "examples").glob("*.xml"))

# Properties that any model answers, and some that need an example's names.
GENERIC = ["A[] not deadlock", "E<> deadlock", "E<> true", "A[] true"]
SPECIFIC = {
    "fischer.xml": ["A[] not (P1.cs and P2.cs)", "E<> P1.cs and P2.wait", "P1.req --> P1.cs",
                    "E[] P1.idle", "A<> P1.cs"],
    "two-routes.xml": ["E<> Courier.goal and x < 3", "A[] n < 2", "A<> Courier.goal", "E[] Courier.start",
                       "Courier.m1 --> Depot.got"],
    "alternating-bit.xml": ["E<> Receiver.acking_1", "A[] Sender.send_0 imply Sender.t <= 10",
                            "Sender.send_0 --> Sender.send_1"],
}
MALFORMED = [
    "noSuchCommand\n",
    "getTransitions\n7\n.\n",
    "getTransitions\n0\n0\nx\n",
    "startState\n-1\n.\n",
    "setOptions\ntrace 9\n.\n",
    "setOptions\norder\n.\n",
    "modelCheck\nE<> (\n.\n",
    "modelCheck\nA[] nowhere.here\n.\n",
    "modelCheck\nE<> true\nE<> false\n.\n",
    "syntaxCheck\n<nta><template>\n.\n",
    "newXMLSystem2\n<nta>\n.\n",
]
OPTIONS = ["order 0\ntrace 0\nzoneFormat 1", "order 1\ntrace 1\nzoneFormat 0", "order 0\ntrace 2\nreuse 1",
           "representation 0\ntrace 1", "representation 1\nnormalise 1\ntrace 3\nreuse 0"]


def state_lines(answer):
    """The states of a getInitialState/getTransitions answer, as sent back."""
    lines = answer.split("\n")
    processes = lines.index(".")
    found = []

    def at(i):
        start = i
        if i + processes >= len(lines) or lines[i + processes] != ".":
            return None
        if not all(l.lstrip("-").isdigit() for l in lines[i:i + processes]):
            return None
        i += processes + 1
        while i < len(lines) and lines[i] != ".":
            if i + 3 >= len(lines) or lines[i + 3] != ".":
                return None
            i += 4
        end = lines.index(".", i + 1) if "." in lines[i + 1:] else None
        return None if end is None else "\n".join(lines[start:end + 1]) + "\n"

    for i in range(len(lines)):
        s = at(i)
        if s is not None and s not in found:
            found.append(s)
    return found


def states_of(server, model):
    """The initial state of the model and some of those one step away; none
    for a model that the server refuses."""
    upload = "newXMLSystem2\n" + model + "\n.\n"
    first = subprocess.run([server], input=(upload + "getInitialState\n").encode(), capture_output=True,
                           timeout=120).stdout.decode()
    if not first.endswith(".\n") or "\nok\n" not in first or first.endswith("ok\n.\n"):
        return []
    found = state_lines(first.rsplit("ok\n", 1)[-1])
    if not found:
        return []
    second = subprocess.run([server], input=(upload + "getTransitions\n" + found[0]).encode(),
                            capture_output=True, timeout=120).stdout.decode()
    return [found[0]] + [s for s in state_lines(second.rsplit("ok\n", 1)[-1]) if s != found[0]][:6]


def round_commands(server, round_no, cache):
    """One round: every example uploaded, stepped and verified, options
    changed, malformed commands in between. Varies a little with the round."""
    commands = []
    for i, path in enumerate(examples):
        model = path.read_text()
        if path.name not in cache:
            cache[path.name] = states_of(server, model)
        commands.append("setOptions\n" + OPTIONS[(round_no + i) % len(OPTIONS)] + "\n.\n")
        commands.append("syntaxCheck\n" + model + "\n.\n")
        commands.append("newXMLSystem2\n" + model + "\n.\n")
        commands.append("getInitialState\n")
        for state in cache[path.name]:
            commands.append("getTransitions\n" + state)
        if cache[path.name]:
            commands.append("startState\n" + cache[path.name][round_no % len(cache[path.name])])
        for prop in GENERIC + SPECIFIC.get(path.name, []):
            commands.append("modelCheck\n" + prop + "\n.\n")
        commands.append(MALFORMED[(round_no + i) % len(MALFORMED)])
    commands.extend(MALFORMED)
    return commands


class Server:
    def __init__(self, binary):
        self.process = subprocess.Popen([binary], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.output = bytearray()
        self.changed = threading.Condition()
        threading.Thread(target=self._drain, daemon=True).start()

    def _drain(self):
        while True:
            chunk = self.process.stdout.read1(1 << 16)
            with self.changed:
                if not chunk:
                    self.output += b"\0EOF"
                    self.changed.notify_all()
                    return
                self.output += chunk
                self.changed.notify_all()

    def send(self, text):
        self.process.stdin.write(text.encode())

    def sync(self, mark):
        """Waits until every command sent so far is answered: an unknown
        command is answered after them, with its own name."""
        self.send(mark + "\n")
        self.process.stdin.flush()
        expected = (mark + ": Unknown command").encode()
        with self.changed:
            while expected not in self.output:
                if b"\0EOF" in self.output:
                    raise RuntimeError("the server ended:\n" + self.output[-2000:].decode(errors="replace"))
                self.changed.wait(timeout=600)
            errors = self.output.count(b"CAUGHT EXCEPTION")
            del self.output[:]
        if errors:
            raise RuntimeError("the server failed on a command")

    def rss_kib(self):
        for line in pathlib.Path(f"/proc/{self.process.pid}/status").read_text().splitlines():
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
        raise RuntimeError("no VmRSS")

    def close(self):
        self.process.stdin.write(b"quit\n")
        self.process.stdin.close()
        return self.process.wait(timeout=60)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("server")
    parser.add_argument("--commands", type=int, default=10000)
    parser.add_argument("--tolerance-kib", type=int, default=4096)
    args = parser.parse_args()

    cache = {}
    server = Server(args.server)
    sent = 0
    round_no = 0
    first = None
    figures = []
    while sent < args.commands:
        commands = round_commands(args.server, round_no, cache)[: args.commands - sent]
        for command in commands:
            server.send(command)
        sent += len(commands)
        round_no += 1
        server.sync(f"soak-mark-{round_no}")
        rss = server.rss_kib()
        figures.append(rss)
        if first is None:
            first = rss
            print(f"after round 1 ({sent} commands): VmRSS {rss} KiB", flush=True)
        elif round_no % 20 == 0:
            print(f"after round {round_no} ({sent} commands): VmRSS {rss} KiB", flush=True)
    last = figures[-1]
    status = server.close()
    print(f"after round {round_no} ({sent} commands): VmRSS {last} KiB; peak {max(figures)} KiB; "
          f"growth {last - first} KiB (tolerance {args.tolerance_kib} KiB)")
    if status != 0:
        print(f"FAIL: the server exited with status {status}")
        return 1
    if last - first > args.tolerance_kib:
        print("FAIL: memory grows with use")
        return 1
    print("OK")
    return 0


if __name__ == "__main__":
    sys.exit(main())
