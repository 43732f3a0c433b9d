#!/usr/bin/env bash
# Opens fptest on the virtual printer: starts fpsim on a pseudo-terminal, points the port entry
# Com1 at it through a settings file in a temporary folder (the user's own settings are not
# touched), runs fptest and stops fpsim when fptest ends.
# Usage: scripts/run.sh BUILD_DIR   (make run passes build/run)
set -euo pipefail

build="${1:-build/run}"
fptest="$build/src/app/fptest"
fpsim="$build/sim/fpsim"
for program in "$fptest" "$fpsim"; do
  if [ ! -x "$program" ]; then
    echo "run.sh: $program is not built; 'make run' builds it." >&2
    exit 1
  fi
done

if [ -z "${DISPLAY:-}" ]; then
  echo "run.sh: no display: DISPLAY is not set, and fptest is a windowed program." >&2
  echo "Run it on a virtual display instead:  xvfb-run -a make run" >&2
  echo "(or, once built:  xvfb-run -a scripts/run.sh $build)" >&2
  exit 2
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/fptest-run.XXXXXX")"
link="$work/printer"
sim_pid=""
cleanup() {
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

"$fpsim" --link "$link" >"$work/fpsim.out" 2>"$work/fpsim.err" &
sim_pid=$!

# fpsim places the link once its pseudo-terminal is ready.
for _ in $(seq 100); do
  [ -L "$link" ] && break
  if ! kill -0 "$sim_pid" 2>/dev/null; then
    echo "run.sh: fpsim did not start:" >&2
    cat "$work/fpsim.err" >&2
    exit 1
  fi
  sleep 0.05
done
if [ ! -L "$link" ]; then
  echo "run.sh: fpsim did not make its link $link in time." >&2
  exit 1
fi

mkdir -p "$work/config/fptest"
printf '[Ports]\nCom1=%s\n' "$link" >"$work/config/fptest/fptest.conf"

echo "Virtual printer on $link (port entry Com1). Press Connect, then open Commands."
status=0
XDG_CONFIG_HOME="$work/config" "$fptest" || status=$?
exit "$status"
