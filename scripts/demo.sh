#!/bin/bash
# Plays a session file against the server and shows each request with its
# answer. In the session file a line starting with "# " describes the next
# request; the lines up to the next such line are sent as they are.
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

echo "greeting:"
show_answer
request=()
flush_request() {
    if [ ${#request[@]} -gt 0 ]; then
        for l in "${request[@]}"; do printf '    > %s\n' "$l"; printf '%s\n' "$l" >&"$to"; done
        show_answer
        request=()
    fi
}
while IFS= read -r line || [ -n "$line" ]; do
    if [[ $line == "# "* ]]; then
        flush_request
        echo
        echo "${line#\# }:"
    else
        request+=("$line")
    fi
done < "$session"
flush_request
exec {to}>&-
wait "$pid" && status=0 || status=$?
echo
echo "server exited with status $status"
