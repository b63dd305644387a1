#!/usr/bin/env python3
"""Shows a modelCheck answer in words: the verdict and the run of its trace.

usage: show-trace.py MODEL.xml UPLOAD-ANSWER < modelCheck answer

MODEL.xml is the model that was uploaded and UPLOAD-ANSWER a file holding the
server's answer to that upload, from which the process, variable and clock
names come; location and edge names come from the model.
"""
import sys
import xml.etree.ElementTree as ET

VERDICTS = {"T": "the property holds", "F": "the property does not hold",
            "M": "maybe: the approximation cannot decide"}


def templates(path):
    result = {}
    for t in ET.parse(path).getroot().findall("template"):
        names = {loc.get("id"): (loc.findtext("name") or loc.get("id")).strip() for loc in t.findall("location")}
        edges = [(names[e.find("source").get("ref")], names[e.find("target").get("ref")])
                 for e in t.findall("transition")]
        result[t.findtext("name").strip()] = ([names[loc.get("id")] for loc in t.findall("location")], edges)
    return result


def upload_names(path):
    lines = open(path).read().split("\n")
    k = lines.index("1")
    variables = [v for v in lines[k + 1].split() if v != "."]
    clocks = [c for c in lines[k + 2].split() if c != "."]
    processes = []
    k += 3
    while lines[k] != ".":
        name, template = lines[k], lines[k + 1]
        k += 2
        while lines[k] != ".":
            k += 1
        k += 1
        processes.append((name, template))
    return variables, clocks, processes


def bound(i, j, b, clocks):
    value, strict = b >> 1, (b & 1) == 1
    if i == 0:
        return f"{clocks[j]} {'>' if strict else '>='} {-value}"
    if j == 0:
        return f"{clocks[i]} {'<' if strict else '<='} {value}"
    return f"{clocks[i]} - {clocks[j]} {'<' if strict else '<='} {value}"


def main():
    model, variables_clocks = templates(sys.argv[1]), upload_names(sys.argv[2])
    variables, clocks, processes = variables_clocks
    lines = [line for line in sys.stdin.read().split("\n")]
    it = iter(lines)
    if next(it) != "ok":
        return
    print("    verdict: " + VERDICTS.get(next(it), "?"))
    counts = next(it)
    if counts.strip() == "-1 0" or not counts.strip():
        print("    no trace")
        return

    def state():
        where = []
        for name, template in processes:
            where.append(f"{name}.{model[template][0][int(next(it))]}")
        next(it)
        zone = []
        while (line := next(it)) != ".":
            i, j, b = int(line), int(next(it)), int(next(it))
            next(it)
            zone.append(bound(i, j, b, clocks))
        values = []
        while (line := next(it)) != ".":
            values.append(line)
        text = ", ".join(where)
        text += "; " + (" and ".join(zone) if zone else "no clock constraint")
        if values:
            text += "; " + ", ".join(f"{v} = {x}" for v, x in zip(variables, values))
        return text

    steps = int(counts.split()[0])
    print(f"    trace of {steps} step{'s' if steps != 1 else ''}:")
    print("      start in  " + state())
    for _ in range(steps):
        moves = []
        for _ in range(int(next(it))):
            p, t = map(int, next(it).split())
            name, template = processes[p]
            source, target = model[template][1][t - 1]
            moves.append(f"{name} {source} -> {target}")
        next(it)
        print("      then      " + " with ".join(moves))
        print("      reaching  " + state())


if __name__ == "__main__":
    main()
