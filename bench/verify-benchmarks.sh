#!/bin/bash
# Verifies every model of ../shared/benchmarks/models.tsv with its query under
# the server's default options, checks the verdict against the expected one
# and prints, per model, the states stored, the time (wall clock, and CPU
# seconds, which a shared machine disturbs less) and the peak memory.
# usage: verify-benchmarks.sh DRIVER [FILTER] ; LIMIT=seconds per model (600)
set -u
driver=$1
filter=${2:-}
limit=${LIMIT:-600}
dir=$(cd "$(dirname "$0")/../../shared/benchmarks" 2>/dev/null && pwd) || {
    echo "no benchmark models next to the project"; exit 1; }
printf '%-18s %-8s %-8s %10s %9s %9s %9s\n' model expected verdict stored seconds cpu MiB
failed=0
while IFS=$'\t' read -r family n variant file query expected meaning; do
    [ "$family" = family ] && continue
    [ -n "$filter" ] && [[ $file != *$filter* ]] && continue
    report=$(mktemp)
    out=$(/usr/bin/time -v -o "$report" timeout "$limit" "$driver" "$dir/$file" "$query" 2>/dev/null)
    status=$?
    verdict=$(sed -n 's/^verdict //p' <<<"$out")
    stored=$(sed -n 's/^Passed\/Waiting set Size //p' <<<"$out")
    seconds=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$report" |
        awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; printf "%.2f", s }')
    cpu=$(awk '/User time|System time/ { s += $NF } END { printf "%.2f", s }' "$report")
    mib=$(awk '/Maximum resident set size/ { printf "%.1f", $NF / 1024 }' "$report")
    rm -f "$report"
    [ $status = 124 ] && verdict="timeout"
    [ "$verdict" != "$expected" ] && failed=1
    printf '%-18s %-8s %-8s %10s %9s %9s %9s\n' "${file%.xml}" "$expected" "${verdict:-error}" "${stored:--}" "$seconds" "$cpu" "$mib"
done < "$dir/models.tsv"
exit $failed
