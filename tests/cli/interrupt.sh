#!/bin/bash
# Ctrl-C (SIGINT) during a query: the query is reported as interrupted with
# what its search had explored, the queries after it do not run, and the
# exit status is 130. The signal goes when the search has spent CPU time;
# the limit only stops a hang.
# usage: interrupt.sh <zeltra-verify> <repository root>
set -u
verify=$1
cd "$2" || exit 1
dir=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$dir"' EXIT

# CPU time of the process in clock ticks (CLK_TCK a second).
ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat" 2>/dev/null || echo -1; }

# A background command of a script starts with SIGINT ignored: give it back.
env --default-signal=INT "$verify" -q 'A[] not (P1.cs and P2.cs)' -q 'E<> P1.cs' tests/cli/long.xml \
  > "$dir/out" 2> "$dir/err" &
pid=$!
start=$(ticks "$pid")
for _ in $(seq $((${ZELTRA_HANG_LIMIT:-1800} * 10))); do
  kill -0 "$pid" 2>/dev/null || break
  [ "$(ticks "$pid")" -ge $((start + $(getconf CLK_TCK))) ] && break
  sleep 0.1
done
kill -INT "$pid"
wait "$pid"
status=$?
pid=

ok=1
out=$(sed -E 's/[0-9]+(\.[0-9]+)?/N/g' "$dir/out")
expected='UNKNOWN  A[] not (PN.cs and PN.cs)  (N s)
  interrupted; states stored N, explored N; peak memory N MiB; zones widened by lower/upper bounds per location
N query: N passed, N failed, N unknown, N errors  (N s)'
[ "$out" = "$expected" ] || { echo "standard output differs:"; echo "$out"; ok=0; }
grep -qx 'zeltra-verify: interrupted; 1 query not verified' "$dir/err" || { echo "standard error:"; cat "$dir/err"; ok=0; }
[ "$status" = 130 ] || { echo "exit status $status, expected 130"; ok=0; }
[ $ok = 1 ]
