#!/usr/bin/env bash
# Takes the screenshot the metainfo shows (data/screenshots/main-window.png): the real fptest on a
# virtual display, connected to fpsim, with the printer's articles read into its table.
# Usage: scripts/screenshot.sh BUILD_DIR OUTPUT.png   (e.g. build/run after `make build-run`)
# The window is drawn at 1.5 times its size (as on a high-density screen), so that the picture
# is as large as software centres want one.
# Needs xvfb-run, xdotool and ImageMagick's import; only this script does.
set -euo pipefail
build=${1:?usage: screenshot.sh BUILD_DIR OUTPUT.png}
output=${2:?usage: screenshot.sh BUILD_DIR OUTPUT.png}
for tool in xvfb-run xdotool /usr/bin/import; do
  command -v "$tool" >/dev/null || {
    echo "screenshot.sh: $tool is missing (apt-get install xvfb xauth xdotool imagemagick)" >&2
    exit 1
  }
done
if [ -z "${SCREENSHOT_DISPLAY_READY:-}" ]; then
  SCREENSHOT_DISPLAY_READY=1 exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/fptest-shot.XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

"$build/sim/fpsim" --link "$work/printer" >"$work/fpsim.out" &
pids+=($!)
for _ in $(seq 100); do
  [ -L "$work/printer" ] && break
  sleep 0.05
done
mkdir -p "$work/config/fptest"
printf '[Ports]\nCom1=%s\n' "$work/printer" >"$work/config/fptest/fptest.conf"
XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=1.5 "$build/src/app/fptest" &
pids+=($!)

window=$(xdotool search --sync --onlyvisible --name "Fiscal printer")
xdotool windowfocus --sync "$window"
sleep 1
# The keyboard starts at the port list: Tab, Tab reaches Connect.
xdotool key --delay 200 Tab Tab space
sleep 1
# Articles → Read from Printer (the menu's last entry).
read -r x y < <(xdotool getwindowgeometry --shell "$window" | sed -n 's/^[XY]=//p' | paste -sd ' ')
xdotool mousemove $((x + 38)) $((y + 15)) click 1
sleep 0.5
xdotool key --delay 200 Up Return
sleep 3
xdotool mousemove $((x + 900)) $((y + 900))
sleep 0.5
/usr/bin/import -window "$window" "$output"
echo "screenshot.sh: $output"
