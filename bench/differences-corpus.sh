#!/bin/bash
# The full explorations of models with clock differences: every query of
# ../shared/corpus/reachability whose verdict is F (the search explores
# everything) on a network with clock differences, run with zeltra-verify
# both ways: "before" splits zones at every difference (--extrapolation
# split), "after" is the default. Prints states stored and seconds of both
# per query, the totals, and the queries the default path answers more
# than 10% slower. Seconds are the least of REPEAT runs (3), since most
# queries take milliseconds and one run is mostly noise.
# usage: differences-corpus.sh ZELTRA_VERIFY ; LIMIT=seconds per model (600)
set -u
verify=$1
dir=$(cd "$(dirname "$0")/../../shared/corpus/reachability" 2>/dev/null && pwd) || {
    echo "no corpus next to the project"; exit 1; }
exec python3 - "$verify" "$dir" "${LIMIT:-600}" "${REPEAT:-3}" <<'PY'
import json, subprocess, sys, tempfile
verify, corpus, limit, repeat = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
queries = {}
for line in open(corpus + "/verdicts.tsv"):
    fields = line.rstrip("\n").split("\t")
    if len(fields) == 3 and fields[2] == "F":
        queries.setdefault(fields[0], []).append(fields[1])

def run(model, texts, options):
    """{query: (stored, seconds, extrapolation)}, the least seconds of repeat runs."""
    best = {}
    with tempfile.NamedTemporaryFile("w", suffix=".q") as f:
        f.write("\n".join(texts) + "\n")
        f.flush()
        for _ in range(repeat):
            try:
                out = subprocess.run([verify, "--quiet", "--json", *options, corpus + "/" + model, f.name],
                                     capture_output=True, text=True, timeout=limit).stdout
            except subprocess.TimeoutExpired:
                return best
            for line in out.splitlines():
                o = json.loads(line)
                if "query" not in o or "stored" not in o:
                    continue
                q = o["query"]
                seconds = min(o["seconds"], best[q][1]) if q in best else o["seconds"]
                best[q] = (o["stored"], seconds, o.get("extrapolation", ""))
    return best

print("%-10s %-44s %9s %8s %9s %8s" % ("model", "query", "before", "s", "after", "s"))
totals = [0, 0.0, 0, 0.0]
slower = []
for model in sorted(queries):
    after = run(model, queries[model], [])
    if not any("clock differences" in a[2] for a in after.values()):
        continue
    before = run(model, queries[model], ["--extrapolation", "split"])
    for q in queries[model]:
        if q not in after or q not in before:
            print("%-10s %-44s %s" % (model, q[:44], "no answer within the limit"))
            continue
        (s0, t0, _), (s1, t1, _) = before[q], after[q]
        print("%-10s %-44s %9d %8.3f %9d %8.3f" % (model, q[:44], s0, t0, s1, t1))
        totals = [totals[0] + s0, totals[1] + t0, totals[2] + s1, totals[3] + t1]
        if t1 > 1.1 * t0 and t1 - t0 > 0.001:  # below a millisecond is the clock's noise
            slower.append("%s %s: %.3f s -> %.3f s" % (model, q, t0, t1))
print("total before: %d states stored, %.2f s" % (totals[0], totals[1]))
print("total after:  %d states stored, %.2f s" % (totals[2], totals[3]))
print("queries more than 10%% slower after: %d" % len(slower))
for line in slower:
    print("  " + line)
PY
