#!/bin/sh
# Start-up time (until every window is mapped) and peak memory of morvapaint
# beside the least Qt Widgets program, under a private Xvfb display.
# usage: bench/startup.sh [BUILD_DIR]   (needs xvfb, xdotool, hyperfine, time)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
work=$(mktemp -d)
cp "$here/../examples/Morva.bin" "$work/"
cd "$work"

Xvfb :97 -screen 0 1024x768x24 >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
export DISPLAY=:97
sleep 1

mkdir huge
truncate -s 100M huge/Morva.bin  # opening it must cost no more than a normal maze

editor="$here/until_mapped.sh $build/editor/morvapaint 'Morvane creator.' Form1"
baseline="$here/until_mapped.sh $build/bench/baseline_window baseline"
huge="$here/until_mapped.sh -C huge $build/editor/morvapaint 'Morvane creator.' Form1"
hyperfine --warmup 2 --runs 20 -N "$editor" "$baseline" "$huge" 2>/dev/null ||
  hyperfine --warmup 2 --runs 20 "$editor" "$baseline" "$huge"

median_kb() {
  for _ in 1 2 3 4 5 6 7; do sh -c "$1"; done | sort -n | sed -n 4p
}
echo "peak memory, median of 7: morvapaint $(median_kb "$editor") kB," \
  "baseline $(median_kb "$baseline") kB, morvapaint on a 100 MB maze $(median_kb "$huge") kB"
