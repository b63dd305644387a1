#!/bin/bash
# Times liveness and leads-to queries on the fischer and csmacd benchmark
# models and prints one table row per query: family, size, query, verdict
# letter ("?" when it ran out of time), seconds.
# usage: bench-liveness.sh <server> <benchmark dir> [sizes] [seconds per query]
set -euo pipefail
server=$1
dir=$2
sizes=${3:-"06 08"}
limit=${4:-120}

queries_fischer=("P1.req --> P1.wait" "P1.req --> P1.cs" "A<> P1.cs" "E[] not P1.cs")
queries_csmacd=("S1.start --> S1.wait" "S1.retry --> S1.start" "A<> S1.start" "E[] not S1.retry")

run() {  # model file, query: prints the verdict letter
    { printf 'newXMLSystem2\n'; cat "$1"; printf '.\nmodelCheck\n%s\n.\nquit\n' "$2"; } |
        { timeout "$limit" "$server" || true; } | awk 'prev == "ok" && /^[TFM]$/ { v = $0 } { prev = $0 } END { print v == "" ? "?" : v }'
}

printf 'family\tN\tquery\tverdict\tseconds\n'
for family in fischer csmacd; do
    declare -n queries="queries_$family"
    for n in $sizes; do
        model="$dir/$family-$n-ok.xml"
        [ -f "$model" ] || continue
        for query in "${queries[@]}"; do
            start=$(date +%s.%N)
            verdict=$(run "$model" "$query")
            end=$(date +%s.%N)
            printf '%s\t%s\t%s\t%s\t%.2f\n' "$family" "$n" "$query" "$verdict" "$(echo "$end - $start" | bc)"
        done
    done
done
