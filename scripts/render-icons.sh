#!/usr/bin/env bash
# Renders the program's icon (data/icons/io.github.fptest.fptest.svg) into the PNG sizes that
# are committed beside it (data/icons/hicolor/NxN/apps/): installed for desktops without an SVG
# loader and built into fptest as its window icon. Run it after changing the SVG; it needs
# rsvg-convert (Debian package librsvg2-bin), which nothing else needs.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
svg="$top/data/icons/io.github.fptest.fptest.svg"
if ! command -v rsvg-convert >/dev/null; then
  echo "render-icons.sh: rsvg-convert is missing: apt-get install librsvg2-bin" >&2
  exit 1
fi
for size in 16 24 32 48 64 128 256; do
  dir="$top/data/icons/hicolor/${size}x${size}/apps"
  mkdir -p "$dir"
  rsvg-convert --width "$size" --height "$size" "$svg" -o "$dir/io.github.fptest.fptest.png"
done
echo "render-icons.sh: icons written under data/icons/hicolor"
