#!/bin/sh
# Start-up time (until every window is mapped) and peak memory of morvapaint
# beside the least Qt Widgets program, under a private Xvfb display: first
# bare, then with openbox managing the windows.
# usage: bench/startup.sh [BUILD_DIR]   (needs xvfb, openbox, xdotool, hyperfine, time)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
work=$(mktemp -d)
cp "$here/../examples/Morva.bin" "$work/"
cd "$work"

# The server picks a free display and names it on descriptor 3.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>display >/dev/null 2>&1 &
xvfb=$!
wm=
trap 'kill $wm $xvfb 2>/dev/null; rm -rf "$work"' EXIT
until [ -s display ]; do sleep 0.05; done
DISPLAY=:$(cat display)
export DISPLAY

mkdir huge
truncate -s 100M huge/Morva.bin  # opening it must cost no more than a normal maze

editor="$here/until_mapped.sh $build/editor/morvapaint 'Morvane creator.' Form1"
baseline="$here/until_mapped.sh $build/bench/baseline_window baseline"
baseline2="$here/until_mapped.sh -a --two $build/bench/baseline_window baseline baseline2"
huge="$here/until_mapped.sh -C huge $build/editor/morvapaint 'Morvane creator.' Form1"

median_kb() {
  for _ in 1 2 3 4 5 6 7; do sh -c "$1"; done | sort -n | sed -n 4p
}

measure() {
  echo "== $1"
  hyperfine --warmup 2 --runs 20 -N "$editor" "$baseline" "$baseline2" "$huge" 2>/dev/null ||
    hyperfine --warmup 2 --runs 20 "$editor" "$baseline" "$baseline2" "$huge"
  echo "peak memory, median of 7: morvapaint $(median_kb "$editor") kB," \
    "baseline $(median_kb "$baseline") kB, baseline with two windows $(median_kb "$baseline2") kB," \
    "morvapaint on a 100 MB maze $(median_kb "$huge") kB"
}

measure "no window manager"
HOME=$work openbox --sm-disable >/dev/null 2>&1 &
wm=$!
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do sleep 0.05; done
measure "under openbox"
