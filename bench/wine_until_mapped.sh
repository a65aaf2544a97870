#!/bin/sh
# Starts a Windows program under Wine, waits until a window with each given
# title is mapped, then ends it.
# usage: wine_until_mapped.sh "TITLE|TITLE..." PROGRAM.exe [ARGUMENT...]
set -eu
titles=$1
shift
wine "$@" >/dev/null 2>&1 &
pid=$!
IFS='|'
for title in $titles; do
  until xdotool search --onlyvisible --name "^$title\$" >/dev/null 2>&1; do sleep 0.005; done
done
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
