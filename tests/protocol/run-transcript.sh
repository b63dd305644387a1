#!/bin/bash
# Runs one protocol transcript against the server binary.
# usage: run-transcript.sh <server> <dir/name>   (reads name.in, name.out, name.status,
# and name.args, the server's arguments, when present)
# The time limit only stops a server that never answers: a transcript takes
# a second or two even under the sanitizers on a busy machine.
set -u
server=$1
base=$2
expected_status=0
[ -f "$base.status" ] && expected_status=$(tr -d ' \n' < "$base.status")
actual=$(mktemp)
trap 'rm -f "$actual"' EXIT
args=()
[ -f "$base.args" ] && read -r -a args < "$base.args"
timeout "${ZELTRA_HANG_LIMIT:-1800}" "$server" "${args[@]}" < "$base.in" > "$actual"
status=$?
ok=1
if ! cmp -s "$actual" "$base.out"; then
  echo "output differs from $base.out:"
  diff <(cat -A "$base.out") <(cat -A "$actual") | head -40
  ok=0
fi
if [ "$status" != "$expected_status" ]; then
  echo "exit status $status, expected $expected_status"
  ok=0
fi
[ $ok = 1 ]
