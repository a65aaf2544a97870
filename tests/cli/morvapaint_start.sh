#!/bin/sh
# The real morvapaint on a private X server, without a window manager: the
# maze each command line edits, and the start refused, on standard error and
# in a message box, for a maze that is no regular file or whose name the
# editor cannot keep.
# usage: xserver.py -- morvapaint_start.sh MORVAPAINT   (tests/support/xserver.py
# gives it an X server of its own)
set -eu
[ -n "${DISPLAY:-}" ] || { echo "morvapaint_start.sh: no DISPLAY; run it under xserver.py" >&2; exit 2; }
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mktemp -d)
editor=
cleanup() {
  [ -z "$editor" ] || kill "$editor" 2>/dev/null || true
  rm -rf "$work"
}
. "$(dirname "$0")/../support/on_exit.sh"
on_exit cleanup
mkdir -m 700 "$work/run"
export XDG_RUNTIME_DIR="$work/run"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
head -c 1408 /dev/zero >"$work/blank"

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Waits up to 30 s for the editor started last to end; its status in $status.
wait_editor() {
  for _ in $(seq 300); do
    kill -0 "$editor" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$editor" 2>/dev/null; then
    kill "$editor"
    status=timeout
  else
    status=0
    wait "$editor" || status=$?
  fi
  editor=
}

# edits NAME EXPECTED [ARGS...]: started in a fresh folder with ARGS, a save
# with Ctrl+S makes EXPECTED (relative to it) a blank maze, and no other file.
edits() {
  name=$1 expected=$2
  shift 2
  dir="$work/$name"
  mkdir -p "$dir/my mazes"
  (
    cd "$dir"
    # Only Qt's own -display option can then say where to open.
    [ -z "${hide_display:-}" ] || unset DISPLAY
    exec "$program" "$@" 2>"$work/stderr"
  ) &
  editor=$!
  grid=$(timeout 30 xdotool search --sync --onlyvisible --name '^Morvane creator\.$' | head -n 1) ||
    grid=
  if [ -z "$grid" ]; then
    fail "$name: no grid window: $(cat "$work/stderr")"
    kill "$editor" 2>/dev/null || true
    wait_editor
    return
  fi
  xdotool windowfocus --sync "$grid" key ctrl+s
  for _ in $(seq 300); do [ -e "$dir/$expected" ] && break; sleep 0.1; done
  cmp -s "$dir/$expected" "$work/blank" || fail "$name: $expected is not the saved blank maze"
  found=$(cd "$dir" && find . -type f | sort)
  [ "$found" = "./$expected" ] || fail "$name: files after the save: $found"
  kill "$editor"  # no window manager to close it with; it was started here
  wait_editor
}

# refused NAME MESSAGE [ARGS...]: started in $work/NAME (prepared by the
# caller), it prints MESSAGE to standard error, shows a message box, and
# exits 1 once the box is answered.
refused() {
  name=$1 message=$2
  shift 2
  (cd "$work/$name" && exec "$program" "$@" 2>"$work/stderr") &
  editor=$!
  box=$(timeout 30 xdotool search --sync --onlyvisible --name '^Morvane creator\.$' | head -n 1) ||
    box=
  if [ -n "$box" ]; then
    xdotool windowfocus --sync "$box" key Return
  else
    fail "$name: no message box"
  fi
  wait_editor
  [ "$status" = 1 ] || fail "$name: exit status $status, not 1"
  grep -qxF "$message" "$work/stderr" || fail "$name: standard error was: $(cat "$work/stderr")"
}

edits none Morva.bin
edits "one path" level1.bin level1.bin
edits "path with spaces" "my mazes/level 1.bin" "my mazes/level 1.bin"
hide_display=1
edits "Qt option" level1.bin -display "$DISPLAY" level1.bin
hide_display=

mkdir "$work/fifo" && mkfifo "$work/fifo/Morva.bin"
refused fifo "morvapaint: cannot read 'Morva.bin': it is a FIFO, not a regular file"
[ -p "$work/fifo/Morva.bin" ] || fail "fifo: the FIFO is gone"
mkdir -p "$work/directory/my mazes/level 1.bin"
refused directory "morvapaint: cannot read 'my mazes/level 1.bin': it is a directory" \
  "my mazes/level 1.bin"
mkdir "$work/device"
refused device "morvapaint: cannot read '/dev/zero': it is a device, not a regular file" /dev/zero
mkdir "$work/latin1"
refused latin1 "morvapaint: cannot use the file name 'maze\\xff.bin': it is not valid UTF-8" \
  "$(printf 'maze\377.bin')"
found=$(find "$work/latin1" -mindepth 1)
[ -z "$found" ] || fail "latin1: files written: $found"

[ "$failures" -eq 0 ] && echo "all cases passed"
exit "$failures"
