#!/bin/bash
# The full explorations of models with clock differences: every query of
# ../shared/corpus/reachability whose verdict is F (the search explores
# everything) on a network whose searches split zones at clock differences,
# run with zeltra-verify; prints states stored and seconds per query and the
# totals. Extra options for zeltra-verify go in OPTIONS, so that two ways of
# handling differences can be compared on the same queries.
# usage: differences-corpus.sh ZELTRA_VERIFY ; LIMIT=seconds per model (600)
set -u
verify=$1
limit=${LIMIT:-600}
dir=$(cd "$(dirname "$0")/../../shared/corpus/reachability" 2>/dev/null && pwd) || {
    echo "no corpus next to the project"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%-12s %-48s %10s %9s\n' model query stored seconds
for file in $(awk -F'\t' '$3 == "F" { print $1 }' "$dir/verdicts.tsv" | sort -u); do
    awk -F'\t' -v f="$file" '$1 == f && $3 == "F" { print $2 }' "$dir/verdicts.tsv" > "$work/queries"
    # shellcheck disable=SC2086
    timeout "$limit" "$verify" --quiet --json ${OPTIONS:-} "$dir/$file" "$work/queries" 2>/dev/null |
        python3 -c '
import json, sys
name = sys.argv[1]
for line in sys.stdin:
    try:
        o = json.loads(line)
    except ValueError:
        continue
    if "query" in o and "differences" in o.get("extrapolation", ""):
        print("%s\t%s\t%s\t%.3f" % (name, o["query"], o.get("stored", "-"), o["seconds"]))
' "$file" >> "$work/rows"
done
awk -F'\t' '{ printf "%-12s %-48s %10s %9s\n", $1, substr($2, 1, 48), $3, $4; s += $3; t += $4 }
    END { printf "total: %d queries, %d states stored, %.1f s\n", NR, s, t }' "$work/rows"
