#!/usr/bin/env python3
"""Seed corpora of the fuzz targets, generated into the build tree.

usage: make-seeds.py <source dir> <server binary> <corpus dir>

Models come from examples/ and ../shared/benchmarks/ (read in place, never
copied into the repository), sessions from the protocol transcripts, states
from the server's own answers on the model the state target compiles."""
import hashlib
import os
import pathlib
import subprocess
import sys

source, server, corpus = pathlib.Path(sys.argv[1]), sys.argv[2], pathlib.Path(sys.argv[3])


def fail(message):
    print(f"make-seeds.py: {message}", file=sys.stderr)
    sys.exit(1)


def unexpected(kind, value, traceback):
    """Whatever else goes wrong is said in one line; ZELTRA_DEBUG=1 shows where."""
    if os.environ.get("ZELTRA_DEBUG"):
        sys.__excepthook__(kind, value, traceback)
    print(f"make-seeds.py: cannot make the seeds: {kind.__name__}: {value}", file=sys.stderr)
    sys.exit(1)


sys.excepthook = unexpected


def shared_benchmarks():
    """../shared/benchmarks beside the clone: beside the source folder as
    given and as the links resolve, and beside the main checkout when the
    source is a worktree of it elsewhere."""
    beside = [source.parent, source.resolve().parent]
    try:
        common = subprocess.run(["git", "-C", str(source), "rev-parse", "--path-format=absolute",
                                 "--git-common-dir"], capture_output=True, text=True, timeout=10)
        if common.returncode == 0 and common.stdout.strip():
            beside.append(pathlib.Path(common.stdout.strip()).parent.parent)
    except (OSError, subprocess.SubprocessError):
        pass
    for folder in beside:
        if (folder / "shared" / "benchmarks").is_dir():
            return folder / "shared" / "benchmarks", beside
    return None, beside


benchmarks, looked_in = shared_benchmarks()
if benchmarks is None:
    places = ", ".join(sorted({str(folder / "shared" / "benchmarks") for folder in looked_in}))
    print(f"make-seeds.py: warning: no benchmark models found (looked in {places}); the seeds lack "
          "the benchmark models and their properties. Put the shared folder beside the clone "
          "to have them.", file=sys.stderr)
    benchmarks = source / ".." / "shared" / "benchmarks"  # stays empty below


def seed(target, data):
    if isinstance(data, str):
        data = data.encode()
    folder = corpus / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / hashlib.sha1(data).hexdigest()).write_bytes(data)


def bodies(transcript, command):
    """The bodies that follow `command` in a transcript."""
    lines = transcript.split("\n")
    for i, line in enumerate(lines):
        if line == command:
            body = []
            for rest in lines[i + 1:]:
                if rest == ".":
                    break
                body.append(rest)
            yield "\n".join(body)


def run_server(data, doing):
    """The server run on data; doing names what it failed to do in time."""
    try:
        return subprocess.run([server], input=data, capture_output=True, timeout=60)
    except OSError as e:
        fail(f"cannot run the server {server}: {e.strerror}")
    except subprocess.TimeoutExpired:
        fail(f"the server {server} did not {doing} within 60 s")


def stderr_of(run):
    return run.stderr.decode(errors="replace").strip()[:300]


def serve(session):
    run = run_server(session.encode(), "answer")
    if run.returncode != 0 or not run.stdout.startswith(b"ok\n.\n"):
        fail(f"the server {server} failed (exit status {run.returncode}): " + stderr_of(run))
    return run.stdout.decode(errors="replace")


def check_server_starts():
    """The sanitizers reserve terabytes of address space at start, which a
    limit on virtual memory (ulimit -v) refuses before main is reached."""
    run = run_server(b"quit\n", "start")
    if run.returncode == 0:
        return
    limit = subprocess.run(["sh", "-c", "ulimit -v"], capture_output=True, text=True).stdout.strip()
    if limit and limit != "unlimited":
        fail(f"the sanitizer build of the server cannot start under the virtual memory limit of {limit} KiB "
             "(ulimit -v): the sanitizers need far more address space than memory. Lift the limit "
             "(ulimit -v unlimited) and bound the memory of the fuzz targets with -rss_limit_mb instead.")
    fail(f"the server {server} cannot start (exit status {run.returncode}): " + stderr_of(run))

check_server_starts()


def states(answer, processes, integers):
    """Splits the server's answer lines into the states it holds."""
    lines = answer.split("\n")
    found = []

    def state_at(i):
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
        i += 1
        if i + integers >= len(lines) or lines[i + integers] != ".":
            return None
        return "\n".join(lines[start:i + integers + 1]) + "\n"

    for i in range(len(lines)):
        s = state_at(i)
        if s is not None:
            found.append(s)
    return found


models = {p.name: p.read_text() for p in sorted((source / "examples").glob("*.xml"))}
models.update({p.name: p.read_text() for p in sorted(benchmarks.glob("*.xml"))})
transcripts = [p.read_text(errors="replace") for p in sorted((source / "tests" / "protocol").glob("*.in"))]

# XML reader and type checker: every model document we have.
for text in models.values():
    seed("xml_model", text)
for transcript in transcripts:
    for command in ("newXMLSystem2", "syntaxCheck"):
        for body in bodies(transcript, command):
            seed("xml_model", body)

# Command loop: the transcripts, and per example an upload, the initial state
# fed back for its transitions, and a verification.
for transcript in transcripts:
    seed("server_loop", transcript)
for name, text in models.items():
    if not name.endswith(".xml") or (benchmarks / name).exists():
        continue
    upload = "newXMLSystem2\n" + text + "\n.\n"
    answer = serve(upload + "getInitialState\n")
    tail = answer.rsplit("ok\n", 1)[-1]
    session = upload + "getInitialState\ngetTransitions\n" + tail
    verify = "setOptions\ntrace 1\n.\nmodelCheck\nE<> deadlock\n.\n"
    # A seed that by itself runs near the per-input limit would be reported
    # as a hang: larger examples are seeded without their full search.
    try:
        subprocess.run([server], input=(session + verify).encode(), capture_output=True, timeout=1)
        seed("server_loop", session + verify)
    except subprocess.TimeoutExpired:
        seed("server_loop", session)

# Properties: every property we have, after an options byte (see
# fuzz_property.cpp), and some on the two models the target uploads.
properties = set()
for transcript in transcripts:
    properties.update(bodies(transcript, "modelCheck"))
tsv = benchmarks / "models.tsv"
if tsv.exists():
    for row in tsv.read_text().splitlines()[1:]:
        properties.add(row.split("\t")[4])
properties.update([
    "A[] forall (i : pid_t) forall (j : pid_t) P(i).cs && P(j).cs imply i == j",
    "A[] not (P1.cs and P2.cs)", "E<> P1.cs and P2.wait and lock == 2", "E[] P1.idle",
    "A<> P1.cs", "P1.req --> P1.cs", "E<> exists (i : pid_t) P(i).x > 3", "A[] not deadlock",
    "E<> P1.x - P2.x > 2", "E<> Sender.s1", "A[] Receiver.r0 imply t <= 10",
])
for prop in properties:
    for options in (b"\x00", b"\x05", b"\x86"):
        seed("property", options + prop.encode())

# States: those the server answers on the model the state target compiles.
model = models["alternating-bit.xml"]
answer = serve("newXMLSystem2\n" + model + "\n.\ngetInitialState\n")
initial = answer.rsplit("ok\n", 1)[-1]
lines = initial.split("\n")
processes = lines.index(".")
# The integer section is what follows the terminator of the constraints.
i = processes + 1
while lines[i] != ".":
    i += 4
integers = lines.index(".", i + 1) - (i + 1)
seed("read_state", initial)
answer = serve("newXMLSystem2\n" + model + "\n.\ngetTransitions\n" + initial + "setOptions\nzoneFormat 0\n.\ngetTransitions\n" + initial)
for state in states(answer, processes, integers):
    seed("read_state", state)
