#!/bin/bash
# SIGINT during a search: the server answers that modelCheck with an error,
# keeps the model and serves on; outside a search SIGINT ends it as usual.
# Nothing here waits for a time: the signal goes when the server has spent
# CPU time searching, and the limits only stop a hang.
# usage: interrupt.sh <server> <repository root>
set -u
server=$1
root=$2
dir=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$dir"' EXIT
mkfifo "$dir/in"

# CPU time of the process in clock ticks (CLK_TCK a second).
ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat" 2>/dev/null || echo -1; }
# Waits until the command succeeds; false when the server is gone or after the hang limit.
await() {
  for _ in $(seq $((${ZELTRA_HANG_LIMIT:-1800} * 10))); do
    "$@" && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
searching() { [ "$(ticks "$pid")" -ge $((start + $(getconf CLK_TCK))) ]; }
answered() { grep -q "$1" "$dir/out"; }

# A background command of a script starts with SIGINT ignored: give it back.
env --default-signal=INT "$server" < "$dir/in" > "$dir/out" &
pid=$!
exec 3> "$dir/in"
printf 'newXMLSystem2\n%s\n.\n' "$(cat "$root/tests/cli/long.xml")" >&3
printf 'modelCheck\nA[] not (P1.cs and P2.cs)\n.\n' >&3
start=$(ticks "$pid")
await searching || { echo "the search did not start"; exit 1; }
kill -INT "$pid"
await answered '^Verification interrupted$' || { echo "no answer to the interrupted search"; exit 1; }
printf 'modelCheck\nE<> P1.cs\n.\n' >&3
await answered '^T$' || { echo "no answer after the interrupted search"; exit 1; }
kill -INT "$pid"
wait "$pid"
status=$?
pid=
exec 3>&-

ok=1
expected=$'error\nVerification interrupted\n.\nok\nT\n-1 0 '
tail=$(tail -n 6 "$dir/out")
[ "$tail" = "${expected}" ] || { echo "answers end differently:"; cat -A <<<"$tail"; ok=0; }
[ "$status" = 130 ] || { echo "SIGINT outside a search: exit status $status, expected 130 (ended by the signal)"; ok=0; }
[ $ok = 1 ]
