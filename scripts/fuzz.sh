#!/usr/bin/env bash
# Runs every fuzz target of the libFuzzer build for FUZZ_SECONDS (default 60) each, on a working
# copy of its seed corpus. A crash stops with the input's path: keep that input in
# fuzz/regressions/<target>/ once the fault is fixed, so the test build replays it.
# FUZZ_TARGETS (names separated by blanks) runs only those targets; FUZZ_RUNS also stops each
# target after that many executions, whichever of the two limits comes first; FUZZ_JOBS
# (default 1) runs that many targets at once, each on one core.
set -euo pipefail
build=${1:?usage: fuzz.sh BUILD_DIR}
seconds=${FUZZ_SECONDS:-60}
runs=${FUZZ_RUNS:--1}
jobs=${FUZZ_JOBS:-1}
top=$(cd "$(dirname "$0")/.." && pwd)

# One target's run; its report is printed in one piece when it ends.
run_target() {
  local exe=$1 name work seeds report
  name=$(basename "$exe")
  work="$build/fuzz-work/$name"
  mkdir -p "$work/corpus" "$work/artifacts"
  seeds="$top/fuzz/corpus/$name"
  report="== $name: ${seconds} s, started $(date +%T)"$'\n'
  local status=0
  if ! "$exe" -max_total_time="$seconds" -runs="$runs" -print_final_stats=1 \
       -artifact_prefix="$work/artifacts/" "$work/corpus" \
       $( [ -d "$seeds" ] && echo "$seeds" ) 2>"$work/log.txt"; then
    status=1
    report+="$name: FAULT; input kept in $work/artifacts/ (log: $work/log.txt)"$'\n'
  fi
  report+=$(grep -E '^stat::(number_of_executed_units|average_exec_per_sec|new_units_added)|cov: ' \
    "$work/log.txt" | tail -4 || true)
  printf '%s\n' "$report"
  return $status
}

status=0
running=0
for exe in "$build"/fuzz/fuzz_*; do
  [ -f "$exe" ] && [ -x "$exe" ] || continue
  name=$(basename "$exe")
  if [ -n "${FUZZ_TARGETS:-}" ] && [[ " $FUZZ_TARGETS " != *" $name "* ]]; then
    continue
  fi
  if [ "$running" -ge "$jobs" ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
  run_target "$exe" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || status=1
  running=$((running - 1))
done
exit $status
