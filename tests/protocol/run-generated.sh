#!/bin/bash
# Runs the server on a request made by generate-large.sh and compares the
# answer with the one it expects (run-transcript.sh limits the time).
# usage: run-generated.sh <server> <shape> <n>
set -u
here=$(dirname "$0")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$here/generate-large.sh" "$2" "$3" > "$dir/request.in" || exit 1
"$here/generate-large.sh" "$2" "$3" answer > "$dir/request.out" || exit 1
"$here/run-transcript.sh" "$1" "$dir/request"
