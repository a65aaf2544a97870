#!/bin/bash
# Peak memory and time of both tools on hostile sizes: tapewright on a dump
# that never ends a line and on a gigabyte of spaces, morvapaint's model on a
# 100 MB maze file. usage: bench/hostile_sizes.sh [BUILD_DIR]  (needs time)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

measure() {  # NAME COMMAND...: prints status, message, seconds and peak memory
  local name=$1
  shift
  /usr/bin/time -f '%e %M' -o time.out "$@" >/dev/null 2>err.out && status=0 || status=$?
  read -r seconds kb < <(tail -n 1 time.out)
  printf '%-34s status %d  %6.2f s  peak %6d kB  %s\n' "$name" "$status" "$seconds" "$kb" \
    "$(head -c 120 err.out | head -n 1)"
}

measure "tapewright /dev/zero" "$build/converter/tapewright" /dev/zero

mkfifo spaces.txt
(head -c 1G /dev/zero | tr '\0' ' ' >spaces.txt) &
measure "tapewright 1 GB of spaces, one line" "$build/converter/tapewright" spaces.txt
wait || true
rm spaces.txt

mkfifo blank.txt
(yes '                                                               ' | head -c 1G >blank.txt) &
measure "tapewright 1 GB of blank lines" "$build/converter/tapewright" blank.txt
wait || true

truncate -s 100M Morva.bin
measure "morvapaint model, 100 MB maze" "$build/bench/open_maze" Morva.bin
