#!/bin/sh
# The slow tests (desktop, emulator, start, package) RUNS times in a row,
# as many at once as there are cores, while stress-ng keeps every core busy
# beside them: a test that waits for a fixed time instead of for what it
# judges fails here. Each run's result, and the log of each failed one.
# usage: bench/flake_check.sh [BUILD_DIR] [RUNS]   (needs stress-ng; default 10 runs)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
runs=${2:-10}
cores=$(nproc)
command -v stress-ng >/dev/null || { echo "flake_check.sh: needs stress-ng" >&2; exit 2; }
work=$(mktemp -d)
stress=
cleanup() {
  # stress-ng ends its workers when it is told to end.
  if [ -n "$stress" ]; then
    kill "$stress" 2>/dev/null || true
    wait "$stress" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

stress-ng --cpu "$cores" --temp-path "$work" --quiet &
stress=$!
echo "ctest -j$cores -L slow in $build, $runs runs, beside stress-ng --cpu $cores (pid $stress)"
failed=0
run=1
while [ "$run" -le "$runs" ]; do
  log="$work/run$run.log"
  start=$(date +%s)
  if (cd "$build" && ctest -j"$cores" -L slow --output-on-failure >"$log" 2>&1); then
    echo "run $run: passed ($(($(date +%s) - start)) s)"
  else
    failed=$((failed + 1))
    echo "run $run: FAILED ($(($(date +%s) - start)) s):"
    sed -n '/The following tests FAILED/,$p' "$log" | grep -E '^[[:space:]]+[0-9]+ - ' || true
    # What the failing tests said, without openbox's chatter.
    grep -E '^(FAIL|.*FAILED|emulator test:)' "$log" | grep -v '^The following' || true
  fi
  run=$((run + 1))
done
echo "$((runs - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
