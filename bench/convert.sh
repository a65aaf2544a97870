#!/bin/sh
# Time of tapewright on the example dump and on the largest dump a tape block
# takes (65535 values on one line). usage: bench/convert.sh [BUILD_DIR]
# (needs hyperfine)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
awk 'BEGIN { printf "32768: "; for (i = 0; i < 65533; i++) printf "%d, ", i % 256; print "7"; print "" }' >largest.txt
hyperfine --warmup 3 -N "$build/converter/tapewright $here/../examples/hello.txt" \
  "$build/converter/tapewright largest.txt"
