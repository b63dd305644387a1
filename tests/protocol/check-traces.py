#!/usr/bin/env python3
"""Checks that every diagnostic trace in protocol transcripts is a real run.

usage: check-traces.py <dir/name>...   (reads name.in and name.out)

The transcript's model (sent with newXMLSystem2) is read here on its own: each
step of a trace must take edges whose processes are at the edges' sources,
end at their targets, synchronise sender with receiver, be enabled for some
clock valuation of the previous state, apply the updates to the integers,
and reach exactly the valuations that the step and waiting after it reach.
The last state must have a part that satisfies the goal (the property for E<>, its negation
for A[]). Clock valuations are sampled on a grid of half units, which is exact
for the small integer constants of these models.

Supported transcripts hold only newXMLSystem2 (error-free models), setOptions,
startState and modelCheck commands. A trace starts in the initial locations,
where every search starts, or in those of the start state. The properties are
E<> p or A[] p, with p written with and, or, not, comparisons,
Process.location and deadlock.
"""
import itertools
import re
import sys
import xml.etree.ElementTree as ET

STEP = 0.5
HORIZON = 24


class Model:
    def __init__(self, text):
        root = ET.fromstring(text)
        self.templates = {}
        for t in root.findall("template"):
            name = t.find("name").text.strip()
            locations = [loc.get("id") for loc in t.findall("location")]
            names = {loc.get("id"): (loc.findtext("name") or "").strip() for loc in t.findall("location")}
            invariants = {}
            for loc in t.findall("location"):
                for label in loc.findall("label"):
                    if label.get("kind") == "invariant":
                        invariants[names[loc.get("id")]] = label.text
            edges = []
            for e in t.findall("transition"):
                labels = {l.get("kind"): l.text for l in e.findall("label")}
                edges.append({
                    "source": names[e.find("source").get("ref")],
                    "target": names[e.find("target").get("ref")],
                    "guard": labels.get("guard"),
                    "sync": labels.get("synchronisation"),
                    "assign": labels.get("assignment"),
                })
            self.templates[name] = {
                "locations": [names[l] for l in locations],
                "init": names[t.find("init").get("ref")],
                "edges": edges,
                "invariants": invariants,
            }
        system = root.findtext("system")
        self.processes = [p.strip() for p in re.sub(r"^\s*system", "", system).rstrip("; \n").split(",")]
        for p in self.processes:
            if p not in self.templates:
                raise ValueError("only processes named after their templates are supported: " + p)


def python_expression(text):
    text = text.replace("&&", " and ").replace("||", " or ")
    text = re.sub(r"!(?!=)", " not ", text)
    text = re.sub(r"\b([A-Za-z_]\w*)\.([A-Za-z_]\w*)\b", r'(L["\1"] == "\2")', text)
    return text


class State:
    def __init__(self, locations, constraints, integers):
        self.locations = locations      # process name -> location name
        self.constraints = constraints  # (i, j, value, strict)
        self.integers = integers        # variable name -> value

    def contains(self, v):
        for i, j, c, strict in self.constraints:
            d = v[i] - v[j]
            if d > c or (strict and d == c):
                return False
        return all(x >= 0 for x in v)

    def points(self, clocks):
        grid = [k * STEP for k in range(int(HORIZON / STEP) + 1)]
        for values in itertools.product(grid, repeat=clocks - 1):
            v = (0.0,) + values
            if self.contains(v):
                yield v


class Checker:
    def __init__(self, model, variables, clocks):
        self.model = model
        self.variables = variables
        self.clocks = clocks

    def env(self, state, v):
        env = dict(state.integers)
        env.update({name: v[k] for k, name in enumerate(self.clocks) if k > 0})
        env["L"] = state.locations
        return env

    def holds(self, text, state, v):
        if text is None or not text.strip():
            return True
        return bool(eval(python_expression(text), {}, self.env(state, v)))

    def invariants_hold(self, state, v):
        return all(self.holds(self.model.templates[p]["invariants"].get(state.locations[p]), state, v)
                   for p in self.model.processes)

    def edge(self, process, number):
        return self.model.templates[self.model.processes[process]]["edges"][number - 1]

    def enabled_steps(self, state, v):
        """Edge lists (process, edge) enabled at valuation v of state."""
        steps = []
        candidates = []
        for p, name in enumerate(self.model.processes):
            for k, e in enumerate(self.model.templates[name]["edges"]):
                if e["source"] == state.locations[name] and self.holds(e["guard"], state, v):
                    candidates.append((p, k + 1, e))
        for p, k, e in candidates:
            if not e["sync"]:
                steps.append([(p, k)])
            elif e["sync"].strip().endswith("!"):
                channel = e["sync"].strip()[:-1].strip()
                for q, m, f in candidates:
                    if q != p and f["sync"] and f["sync"].strip() == channel + "?":
                        steps.append([(p, k), (q, m)])
        return steps

    def apply(self, state, edges, v):
        integers = dict(state.integers)
        clocks = list(v)
        for p, k in edges:
            assign = self.edge(p, k)["assign"]
            if not assign:
                continue
            for part in assign.split(","):
                lhs, rhs = part.split("=", 1)
                lhs = lhs.strip()
                env = dict(integers)
                env.update({name: clocks[c] for c, name in enumerate(self.clocks) if c > 0})
                value = eval(python_expression(rhs), {}, env)
                if lhs in self.clocks:
                    clocks[self.clocks.index(lhs)] = value
                else:
                    integers[lhs] = value
        return integers, tuple(clocks)

    def check_step(self, before, edges, after):
        problems = []
        names = self.model.processes
        moved = {p for p, _ in edges}
        for p, k in edges:
            e = self.edge(p, k)
            if before.locations[names[p]] != e["source"]:
                problems.append(f"edge {p} {k} does not start at {before.locations[names[p]]}")
            if after.locations[names[p]] != e["target"]:
                problems.append(f"edge {p} {k} does not end at {after.locations[names[p]]}")
        for p, name in enumerate(names):
            if p not in moved and before.locations[name] != after.locations[name]:
                problems.append(f"{name} moved without an edge")
        if problems:
            return problems
        wanted = sorted(edges)
        sources = []
        for v in before.points(len(self.clocks)):
            if any(sorted(step) == wanted for step in self.enabled_steps(before, v)):
                integers, clocks = self.apply(before, edges, v)
                sources.append((integers, clocks))
        if not sources:
            return [f"edges {edges} are enabled nowhere in the previous state"]
        if any(integers != after.integers for integers, _ in sources):
            return [f"integers {after.integers} are not the result of the updates"]
        points = list(after.points(len(self.clocks)))
        if not points:
            return ["the state reached has an empty zone"]
        for w in points:
            reached = any(
                all(abs((w[c] - clocks[c]) - (w[1] - clocks[1])) < 1e-9 for c in range(1, len(w)))
                and w[1] - clocks[1] >= -1e-9
                for _, clocks in sources) if len(w) > 1 else True
            if not reached or not self.invariants_hold(after, w):
                return [f"valuation {w} of the state reached is no successor"]
        # ... and every valuation that the step and waiting reach is there.
        for _, clocks in sources:
            for k in range(int(HORIZON / STEP) + 1):
                w = (0.0,) + tuple(c + k * STEP for c in clocks[1:])
                if max(w) > HORIZON or not self.invariants_hold(after, w):
                    break
                if not after.contains(w):
                    return [f"successor valuation {w} is missing from the state reached"]
        return []

    def deadlocked(self, state, v):
        for k in range(int(HORIZON / STEP) + 1):
            d = k * STEP
            w = (0.0,) + tuple(x + d for x in v[1:])
            if not self.invariants_hold(state, w):
                return True
            if self.enabled_steps(state, w):
                return False
        return True

    def satisfies(self, goal, state):
        negate = False
        if goal.startswith("A[]"):
            negate = True
        body = goal[3:].strip()
        for v in state.points(len(self.clocks)):
            env = self.env(state, v)
            if "deadlock" in body:
                env["deadlock"] = self.deadlocked(state, v)
            value = bool(eval(python_expression(body), {}, env))
            if value != negate:
                return True
        return False


class Lines:
    def __init__(self, text):
        self.lines = text.split("\n")
        self.pos = 0

    def next(self):
        line = self.lines[self.pos]
        self.pos += 1
        return line

    def until_dot(self):
        out = []
        while self.pos < len(self.lines):
            line = self.next()
            if line == ".":
                return out
            out.append(line)
        return out  # an incomplete body at the end of a transcript


def read_state(out, model, variables):
    locations = {}
    for name in model.processes:
        locations[name] = model.templates[name]["locations"][int(out.next())]
    assert out.next() == "."
    constraints = []
    while True:
        line = out.next()
        if line == ".":
            break
        i, j, b = int(line), int(out.next()), int(out.next())
        assert out.next() == "."
        constraints.append((i, j, b >> 1, (b & 1) == 1))
    values = out.until_dot()
    return State(locations, constraints, dict(zip(variables, map(int, values))))


def commands(text):
    """(command, body lines) in the order sent."""
    lines = Lines(text)
    result = []
    while lines.pos < len(lines.lines):
        command = lines.next()
        if command in ("newXMLSystem2", "modelCheck", "setOptions"):
            result.append((command, lines.until_dot()))
        elif command == "startState":
            locations = lines.until_dot()
            while lines.next() != ".":
                lines.until_dot()  # the rest of a constraint
            lines.until_dot()  # integers
            result.append((command, locations))
        elif command:
            result.append((command, []))
    return result


def check(base):
    sent = open(base + ".in").read()
    out = Lines(open(base + ".out").read())
    assert out.next() == "ok" and out.next() == "."
    model = checker = None
    start = None
    traces = 0
    failures = []
    for command, body in commands(sent):
        head = out.next()
        if head == "error":
            out.until_dot()
            continue
        if command in ("setOptions", "startState"):
            assert out.next() == "."
            start = None  # a new checker starts from the initial state
            if command == "startState":
                start = {p: model.templates[p]["locations"][int(body[k])] for k, p in enumerate(model.processes)}
        elif command == "newXMLSystem2":
            model = Model("\n".join(body))
            assert out.next() == "." and out.next() == "1"
            variables = [name for name in out.next().split() if name != "."]
            clocks = [name for name in out.next().split() if name != "."]
            while out.next() != ".":
                out.until_dot()
            checker = Checker(model, variables, clocks)
            start = None
        elif command == "modelCheck":
            verdict = out.next()
            assert verdict in ("T", "F", "M"), verdict
            counts = out.next()
            if counts == "-1 0 ":
                continue
            steps, loop = map(int, counts.split())
            goal = " ".join(body).strip()
            states = [read_state(out, model, checker.variables)]
            edge_lists = []
            for _ in range(steps):
                n = int(out.next())
                edges = [tuple(map(int, out.next().split())) for _ in range(n)]
                assert out.next() == "."
                edge_lists.append(edges)
                states.append(read_state(out, model, checker.variables))
            assert out.next() == "."
            traces += 1
            where = f"{base}: trace for '{goal}'"
            initial = {p: model.templates[p]["init"] for p in model.processes}
            if states[0].locations not in (initial, start):
                failures.append(f"{where}: does not start in the initial locations")
            for k, edges in enumerate(edge_lists):
                for problem in checker.check_step(states[k], edges, states[k + 1]):
                    failures.append(f"{where}, step {k + 1}: {problem}")
            if not checker.satisfies(goal, states[-1]):
                failures.append(f"{where}: the last state does not reach the goal")
        else:
            raise ValueError(f"{base}: command {command} is not supported here")
    return traces, failures


def main():
    total = 0
    failures = []
    for base in sys.argv[1:]:
        traces, problems = check(base)
        total += traces
        failures += problems
    for f in failures:
        print(f)
    print(f"{total} traces checked, {len(failures)} problems")
    return 1 if failures or total == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
