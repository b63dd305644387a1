#!/bin/bash
# A search that runs out of memory with no limit given ends UNKNOWN and the
# next query still runs: the address space is cut with ulimit, which the
# sanitizers' shadow memory cannot live with, so their builds skip it (77).
# usage: out_of_memory.sh <zeltra-verify> <repository root>
set -u
verify=$1
cd "$2" || exit 1
ldd "$verify" 2>/dev/null | grep -q 'lib[at]san' && exit 77
out=$( (ulimit -v 60000; timeout "${ZELTRA_HANG_LIMIT:-1800}" "$verify" -q 'A[] not (P1.cs and P2.cs)' -q 'E<> P1.cs' tests/cli/long.xml) 2>&1)
status=$?
ok=1
grep -Eq '^UNKNOWN  A\[\] not \(P1.cs and P2.cs\)' <<<"$out" || { echo "no UNKNOWN verdict"; ok=0; }
grep -q '^  out of memory; ' <<<"$out" || { echo "no reason given"; ok=0; }
grep -q '^PASS  E<> P1.cs' <<<"$out" || { echo "the next query did not run"; ok=0; }
[ "$status" = 3 ] || { echo "exit status $status, expected 3"; ok=0; }
[ $ok = 1 ] || echo "$out"
[ $ok = 1 ]
