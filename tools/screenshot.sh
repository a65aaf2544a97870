#!/bin/sh
# Makes docs/morvapaint.png: both editor windows on the sample maze, under a
# private Xvfb display. usage: tools/screenshot.sh [BUILD_DIR]
# (needs xvfb and imagemagick)
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
work=$(mktemp -d)
cp "$top/examples/Morva.bin" "$work/"

# -displayfd lets the server pick a free display, so a desktop in use is never
# taken over.
Xvfb -displayfd 3 -screen 0 1024x768x24 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
until [ -s "$work/display" ]; do sleep 0.05; done
export DISPLAY=":$(cat "$work/display")"
(cd "$work" && exec "$build/editor/morvapaint") >/dev/null 2>&1 &
editor=$!
sleep 2
# Both windows and a margin: the grid's client area starts at (173, 196),
# the legend's ends at (750, 423).
import -window root -crop 597x552+163+186 +repage "$top/docs/morvapaint.png"
kill $editor
