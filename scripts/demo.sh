#!/bin/bash
# Plays a session file against the server and shows each request with its
# answer. In the session file a line starting with "# " describes the next
# request; the lines up to the next such line are sent as they are, except
# that "@include <file>" sends the lines of that file (shown as one line).
# The answer to "modelCheck" is also told in words (scripts/show-trace.py),
# with the names of the model uploaded last.
set -euo pipefail
server=$1
session=$2

coproc SERVER { "$server"; }
pid=$SERVER_PID
exec {to}>&"${SERVER[1]}" {from}<&"${SERVER[0]}"

upload_answer=$(mktemp)
trap 'rm -f "$upload_answer"' EXIT
request=""
included_file=""
model=""

show_answer() {
    # An answer is complete when the server stays silent for a moment.
    local line answer="" count=0
    while IFS= read -r -t 0.5 -u "$from" line; do
        # A trace is told in words below; its first lines are enough raw.
        count=$((count + 1))
        if [ "$request" != modelCheck ] || [ $count -le 8 ]; then printf '    < %s\n' "$line"; fi
        answer+="$line"$'\n'
    done
    [ $count -gt 8 ] && [ "$request" = modelCheck ] && printf '    < ... (%d more lines)\n' $((count - 8))
    if [ "$request" = newXMLSystem2 ] && [[ $answer == ok* ]]; then
        printf '%s' "$answer" > "$upload_answer"
        model=$included_file
    elif [ "$request" = modelCheck ] && [ -n "$model" ] && [[ $answer == ok* ]]; then
        echo "    in words:"
        printf '%s' "$answer" | python3 "$(dirname "$0")/show-trace.py" "$model" "$upload_answer"
    fi
}

send() {
    printf '%s\n' "$1" >&"$to"
}

echo "greeting:"
show_answer
pending=0
description=""
while IFS= read -r line || [ -n "$line" ]; do
    if [[ $line == "# "* ]]; then
        # Consecutive description lines describe one request.
        [ $pending = 1 ] && show_answer
        pending=0
        request=""
        if [ -n "$description" ]; then description+=" ${line#\# }"; else description=${line#\# }; fi
        continue
    fi
    if [ -n "$description" ]; then
        echo
        echo "$description:"
        description=""
    fi
    if [[ $line == "@include "* ]]; then
        file=${line#@include }
        included_file=$file
        printf '    > (the %d lines of %s)\n' "$(wc -l < "$file")" "$file"
        while IFS= read -r included || [ -n "$included" ]; do send "$included"; done < "$file"
        pending=1
    else
        printf '    > %s\n' "$line"
        [ -z "$request" ] && request=$line
        send "$line"
        pending=1
    fi
done < "$session"
[ $pending = 1 ] && show_answer
exec {to}>&-
wait "$pid" && status=0 || status=$?
echo
echo "server exited with status $status"
