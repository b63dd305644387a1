#!/bin/bash
# Runs every fuzz target for FUZZ_SECONDS (default 120) each, one after the
# other, and fails on the first crash, sanitizer report, leak or input that
# runs over 10 s. The working corpora stay in build/fuzz/corpus between runs;
# artifacts (the inputs that failed) go to build/fuzz/artifacts.
# usage: run-fuzz.sh <build dir> [target...]
set -u
build=$1; shift
source=$(cd "$(dirname "$0")/.." && pwd)
seconds=${FUZZ_SECONDS:-120}
targets=${*:-server_loop xml_model property read_state}

for t in $targets; do
  if [ ! -x "$build/fuzz/fuzz_$t" ]; then
    echo "run-fuzz.sh: no fuzz target $build/fuzz/fuzz_$t: build $build with -DZELTRA_FUZZ=ON first (make fuzz does)" >&2
    exit 1
  fi
done
rm -rf "$build/seeds"
# make-seeds.py says itself what is missing: the benchmark models, or a
# server that cannot start (as under ulimit -v).
if ! python3 "$source/fuzz/make-seeds.py" "$source" "$build/src/server/zeltra-server" "$build/seeds"; then
  echo "run-fuzz.sh: no seeds, no fuzzing" >&2
  exit 1
fi
mkdir -p "$build/artifacts"
for t in $targets; do
  mkdir -p "$build/corpus/$t"
  echo "== fuzz_$t for ${seconds}s"
  "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -dict="$source/fuzz/$t.dict" -artifact_prefix="$build/artifacts/$t-" \
    -print_final_stats=1 "$build/corpus/$t" "$build/seeds/$t" 2>&1 | tee "$build/fuzz_$t.log" |
    grep -E "^#[0-9]+ *(INITED|DONE)|^==[0-9]+==|ERROR|SUMMARY|^stat::(number_of_executed_units|peak_rss)"
  status=${PIPESTATUS[0]}
  if [ "$status" != 0 ]; then
    echo "fuzz_$t failed (exit $status); the input is in $build/artifacts, the log in $build/fuzz_$t.log"
    exit 1
  fi
done
