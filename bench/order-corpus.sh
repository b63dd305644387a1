#!/bin/bash
# Depth-first against breadth-first order on the shared corpus: every query of
# ../shared/corpus/reachability (or TABLE=liveness) with zeltra-verify in both
# orders, one line per query where depth first took over a tenth of a second
# (seconds in each order, the ratio, states stored in each), then the worst
# ratio, a breadth-first time under MIN_SECONDS (0.01) counted as that, and
# the totals.
# usage: order-corpus.sh ZELTRA_VERIFY ; LIMIT=seconds per model and order (600)
set -u
verify=$1
table=${TABLE:-reachability}
limit=${LIMIT:-600}
minimum=${MIN_SECONDS:-0.01}
dir=$(cd "$(dirname "$0")/../../shared/corpus" 2>/dev/null && pwd) || {
    echo "no corpus next to the project"; exit 1; }
tsv=$dir/$table/verdicts.tsv
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%-12s %-44s %9s %9s %8s %9s %9s\n' model query bfs-s dfs-s ratio bfs-st dfs-st
for file in $(grep -v '^#' "$tsv" | awk -F'\t' 'NR > 1 && $1 != "file" { print $1 }' | sort -u); do
    awk -F'\t' -v f="$file" '$1 == f { print $2 }' "$tsv" > "$work/queries"
    for order in bfs dfs; do
        timeout "$limit" "$verify" --quiet --json --order "$order" "$dir/$table/$file" "$work/queries" \
            > "$work/$order" 2>/dev/null
    done
    # A query the limit cut off has no line in that order's output.
    python3 - "$work/bfs" "$work/dfs" "$file" "$minimum" >> "$work/rows" <<'EOF'
import json, sys
def load(path):
    rows = {}
    for line in open(path):
        try:
            o = json.loads(line)
        except ValueError:
            continue
        if 'query' in o:
            rows[o['query']] = o
    return rows
bfs, dfs, name, minimum = load(sys.argv[1]), load(sys.argv[2]), sys.argv[3], float(sys.argv[4])
for query, b in bfs.items():
    d = dfs.get(query)
    ds = d['seconds'] if d else float('inf')
    ratio = ds / max(b['seconds'], minimum)
    print('%s\t%s\t%.3f\t%.3f\t%.1f\t%s\t%s' % (name.split('/')[-1], query, b['seconds'], ds, ratio,
                                                b.get('stored', '-'), d.get('stored', '-') if d else 'timeout'))
EOF
done
awk -F'\t' '$4 > 0.1 { printf "%-12s %-44s %9s %9s %8s %9s %9s\n", $1, substr($2, 1, 44), $3, $4, $5, $6, $7 }' "$work/rows"
awk -F"\t" -v m="$minimum" '$5 > worst { worst = $5; row = $1 " " $2 } END {
    printf "worst ratio, breadth-first time counted as at least %s s: %s (%s)\n", m, worst, row }' "$work/rows"
awk -F'\t' '{ b += $3; d += $4 } END { printf "total: breadth first %.1f s, depth first %.1f s\n", b, d }' "$work/rows"
