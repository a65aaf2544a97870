#!/bin/bash
# tapewright.exe under Wine, on Windows paths: drive letters, backslashes,
# short 8.3 names, quoted command lines and the ANSI code page.
# The program is the one a user unpacks from the zip, in a Wine prefix of
# the test's own (wine_scratch.py).
# usage: tapewright_windows.sh WINE ZIP WIN_LAUNCH_EXE LINUX_TAPEWRIGHT
set -u
[ -n "${MORVA_WINE_SCRATCH:-}" ] || exec "$(dirname "$0")/../support/wine_scratch.py" -- "$0" "$@"
wine=$1
zip=$2
linux=$4
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
export LANG=C.UTF-8
c=$WINEPREFIX/drive_c
mkdir -p "$c/TOOLS" "$c/GAME" "$c/WORK"
cp "$3" "$c/TOOLS/win_launch.exe"
failures=0

# run COMMAND_LINE [FOLDER]: runs it in FOLDER (C:\WORK) exactly as written;
# sets status, out and err (without CR).
run() {
  local streams
  streams=$(mktemp -d) || exit 1
  (cd "$c/WORK" && "$wine" 'C:\TOOLS\win_launch.exe' --in "${2:-C:\WORK}" "$1" \
    >"$streams/out" 2>"$streams/err")
  status=$?
  out=$(tr -d '\r' <"$streams/out")
  err=$(tr -d '\r' <"$streams/err")
  rm -rf "$streams"
}
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}
ok() { echo "ok   $*"; }
clean_work() { rm -f "$c/WORK"/*; }
tape_name() { head -c 14 "$1" | tail -c 10; }

unpacked=$work/unpacked-zip
mkdir "$unpacked"
(cd "$unpacked" && cmake -E tar xf "$zip") || fail "cannot unpack $zip"
cp "$unpacked/tapewright.exe" "$c/TOOLS/tapewright.exe"
# 255 is the check byte of 1, 2, 3: the tape loads, so nothing is said.
printf '100: 1, 2, 3\r\n255, 0\r\n' >"$c/GAME/LEVEL1.TXT"
run 'C:\TOOLS\tapewright.exe C:\GAME\LEVEL1.TXT'
if [ $status -eq 0 ] && [ -z "$err" ] && [ -f "$c/WORK/LEVEL1.TAP" ] && [ -f "$c/WORK/LEVEL1.BIN" ] &&
  [ "$(ls "$c/GAME")" = LEVEL1.TXT ]; then
  ok "C:\\GAME\\LEVEL1.TXT from C:\\WORK writes C:\\WORK\\LEVEL1.TAP and .BIN only"
else
  fail "outputs in the current directory: status $status $err; WORK: $(ls "$c/WORK"); GAME: $(ls "$c/GAME")"
fi

# Older outputs, spelled in another case too, are replaced whole.
mv "$c/WORK/LEVEL1.BIN" "$c/WORK/level1.bin"
printf '1, 2, 3, 4\r\n' >"$c/GAME/LEVEL1.TXT"
run 'C:\TOOLS\tapewright.exe C:\GAME\LEVEL1.TXT'
if [ $status -eq 0 ] && [ "$(stat -c %s "$c/WORK/LEVEL1.TAP")" -eq 27 ] &&
  [ "$(cat "$c/WORK/"*.[bB][iI][nN] | od -An -tx1 | tr -d ' \n')" = 010203ff ]; then
  ok "older LEVEL1.TAP and level1.bin replaced"
else
  fail "older outputs: status $status $err; WORK: $(ls -l "$c/WORK")"
fi

# Names differ here only beyond letter case: LEVEL1.BIN is the dump
# LEVEL1.bin itself, and is refused.
clean_work
printf '1, 2, 3\r\n' >"$c/WORK/LEVEL1.bin"
run 'C:\TOOLS\tapewright.exe LEVEL1.bin'
if [ $status -eq 1 ] && [ "${err%$'\r'}" = "tapewright: cannot write 'LEVEL1.BIN': it is the dump itself; rename the dump" ] &&
  printf '1, 2, 3\r\n' | cmp -s - "$c/WORK/LEVEL1.bin" && [ "$(ls "$c/WORK")" = LEVEL1.bin ]; then
  ok "LEVEL1.bin in C:\WORK is not overwritten by LEVEL1.BIN"
else
  fail "dump refused as its own output: status $status $err; WORK: $(ls "$c/WORK")"
fi

# Another hard link of the dump's file is the same file but not the dump:
# it is replaced, and the dump stays as it was.
clean_work
printf '1, 2, 3\r\n255\r\n\r\n' >"$c/GAME/LEVEL1.TAP"
ln "$c/GAME/LEVEL1.TAP" "$c/WORK/LEVEL1.TAP"
run 'C:\TOOLS\tapewright.exe C:\GAME\LEVEL1.TAP'
if [ $status -eq 0 ] && [ "$(stat -c %s "$c/WORK/LEVEL1.TAP")" -eq 28 ] &&
  printf '1, 2, 3\r\n255\r\n\r\n' | cmp -s - "$c/GAME/LEVEL1.TAP"; then
  ok "a hard link of the dump in C:\WORK is replaced, the dump left alone"
else
  fail "hard link of the dump: status $status $err; WORK: $(ls -l "$c/WORK")"
fi
rm "$c/GAME/LEVEL1.TAP"

# The same bytes as the Linux build, for CR LF and for LF line ends.
printf '32768: 62, 2, 205\r\n1, 22, 0\r\n\r\n' >"$c/GAME/crlf.txt"
printf '32768: 62, 2, 205\n1, 22, 0\n\n' >"$c/GAME/lf.txt"
mkdir "$work/linux-outputs"
for dump in crlf lf; do
  clean_work
  run "C:\\TOOLS\\tapewright.exe C:\\GAME\\$dump.txt"
  (cd "$work/linux-outputs" && "$linux" "$c/GAME/$dump.txt")
  if [ $status -eq 0 ] && cmp -s "$c/WORK/$dump.TAP" "$work/linux-outputs/$dump.TAP" &&
    cmp -s "$c/WORK/$dump.BIN" "$work/linux-outputs/$dump.BIN"; then
    ok "$dump dump: the same bytes as the Linux build"
  else
    fail "$dump dump differs from the Linux build (status $status $err)"
  fi
done
if cmp -s "$c/WORK/lf.BIN" "$work/linux-outputs/crlf.BIN"; then
  ok "CR LF and LF dumps give the same data"
else
  fail "CR LF and LF dumps give different data"
fi

# The short form of a long name still names the outputs after the long one.
printf '1, 2, 3\n' >"$c/GAME/tiles_extra.txt"
short=$(cd "$c/WORK" && "$wine" 'C:\TOOLS\win_launch.exe' --short 'C:\GAME\tiles_extra.txt' | tr -d '\r')
clean_work
run "C:\\TOOLS\\tapewright.exe $short"
if [ "$short" != 'C:\GAME\tiles_extra.txt' ] && [ $status -eq 0 ] && [ -f "$c/WORK/tiles_extra.TAP" ] &&
  [ -f "$c/WORK/tiles_extra.BIN" ] && [ "$(tape_name "$c/WORK/tiles_extra.TAP")" = "tiles_ex  " ]; then
  ok "short name $short gives tiles_extra.TAP"
else
  fail "short name '$short': status $status $err; WORK: $(ls "$c/WORK")"
fi

printf '1, 2\n' >"$c/GAME/my level.txt"
for line in 'C:\TOOLS\tapewright.exe C:\GAME\my level.txt' \
  'C:\TOOLS\tapewright.exe "C:\GAME\my level.txt"' \
  'C:\TOOLS\tapewright.exe    C:\GAME\my level.txt   ' \
  '"C:\TOOLS\tapewright.exe"  "C:\GAME\my level.txt"  '; do
  clean_work
  run "$line"
  if [ $status -eq 0 ] && [ -f "$c/WORK/my level.TAP" ]; then
    ok "[$line] opens the dump"
  else
    fail "[$line]: status $status $err"
  fi
done

# A character the ANSI code page lacks becomes "?" in the tape name only.
printf '1, 2\n' >"$c/GAME/Ωmega.txt"
printf '1, 2\n' >"$c/GAME/café.txt"
clean_work
run 'C:\TOOLS\tapewright.exe C:\GAME\Ωmega.txt'
if [ $status -eq 0 ] && [ "$(tape_name "$c/WORK/Ωmega.TAP")" = "?mega     " ]; then
  ok "Ωmega.txt gives Ωmega.TAP named ?mega"
else
  fail "Ωmega.txt: status $status $err; WORK: $(ls "$c/WORK")"
fi
run 'C:\TOOLS\tapewright.exe C:\GAME\café.txt'
if [ $status -eq 0 ] && [ "$(tape_name "$c/WORK/café.TAP" | od -An -tx1 | tr -d ' \n')" = "636166e9202020202020" ]; then
  ok "café.txt: é is one byte of the code page"
else
  fail "café.txt: status $status $err; name: $(tape_name "$c/WORK/café.TAP" | od -An -tx1)"
fi

# An accent stored apart from its letter, as macOS writes names, is the
# same one byte.
printf '1, 2\n' >"$c/GAME/cafe"$'\xcc\x81'".txt"
run 'C:\TOOLS\tapewright.exe C:\GAME\cafe'$'\xcc\x81''.txt'
if [ $status -eq 0 ] && [ "$(tape_name "$c/WORK/cafe"$'\xcc\x81'".TAP" | od -An -tx1 | tr -d ' \n')" = "636166e9202020202020" ]; then
  ok "cafe + U+0301: é is one byte of the code page"
else
  fail "cafe + U+0301: status $status $err; WORK: $(ls "$c/WORK")"
fi

clean_work
run 'C:\TOOLS\tapewright.exe C:\GAME\nope.txt'
[ $status -eq 1 ] && [ "$(printf '%s' "$err" | tr -d '\r')" = "tapewright: cannot open 'C:\GAME\nope.txt': No such file or directory" ] &&
  ok "a missing dump: $err" || fail "a missing dump: status $status $err"
run 'C:\TOOLS\tapewright.exe   '
[ $status -eq 2 ] && ok "no argument: usage, status 2" || fail "no argument: status $status $err"
run 'C:\TOOLS\tapewright.exe "   "'
[ $status -eq 2 ] && ok "quoted spaces: usage, status 2" || fail "quoted spaces: status $status $err"

# The dump's own file reached through other Windows path forms is refused
# too, and stays as it was. S: is a second drive letter for C:\WORK, as
# subst makes one.
ln -sfn ../drive_c/WORK "$WINEPREFIX/dosdevices/s:"
refusal="tapewright: cannot write 'level1.BIN': it is the dump itself; rename the dump"
while IFS='|' read -r line folder; do
  clean_work
  printf '1, 2, 3\r\n' >"$c/WORK/level1.bin"
  run "C:\\TOOLS\\tapewright.exe $line" "$folder"
  if [ $status -eq 1 ] && [ "$err" = "$refusal" ] && [ "$(ls "$c/WORK")" = level1.bin ] &&
    printf '1, 2, 3\r\n' | cmp -s - "$c/WORK/level1.bin"; then
    ok "[$line] in $folder: the dump is refused as its own output"
  else
    fail "[$line] in $folder: status $status $err; WORK: $(ls "$c/WORK")"
  fi
done <<'CASES'
\\?\C:\WORK\level1.bin|C:\WORK
C:level1.bin|C:\WORK
"C:\WORK\level1.bin "|C:\WORK
S:\level1.bin|C:\WORK
C:\WORK\level1.bin|S:\
level1.bin|S:\
CASES

# Those forms name the outputs after the file alone: no drive, no prefix, no
# trailing space. T: is C:\GAME.
ln -sfn ../drive_c/GAME "$WINEPREFIX/dosdevices/t:"
printf '1, 2, 3\r\n' >"$c/GAME/lvl.txt"
while IFS='|' read -r line folder; do
  clean_work
  run "C:\\TOOLS\\tapewright.exe $line" "$folder"
  if [ $status -eq 0 ] && [ "$(ls "$c/WORK" | tr '\n' ' ')" = "lvl.BIN lvl.TAP " ] &&
    [ "$(tape_name "$c/WORK/lvl.TAP")" = "lvl       " ]; then
    ok "[$line] in $folder writes lvl.TAP named lvl"
  else
    fail "[$line] in $folder: status $status $err; WORK: $(ls "$c/WORK")"
  fi
done <<'CASES'
\\?\C:\GAME\lvl.txt|C:\WORK
C:..\GAME\lvl.txt|C:\WORK
"C:\GAME\lvl.txt "|C:\WORK
T:\lvl.txt|S:\
CASES
rm "$WINEPREFIX/dosdevices/s:" "$WINEPREFIX/dosdevices/t:"

# Dumps dropped on the program together: one line of paths, each quoted when
# it holds a space. Each is converted by its own rules; two that would write
# the same outputs are refused before anything is written.
mkdir -p "$c/DROP" "$c/OTHER"
for dump in "DROP/a b.txt" DROP/c.txt DROP/d.txt OTHER/C.TXT; do
  printf '255, 0\n' >"$c/$dump"
done
while IFS='|' read -r line want_status want_files want_err; do
  clean_work
  run "C:\\TOOLS\\tapewright.exe $line"
  files=$(ls "$c/WORK" | tr '\n' ' ')
  if [ "$status" = "$want_status" ] && [ "$files" = "$want_files" ] && [ "$err" = "$want_err" ]; then
    ok "[$line]: status $status, $files"
  else
    fail "[$line]: status $status, $files, [$err]"
  fi
done <<'CASES'
"C:\DROP\a b.txt" "C:\DROP\c.txt"|0|a b.BIN a b.TAP c.BIN c.TAP |
C:\DROP\c.txt C:\DROP\d.txt|0|c.BIN c.TAP d.BIN d.TAP |
C:\DROP\c.txt "C:\DROP\a b.txt" C:\DROP\d.txt|0|a b.BIN a b.TAP c.BIN c.TAP d.BIN d.TAP |
"C:\DROP\nope.txt" C:\DROP\c.txt|1|c.BIN c.TAP |tapewright: cannot open 'C:\DROP\nope.txt': No such file or directory
C:\DROP\c.txt C:\OTHER\C.TXT|1||tapewright: cannot convert 'C:\DROP\c.txt' and 'C:\OTHER\C.TXT' together: both would write c.TAP and c.BIN
CASES

# A message to a console shows each character as itself, whatever the
# console's code page; to a file it stays UTF-8. The console is Wine's, on a
# terminal of the test's own, and what it shows is read back from it.
printf '1, 2\n' >"$c/GAME/Жук é.txt"
warning="tapewright: C:\GAME\Жук é.txt: warning: the check byte is 1 but the data needs 255; the tape will not load"
while IFS='|' read -r page redirect; do
  clean_work
  rm -f "$c/screen.txt"
  line="C:\windows\system32\cmd.exe /c chcp $page >nul & C:\TOOLS\tapewright.exe \"C:\GAME\Жук é.txt\"$redirect"
  (cd "$c/WORK" && LINE=$line script -qec 'wine "C:\TOOLS\win_launch.exe" --screen "C:\screen.txt" "$LINE"' \
    /dev/null </dev/null >/dev/null)
  status=$?
  if [ -n "$redirect" ]; then
    shown=$(tr -d '\r' <"$c/WORK/err.txt" 2>/dev/null)
  else
    shown=$(grep -F 'tapewright:' "$c/screen.txt" 2>/dev/null)
  fi
  if [ $status -eq 0 ] && [ "$shown" = "$warning" ]; then
    ok "code page $page${redirect:+, $redirect}: the name as it is"
  else
    fail "code page $page${redirect:+, $redirect}: status $status, [$shown]"
  fi
done <<'CASES'
437|
850|
437| 2>C:\WORK\err.txt
CASES

run 'C:\TOOLS\tapewright.exe /?'
if [ $status -eq 0 ] && [ -z "$err" ] && [ "${out%%$'\n'*}" = "usage: tapewright DUMP" ]; then
  ok "/? prints the usage"
else
  fail "/?: status $status [$out] [$err]"
fi

[ $failures -eq 0 ] && echo "all Windows cases passed" || echo "$failures Windows cases failed"
[ $failures -eq 0 ]
