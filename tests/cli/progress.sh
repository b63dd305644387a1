#!/bin/bash
# Progress appears on a terminal (script(1) gives the verifier one) while a
# search runs, and not with --quiet; the other cases show that it stays away
# from a standard error that is no terminal. The search is one that the time
# limit ends, so it lasts a second however fast the build is.
# usage: progress.sh <zeltra-verify> <repository root>
set -u
verify=$1
cd "$2" || exit 1
command -v script > /dev/null || { echo "script(1) is missing"; exit 1; }
query='A[] not (P1.cs and P2.cs)'
shown=$(timeout "${ZELTRA_HANG_LIMIT:-1800}" script -qec "'$verify' --time-limit 1 -q '$query' tests/cli/long.xml" /dev/null | tr '\r' '\n')
quiet=$(timeout "${ZELTRA_HANG_LIMIT:-1800}" script -qec "'$verify' --quiet --time-limit 1 -q '$query' tests/cli/long.xml" /dev/null | tr '\r' '\n')
line='explored [0-9]+  stored [0-9]+  [0-9]+ successors/s  memory [0-9.]+ MiB  elapsed [0-9.]+ s'
ok=1
grep -Eq "$line" <<<"$shown" || { echo "no progress line on a terminal:"; echo "$shown" | head; ok=0; }
grep -qF "UNKNOWN  $query" <<<"$shown" || { echo "no verdict after the progress"; ok=0; }
grep -Eq "elapsed" <<<"$quiet" && { echo "progress despite --quiet"; ok=0; }
[ $ok = 1 ]
