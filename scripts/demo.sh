#!/bin/bash
# Plays a session file against the server and shows each request with its
# answer. In the session file a line starting with "# " describes the next
# request; the lines up to the next such line are sent as they are, except
# that "@include <file>" sends the lines of that file (shown as one line).
set -euo pipefail
server=$1
session=$2

coproc SERVER { "$server"; }
pid=$SERVER_PID
exec {to}>&"${SERVER[1]}" {from}<&"${SERVER[0]}"

show_answer() {
    # An answer is complete when the server stays silent for a moment.
    local line
    while IFS= read -r -t 0.5 -u "$from" line; do
        printf '    < %s\n' "$line"
    done
}

send() {
    printf '%s\n' "$1" >&"$to"
}

echo "greeting:"
show_answer
pending=0
while IFS= read -r line || [ -n "$line" ]; do
    if [[ $line == "# "* ]]; then
        [ $pending = 1 ] && show_answer
        pending=0
        echo
        echo "${line#\# }:"
    elif [[ $line == "@include "* ]]; then
        file=${line#@include }
        printf '    > (the %d lines of %s)\n' "$(wc -l < "$file")" "$file"
        while IFS= read -r included || [ -n "$included" ]; do send "$included"; done < "$file"
        pending=1
    else
        printf '    > %s\n' "$line"
        send "$line"
        pending=1
    fi
done < "$session"
[ $pending = 1 ] && show_answer
exec {to}>&-
wait "$pid" && status=0 || status=$?
echo
echo "server exited with status $status"
