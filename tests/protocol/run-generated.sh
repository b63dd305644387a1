#!/bin/bash
# Checks a shape of generate-large.sh at a quarter of its size and at its
# full size: both answers must be the expected ones, and the CPU time must
# grow about linearly. A step that became quadratic again takes sixteen
# times as long for four times the size; a linear one four times, and the
# margin up to ten absorbs a busy machine, which slows both runs alike. The
# hang limit only stops a server that never answers.
# usage: run-generated.sh <server> <shape> <n>
set -u
here=$(dirname "$0")
server=$1
shape=$2
n=$3
hang_limit=${ZELTRA_HANG_LIMIT:-1800}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# Runs the server on the request of the given size; prints its CPU seconds.
cpu_seconds() {
  local size=$1
  "$here/generate-large.sh" "$shape" "$size" > "$dir/request.in" || return 1
  "$here/generate-large.sh" "$shape" "$size" answer > "$dir/expected" || return 1
  local TIMEFORMAT='%3U %3S'
  { time timeout "$hang_limit" "$server" < "$dir/request.in" > "$dir/actual" 2> /dev/null; } 2> "$dir/time"
  local status=$?
  if [ "$status" != 0 ]; then
    echo "size $size: exit status $status (124: still running after ${hang_limit}s)" >&2
    return 1
  fi
  if ! cmp -s "$dir/actual" "$dir/expected"; then
    echo "size $size: the answer differs from the expected one:" >&2
    diff <(cat -A "$dir/expected") <(cat -A "$dir/actual") | head -20 >&2
    return 1
  fi
  awk '{ print $1 + $2 }' "$dir/time"
}

small=$(cpu_seconds $((n / 4))) || exit 1
large=$(cpu_seconds "$n") || exit 1
# Half a second absorbs the start-up and the clock's granularity.
if awk -v s="$small" -v l="$large" 'BEGIN { exit !(l > 10 * s + 0.5) }'; then
  echo "CPU time grows faster than the size: ${small}s at $((n / 4)), ${large}s at $n"
  exit 1
fi
echo "CPU time ${small}s at $((n / 4)), ${large}s at $n"
