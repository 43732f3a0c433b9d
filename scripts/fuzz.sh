#!/usr/bin/env bash
# Runs every fuzz target of the libFuzzer build for FUZZ_SECONDS (default 60) each, on a working
# copy of its seed corpus. A crash stops with the input's path: keep that input in
# fuzz/regressions/<target>/ once the fault is fixed, so the test build replays it.
# FUZZ_TARGETS (names separated by blanks) runs only those targets; FUZZ_RUNS also stops each
# target after that many executions, whichever of the two limits comes first.
set -euo pipefail
build=${1:?usage: fuzz.sh BUILD_DIR}
seconds=${FUZZ_SECONDS:-60}
runs=${FUZZ_RUNS:--1}
top=$(cd "$(dirname "$0")/.." && pwd)
status=0
for exe in "$build"/fuzz/fuzz_*; do
  [ -f "$exe" ] && [ -x "$exe" ] || continue
  name=$(basename "$exe")
  if [ -n "${FUZZ_TARGETS:-}" ] && [[ " $FUZZ_TARGETS " != *" $name "* ]]; then
    continue
  fi
  work="$build/fuzz-work/$name"
  mkdir -p "$work/corpus" "$work/artifacts"
  seeds="$top/fuzz/corpus/$name"
  echo "== $name: ${seconds} s"
  if ! "$exe" -max_total_time="$seconds" -runs="$runs" -print_final_stats=1 \
       -artifact_prefix="$work/artifacts/" "$work/corpus" \
       $( [ -d "$seeds" ] && echo "$seeds" ) 2>"$work/log.txt"; then
    status=1
    echo "$name: FAULT; input kept in $work/artifacts/ (log: $work/log.txt)"
  fi
  grep -E '^stat::(number_of_executed_units|average_exec_per_sec|new_units_added)|cov: ' \
    "$work/log.txt" | tail -4 || true
done
exit $status
