#!/usr/bin/env bash
# Runs the benchmarks of a build: scripts/bench.sh BUILD_DIR (make bench passes build/run).
# Every program named *_bench under BUILD_DIR/bench is run in turn; they print their figures.
set -euo pipefail

build="${1:?usage: scripts/bench.sh BUILD_DIR}"
if [ ! -d "$build/bench" ]; then
  echo "bench.sh: no benchmarks in $build (configure with -DFPTEST_BENCH=ON)" >&2
  exit 2
fi

status=0
while IFS= read -r program; do
  echo "== $(basename "$program")"
  if ! "$program"; then
    echo "bench.sh: $(basename "$program") failed" >&2
    status=1
  fi
  echo
done < <(find "$build/bench" -type f -perm -u+x -name '*_bench' | sort)
exit $status
