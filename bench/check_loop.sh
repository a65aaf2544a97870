#!/bin/sh
# Time of the development loop: `make check` on a built tree (the quick
# tests alone), and after one converter source changed (a rebuild of what
# depends on it, then the tests). usage: bench/check_loop.sh [JOBS]
# (needs hyperfine)
set -eu
cd "$(dirname "$0")/.."
jobs=${1:-8}
make check JOBS="$jobs" >/dev/null
hyperfine --warmup 1 --runs 5 \
  --prepare true -n "make check, nothing changed" "make check JOBS=$jobs" \
  --prepare "touch converter/tape_image.cpp" -n "make check, tape_image.cpp changed" "make check JOBS=$jobs"
