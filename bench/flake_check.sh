#!/bin/bash
# Tests run again and again beside stress-ng, two CPU workers to a core: a
# test that waits a fixed time instead of for what it judges fails here.
# First each chosen test on its own, RUNS times, then all of them at once
# (as `ctest -j` runs them) WHOLE times. Prints each test's failures by name,
# alone and together, with the line each failure ended on, and keeps the
# failed runs' logs.
#
# usage: bench/flake_check.sh [options] [BUILD_DIR]
#   -L LABEL   the tests with this label (default slow; -L '' for any label)
#   -R REGEX   only tests whose name matches REGEX
#   -E REGEX   no test whose name matches REGEX
#   -n RUNS    runs of each test on its own (default 20; 0 for none)
#   -w WHOLE   runs of all of them at once (default 3; 0 for none)
#   -j JOBS    tests at once in those runs (default: the cores)
# e.g. bench/flake_check.sh -R '^desktop_focus$' -n 40 -w 0 build
# Needs stress-ng. The logs stay in a folder the summary names.
set -u
label=slow
include=
exclude=
runs=20
whole=3
jobs=$(nproc)
while getopts L:R:E:n:w:j: option; do
  case $option in
    L) label=$OPTARG ;;
    R) include=$OPTARG ;;
    E) exclude=$OPTARG ;;
    n) runs=$OPTARG ;;
    w) whole=$OPTARG ;;
    j) jobs=$OPTARG ;;
    *) sed -n '/^# usage/,/^# Needs/s/^# \{0,1\}//p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd) || exit 2
command -v stress-ng >/dev/null || { echo "flake_check.sh: needs stress-ng" >&2; exit 2; }
workers=$((2 * $(nproc)))

select=()
[ -n "$label" ] && select+=(-L "$label")
[ -n "$include" ] && select+=(-R "$include")
[ -n "$exclude" ] && select+=(-E "$exclude")

# The chosen tests by number and name; a number picks one test whatever
# characters its name holds.
listed() { (cd "$build" && ctest -N "$@" | sed -n 's/^ *Test *#\([0-9]*\): \(.*\)$/\1 \2/p'); }
# The numbers come from the whole list, as -I counts in it: a listing with
# -E numbers what is left anew.
declare -A number_of
while read -r number name; do
  number_of[$name]=$number
done < <(listed)
numbers=()
names=()
while read -r _ name; do
  numbers+=("${number_of[$name]}")
  names+=("$name")
done < <(listed "${select[@]}")
if [ "${#names[@]}" -eq 0 ]; then
  echo "flake_check.sh: no test in $build matches" >&2
  exit 2
fi

logs=$(mktemp -d "${TMPDIR:-/tmp}/flake-check.XXXXXX")
scratch=$(mktemp -d)
stress=
running=
cleanup() {
  # Each ends what it started: stress-ng its workers, ctest its tests.
  for pid in $running $stress; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# ctest ARGS... > LOG, by pid so that an interrupt can end it.
run_ctest() {
  local log=$1
  shift
  (cd "$build" && exec ctest --output-on-failure "$@") >"$log" 2>&1 &
  running=$!
  wait "$running"
  local status=$?
  running=
  return "$status"
}

# The line a failed run ended on: the last that reads as a failure, or the
# one before CTest's summary. A passing case's line ("ok   ...", "PASS ...")
# may quote an error message that was the case's right answer.
why() {
  local line
  line=$(grep -E 'FAIL|Error|error:|Failure|Traceback|Timeout|\*\*\*|Exception' "$1" |
    grep -vE '^(ok|PASS) |^(The following tests|[0-9]+% tests passed|Errors while running)|tests? FAILED:|Test +#' |
    tail -n 1)
  [ -n "$line" ] || line=$(grep -B1 -E '^[0-9]+% tests passed' "$1" | head -n 1)
  printf '%s' "$line" | cut -c 1-160
}

stress-ng --cpu "$workers" --temp-path "$scratch" --quiet &
stress=$!
echo "${#names[@]} tests in $build beside stress-ng --cpu $workers (pid $stress):"
echo "each alone $runs times, then all at once (ctest -j$jobs) $whole times; logs in $logs"

declare -A alone_failed together_failed alone_seconds skipped reasons
for i in "${!names[@]}"; do
  name=${names[$i]}
  number=${numbers[$i]}
  alone_failed[$name]=0
  together_failed[$name]=0
  skipped[$name]=0
  start=$(date +%s)
  for run in $(seq "$runs"); do
    log=$logs/$name.alone$run.log
    if run_ctest "$log" -I "$number,$number"; then
      if grep -q '\*\*\*Skipped\|Not Run' "$log"; then skipped[$name]=$((skipped[$name] + 1)); fi
      rm -f "$log"
    else
      alone_failed[$name]=$((alone_failed[$name] + 1))
      reasons[$name]+="    alone $run: $(why "$log")"$'\n'
    fi
  done
  # -n 0: no run alone, none to time.
  [ "$runs" -gt 0 ] || continue
  alone_seconds[$name]=$((($(date +%s) - start) / runs))
  printf '%-40s failed %2d of %d alone (%d s a run)\n' "$name" "${alone_failed[$name]}" "$runs" \
    "${alone_seconds[$name]}"
done

for run in $(seq "$whole"); do
  log=$logs/together$run.log
  start=$(date +%s)
  if run_ctest "$log" -j "$jobs" "${select[@]}"; then
    echo "all at once, run $run: passed ($(($(date +%s) - start)) s)"
    rm -f "$log"
    continue
  fi
  failed=$(sed -n '/The following tests FAILED/,$s/^[[:space:]]*[0-9]* - \(.*\) (.*)$/\1/p' "$log")
  echo "all at once, run $run: failed ($(($(date +%s) - start)) s):" $failed
  for name in $failed; do
    together_failed[$name]=$((${together_failed[$name]:-0} + 1))
    # This test's own output: what follows its result line, up to the next
    # test's start or result.
    awk -v name="$name" '
      / Start +[0-9]+: | Test +#[0-9]+: / { mine = index($0, "#") && index($0, ": " name " ") }
      mine' "$log" >"$scratch/one.log"
    reasons[$name]+="    together $run: $(why "$scratch/one.log")"$'\n'
  done
done

echo
printf '%-40s %9s %11s\n' test alone "all at once"
total=0
for name in "${names[@]}"; do
  note=
  [ "${skipped[$name]}" -gt 0 ] && note="  (skipped in ${skipped[$name]} runs)"
  printf '%-40s %4d/%-4d %5d/%-5d%s\n' "$name" "${alone_failed[$name]}" "$runs" \
    "${together_failed[$name]}" "$whole" "$note"
  total=$((total + alone_failed[$name] + together_failed[$name]))
done
if [ "$total" -gt 0 ]; then
  echo
  echo "what each failure ended on (logs in $logs):"
  for name in "${names[@]}"; do
    [ -n "${reasons[$name]:-}" ] && printf '  %s\n%s' "$name" "${reasons[$name]}"
  done
else
  rmdir "$logs" 2>/dev/null
fi
echo "$total failed runs"
[ "$total" -eq 0 ]
