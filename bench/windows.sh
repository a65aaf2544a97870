#!/bin/bash
# The Windows build as users get it, under Wine on a private Xvfb:
# - the zip's and the installer's sizes;
# - the installer's silent install and its silent uninstall, each timed until
#   its work is done (the uninstaller goes on in a copy of itself);
# - the time from starting the shipped morvapaint.exe (the zip's, stripped)
#   until both its windows are mapped, beside the least Qt Widgets program
#   with an owned tool window (bench/baseline_window.cpp --two), built the
#   same way and stripped alike. The two run in turn, round after round, so
#   that a change in the machine's load falls on both alike; on a bare X
#   server and under openbox, each with its minimum and median.
# Wine's server is kept running between runs, as on a desktop where Wine is
# already up, in a prefix and HOME of the run's own (wine_scratch.py).
# usage: bench/windows.sh [WINDOWS_BUILD_DIR [ROUNDS]]
#   (needs wine, xvfb, xdotool, openbox, unzip)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
[ -n "${MORVA_WINE_SCRATCH:-}" ] || exec "$here/../tests/support/wine_scratch.py" -- "$0" "$@"
build=$(cd "${1:-$here/../build/windows}" && pwd)
rounds=${2:-15}
work=$(mktemp -d)
server=
wm=
cleanup() {
  [ -z "$wm" ] || kill "$wm" 2>/dev/null || true
  [ -z "$server" ] || kill "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"

zip=$(ls "$build"/morva-tools-*-win64.zip)
installer=${zip%.zip}.exe
echo "$(basename "$zip"): $(stat -c %s "$zip") bytes"
[ -f "$installer" ] && echo "$(basename "$installer"): $(stat -c %s "$installer") bytes"
unzip -q "$zip" morvapaint.exe Morva.bin
cp "$build/baseline_window.exe" baseline.exe
x86_64-w64-mingw32-strip baseline.exe
echo "morvapaint.exe $(stat -c %s morvapaint.exe) bytes, baseline.exe $(stat -c %s baseline.exe) bytes (both stripped)"

now() { date +%s%N; }
# stats NAME FILE: the minimum and the median of the seconds in FILE.
stats() {
  sort -n "$2" | awk -v name="$1" '{ v[NR] = $1 } END {
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "  %-28s min %.3f s  median %.3f s  (%d runs)\n", name, v[1], m, NR }'
}

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>display >/dev/null 2>&1 &
server=$!
until [ -s display ]; do sleep 0.05; done
DISPLAY=:$(cat display)
export DISPLAY
wineserver -p

# seconds_since START: the seconds from START (of now) until now.
seconds_since() { echo "$(($(now) - $1))e-9" | awk '{ print $1 + 0 }'; }

if [ -f "$installer" ]; then
  place=
  for _ in $(seq "$rounds"); do
    start=$(now)
    wine "$installer" /S
    seconds_since "$start" >>install
    if [ -z "$place" ]; then
      place=$(winepath -u "$(wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\MorvaTools' \
        /v InstallLocation | tr -d '\r' | sed -n 's/^ *InstallLocation *REG_SZ *//p')")
    fi
    start=$(now)
    wine "$place/uninstall.exe" /S
    until [ ! -e "$place" ]; do sleep 0.01; done
    seconds_since "$start" >>uninstall
  done
  echo "installer, silently:"
  stats "install" install
  stats "uninstall" uninstall
fi

# round DESKTOP N: one start of each program, the editor first in odd
# rounds and the baseline first in even ones.
round() {
  local order="editor baseline"
  [ $(($2 % 2)) -eq 1 ] || order="baseline editor"
  for program in $order; do
    start=$(now)
    if [ $program = editor ]; then
      "$here/wine_until_mapped.sh" 'Morvane creator.|Form1' morvapaint.exe
    else
      "$here/wine_until_mapped.sh" 'baseline|baseline2' baseline.exe --two
    fi
    seconds_since "$start" >>"$1-$program"
  done
}
for desktop in bare openbox; do
  if [ $desktop = openbox ]; then
    HOME=$work openbox --sm-disable >/dev/null 2>&1 &
    wm=$!
    until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window; do sleep 0.05; done
  fi
  round $desktop 0  # each program once before the timed rounds
  rm -f "$desktop-editor" "$desktop-baseline"
  for n in $(seq "$rounds"); do round $desktop "$n"; done
  echo "until both windows are mapped, $desktop X server:"
  stats "morvapaint.exe" "$desktop-editor"
  stats "baseline_window.exe --two" "$desktop-baseline"
done
