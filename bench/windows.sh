#!/bin/sh
# The Windows build: the zip's size, and under Wine on a private Xvfb the
# time from starting morvapaint.exe until both its windows are mapped,
# beside the least Qt Widgets program with an owned tool window, built the
# same way (bench/baseline_window.cpp). Wine's server is kept running
# between runs, as on a desktop where Wine is already up.
# usage: bench/windows.sh [WINDOWS_BUILD_DIR]   (needs wine, xvfb, xdotool, hyperfine)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build/windows}" && pwd)
work=$(mktemp -d)
cp "$here/../examples/Morva.bin" "$work/"
cd "$work"
export WINEPREFIX=$work/prefix WINEDEBUG=-all

for zip in "$build"/morva-tools-*-win64.zip; do
  echo "$(basename "$zip"): $(stat -c %s "$zip") bytes;" \
    "morvapaint.exe $(unzip -l "$zip" morvapaint.exe | awk 'NR==4 {print $1}') bytes unpacked"
done

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>display >/dev/null 2>&1 &
xvfb=$!
trap 'wineserver -k 2>/dev/null; kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
until [ -s display ]; do sleep 0.05; done
DISPLAY=:$(cat display)
export DISPLAY
mkdir -p "$WINEPREFIX"
wineserver -p
wine wineboot --init >/dev/null 2>&1

hyperfine --warmup 2 --runs 15 \
  "$here/wine_until_mapped.sh 'Morvane creator.|Form1' $build/editor/morvapaint.exe" \
  "$here/wine_until_mapped.sh 'baseline|baseline2' $build/bench/baseline_window.exe --two"
