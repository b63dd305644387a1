#!/bin/bash
# Verifies the rows of ../shared/benchmarks/models.tsv (safety queries) and
# liveness.tsv (deadlock, liveness and leads-to) under the server's default
# options, checks each verdict against the expected one and prints, per row,
# the states stored (where the search keeps a count), the time (wall clock,
# and CPU seconds, which a shared machine disturbs less) and the peak memory.
# usage: verify-benchmarks.sh DRIVER [FILTER] ; LIMIT=seconds per row (600),
# TABLES="models liveness" selects the files.
set -u
driver=$1
filter=${2:-}
limit=${LIMIT:-600}
dir=$(cd "$(dirname "$0")/../../shared/benchmarks" 2>/dev/null && pwd) || {
    echo "no benchmark models next to the project"; exit 1; }
failed=0
for table in ${TABLES:-models liveness}; do
    [ -f "$dir/$table.tsv" ] || continue
    echo "== $table.tsv"
    printf '%-16s %-22s %-3s %-7s %10s %9s %9s %9s\n' model query exp verdict stored seconds cpu MiB
    # Columns by name: models.tsv has a variant column that liveness.tsv lacks.
    while IFS=$'\t' read -r -a row; do
        if [ "${row[0]}" = family ]; then
            declare -A col=()
            for i in "${!row[@]}"; do col[${row[$i]}]=$i; done
            continue
        fi
        file=${row[${col[file]}]}
        query=${row[${col[query]}]}
        expected=${row[${col[expected]}]}
        [ -n "$filter" ] && [[ $file != *$filter* ]] && continue
        report=$(mktemp)
        out=$(/usr/bin/time -v -o "$report" timeout "$limit" "$driver" "$dir/$file" "$query" 2>/dev/null)
        status=$?
        verdict=$(sed -n 's/^verdict //p' <<<"$out")
        # A leads-to search stores states in two lists; they add up.
        stored=$(awk '/^Passed\/Waiting set Size |^Liveness Stored / { s += $NF; n = 1 } END { if (n) print s }' <<<"$out")
        seconds=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$report" |
            awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; printf "%.2f", s }')
        cpu=$(awk '/User time|System time/ { s += $NF } END { printf "%.2f", s }' "$report")
        mib=$(awk '/Maximum resident set size/ { printf "%.1f", $NF / 1024 }' "$report")
        rm -f "$report"
        [ $status = 124 ] && verdict="timeout"
        [ "$verdict" != "$expected" ] && failed=1
        printf '%-16s %-22s %-3s %-7s %10s %9s %9s %9s\n' "${file%.xml}" "$query" "$expected" "${verdict:-error}" \
            "${stored:--}" "$seconds" "$cpu" "$mib"
    done < "$dir/$table.tsv"
done
exit $failed
