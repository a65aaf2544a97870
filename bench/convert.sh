#!/bin/bash
# Whole-process time and peak memory of tapewright on the dump shapes users
# write and on hostile ones, beside cp of the same file and pasmo assembling
# the same bytes. Prints min and median seconds, MB/s where the size is the
# point, and peak resident memory.
# tapewright syncs both outputs to disk and cp does not, so on a disk-backed
# $TMPDIR the two syncs show in (a); TMPDIR=/dev/shm leaves them out.
# usage: bench/convert.sh [BUILD_DIR]   (needs hyperfine, time, pasmo, bc, python3)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
tapewright=$build/converter/tapewright
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# 65533 data bytes and their check byte, 16 to a line, on one line followed
# by an empty line, and on one last line (whose extra 0 the 0xFF replaces);
# the same bytes with a 16-bit value after each, 16 values to a line, as a
# table of words and bytes is written; 8 to a line, each after its address,
# as the example is written; and the same bytes as DEFB lines for pasmo, from
# address 0 so that all of them fit below 0x10000.
python3 - <<'PY'
data = [i % 251 for i in range(65533)]
check = 255
for v in data:
    check ^= v
values = data + [check]
text = lambda vs: ", ".join(map(str, vs))
by16 = lambda vs: "\r\n".join(text(vs[i:i + 16]) for i in range(0, len(vs), 16))
open("a.txt", "w", newline="").write("32768: " + by16(values) + "\r\n\r\n")
open("b.txt", "w", newline="").write("32768: " + text(values) + "\r\n\r\n")
open("b_last.txt", "w", newline="").write("32768: " + text(values + [0]))
mixed = [w for i, v in enumerate(values) for w in (v, 256 + i * 977 % 65280)]
open("mixed.txt", "w", newline="").write("32768: " + by16(mixed) + "\r\n\r\n")
open("labelled.txt", "w", newline="").write(
    "".join(f"{32768 + i}: {text(values[i:i + 8])}\r\n" for i in range(0, len(values), 8)) + "\r\n")
defb = ["DEFB " + ",".join(map(str, data[i:i + 16])) for i in range(0, len(data), 16)]
open("a.asm", "w").write("ORG 0\n" + "\n".join(defb) + "\n")
PY
# (c): 100 MB of values above 255, a few bytes among them.
line='1000, 4096, 65535, 300, 1000, 4096, 65535, 300, 1000, 4096, 65535, 300, 1000, 4096, 65535, 300'
{
  echo '32768: 1, 2, 3, 255'
  yes "$line" | head -c $((100 * 1000 * 1000))
  echo
  echo
} >c.txt
head -c $((1 << 20)) /dev/zero | tr '\0' ',' >commas.txt

size_of() { stat -c %s "$1"; }

# NAME BYTES COMMAND...: min and median over hyperfine runs, and peak memory.
bench() {
  local name=$1 bytes=$2
  shift 2
  hyperfine -N --warmup 3 --min-runs 15 --export-json run.json -i "$*" >/dev/null 2>&1
  read -r min median < <(python3 -c 'import json; r = json.load(open("run.json"))["results"][0]
print(min(r["times"]), sorted(r["times"])[len(r["times"]) // 2])')
  /usr/bin/time -f %M -o mem.out "$@" >/dev/null 2>&1 || true
  printf '%-40s min %8.2f ms  median %8.2f ms' "$name" "$(echo "$min * 1000" | bc -l)" \
    "$(echo "$median * 1000" | bc -l)"
  if [ "$bytes" -gt 0 ]; then
    printf '  %7.0f MB/s' "$(echo "$bytes / $median / 1000000" | bc -l)"
  fi
  printf '  peak %5d kB\n' "$(tail -n 1 mem.out)"
}

bench "cp of (a)" 0 cp a.txt copy.txt
bench "(a) 16 to a line, $(size_of a.txt) bytes" 0 "$tapewright" a.txt
bench "(b) one line, then an empty line" 0 "$tapewright" b.txt
bench "(b') one last line" 0 "$tapewright" b_last.txt
bench "(a') each byte after a 16-bit value" 0 "$tapewright" mixed.txt
bench "(e) 8 to a line, each after its address" 0 "$tapewright" labelled.txt
bench "(c) 100 MB, values above 255" "$(size_of c.txt)" "$tapewright" c.txt
bench "1 MB line of commas (refused)" 0 "$tapewright" commas.txt
bench "pasmo --tap, the same bytes as DEFB" 0 pasmo --tap a.asm a_pasmo.tap
# Both tapes must carry the same data block (its length, flag, bytes and
# check byte: all after the 21 bytes of the header block), or the race was
# not between equals.
"$tapewright" a.txt
"$tapewright" mixed.txt
"$tapewright" labelled.txt
cmp a.BIN mixed.BIN
cmp a.BIN labelled.BIN
if ! cmp -s <(tail -c +22 a.TAP) <(tail -c +22 a_pasmo.tap); then
  echo "pasmo's data block differs from tapewright's" >&2
  exit 1
fi

# (d): a gigabyte of the shape of (c) through a FIFO, one run at a time.
mkfifo d.txt
times=()
for run in 1 2 3 4 5; do
  {
    echo '32768: 1, 2, 3, 255'
    yes "$line" | head -c $((1000 * 1000 * 1000))
    echo
    echo
  } >d.txt &
  writer=$!
  /usr/bin/time -f '%e %M' -o mem.out "$tapewright" d.txt >/dev/null 2>&1 || true
  wait "$writer" || true
  read -r seconds kb <mem.out
  times+=("$seconds")
done
sorted=$(printf '%s\n' "${times[@]}" | sort -n)
min=$(echo "$sorted" | head -n 1)
median=$(echo "$sorted" | sed -n 3p)
printf '%-40s min %8.0f ms  median %8.0f ms  %7.0f MB/s  peak %5d kB\n' "(d) 1 GB through a FIFO" \
  "$(echo "$min * 1000" | bc -l)" "$(echo "$median * 1000" | bc -l)" \
  "$(echo "1000000000 / $median / 1000000" | bc -l)" "$kb"
