#!/bin/sh
# Time of each emulator case on its own (Xvfb and Fuse started and ended
# within each run). usage: bench/emulator_cases.sh [BUILD_DIR]
# (needs hyperfine and what the emulator test needs)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
test_dir=$here/../tests/emulator
run="/usr/bin/python3 $test_dir/tapes_in_emulator.py $build/converter/tapewright \
$here/../examples/hello.txt $test_dir/check_bytes.asm $work"
hyperfine --runs 3 -N \
  -n example_runs "$run example_runs" \
  -n eight_kilobytes "$run eight_kilobytes_at_49152_arrive" \
  -n wrong_check_byte "$run wrong_check_byte_is_a_loading_error" \
  -n damaged_header "$run damaged_header_is_skipped" \
  -n all_four "$run"
