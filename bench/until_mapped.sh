#!/bin/sh
# Starts a program, waits until windows with each given title are mapped,
# then ends it and prints its peak memory in kilobytes.
# usage: until_mapped.sh [-C DIR] [-a ARGUMENT] PROGRAM TITLE...
set -eu
if [ "$1" = -C ]; then
  cd "$2"
  shift 2
fi
argument=
if [ "$1" = -a ]; then
  argument=$2
  shift 2
fi
program=$1
shift
out=$(mktemp)
/usr/bin/time -f %M -o "$out" "$program" ${argument:+"$argument"} >/dev/null 2>&1 &
pid=$!
for title in "$@"; do
  # xdotool's own --sync polls only twice a second; poll finer.
  until xdotool search --onlyvisible --name "^$title\$" >/dev/null 2>&1; do sleep 0.005; done
done
pkill -TERM -P "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
tail -n 1 "$out"
rm -f "$out"
