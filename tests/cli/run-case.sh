#!/bin/bash
# Runs one case of zeltra-verify from the repository root, so that the paths
# in its messages are those of the case. NAME.args holds the arguments (shell
# words), NAME.out the standard output, NAME.err the standard error (empty
# when absent), NAME.status the exit status (0 when absent). Seconds and
# memory figures vary from run to run and are masked as N, and so do the
# states of a search that a limit ended.
# usage: run-case.sh <zeltra-verify> <repository root> <dir/NAME>
set -u
verify=$1
root=$2
base=$3
expected_status=0
[ -f "$base.status" ] && expected_status=$(tr -d ' \n' < "$base.status")
expected_err=/dev/null
[ -f "$base.err" ] && expected_err=$base.err
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
eval "set -- $(cat "$base.args")"
# The time limit only stops a hang.
(cd "$root" && timeout "${ZELTRA_HANG_LIMIT:-1800}" "$verify" "$@") > "$out" 2> "$err"
status=$?
mask() {
    sed -E 's/\([0-9]+\.[0-9]+ s\)/(N s)/g; s/"seconds":[0-9.e+-]+/"seconds":N/g; s/"peakMemoryKiB":[0-9]+/"peakMemoryKiB":N/g;
            s/peak memory [0-9.]+ MiB/peak memory N MiB/g;
            /UNKNOWN/ s/"stored":[0-9]+,"explored":[0-9]+/"stored":N,"explored":N/;
            s/(limit reached|out of memory); states stored [0-9]+, explored [0-9]+/\1; states stored N, explored N/' "$1"
}
ok=1
if ! diff -u "$base.out" <(mask "$out") > /dev/null; then
  echo "standard output differs from $base.out:"
  diff -u "$base.out" <(mask "$out") | head -60
  ok=0
fi
if ! diff -u "$expected_err" "$err" > /dev/null; then
  echo "standard error differs from $expected_err:"
  diff -u "$expected_err" "$err" | head -40
  ok=0
fi
if [ "$status" != "$expected_status" ]; then
  echo "exit status $status, expected $expected_status"
  ok=0
fi
[ $ok = 1 ]
