#!/bin/bash
# tapewright against failing disks, vanishing dumps and signals. In every
# case the run must end with status 1 (128 + the signal) and one line naming
# the cause, leave the older outputs byte-identical and leave no temporary
# file behind. Temporary files are the hidden ones, so FAULT_PATH=/. aims the
# shim at them.
# usage: tapewright_faults.sh TAPEWRIGHT FAULT_SHIM [SANITIZED]
set -u
tapewright=$(realpath "$1")
shim=$(realpath "$2")
sanitized=${3:-0}
root=$(mktemp -d)
chmod 755 "$root"
trap 'umount "$root/full" 2>/dev/null; rm -rf "$root"' EXIT
failures=0
tried=0

# check NAME EXPECTED_MESSAGE_REGEX DIR [env VAR=...] -- DUMP
# Runs tapewright in DIR, where old LEVEL1.TAP/.BIN (or the given names) wait.
check() {
  local name=$1 expected=$2 dir=$3
  shift 3
  tried=$((tried + 1))
  local before after err status
  before=$(cd "$dir" && find . -maxdepth 1 -type f -print0 | sort -z | xargs -0 -r sha256sum)
  err=$(cd "$dir" && "$@" 2>&1 >/dev/null)
  status=$?
  after=$(cd "$dir" && find . -maxdepth 1 -type f -print0 | sort -z | xargs -0 -r sha256sum)
  local lines
  lines=$(printf '%s\n' "$err" | wc -l)
  if [ "$status" -ne 1 ] || [ "$lines" -ne 1 ] || ! printf '%s' "$err" | grep -Eq "^tapewright: $expected\$"; then
    echo "FAIL $name: status $status, message: $err"
    failures=$((failures + 1))
  elif [ "$before" != "$after" ]; then
    echo "FAIL $name: files changed or left behind:"
    diff <(echo "$before") <(echo "$after")
    failures=$((failures + 1))
  else
    echo "ok   $name: $err"
  fi
}

fresh() {
  rm -rf "$1"
  mkdir -p "$1"
  printf 'old tape' >"$1/LEVEL1.TAP"
  printf 'old raw' >"$1/LEVEL1.BIN"
  printf '100: 1, 2, 3\r\n4, 5\r\n' >"$1/LEVEL1.TXT"
}

w=$root/w
fresh "$w"
rm "$w/LEVEL1.TAP"
mkdir "$w/LEVEL1.TAP"
check "tape name taken by a directory" "cannot write 'LEVEL1.TAP': Is a directory" "$w" \
  "$tapewright" LEVEL1.TXT

fresh "$w"
check "write fails part-way (shim)" "cannot write 'LEVEL1.TAP': No space left on device" "$w" \
  env LD_PRELOAD="$shim" FAULT_PATH=/. FAULT_WRITE_AFTER=10 "$tapewright" LEVEL1.TXT

fresh "$w"
check "sync or close finds the disk full (shim)" "cannot write 'LEVEL1.TAP': No space left on device" "$w" \
  env LD_PRELOAD="$shim" FAULT_PATH=/. FAULT_WRITE_AFTER=0 "$tapewright" LEVEL1.TXT

# Renamed into place unsynced, an output could be found empty after a crash.
fresh "$w"
check "sync fails (shim)" "cannot write 'LEVEL1.TAP': Input/output error" "$w" \
  env LD_PRELOAD="$shim" FAULT_PATH=/. FAULT_SYNC=1 "$tapewright" LEVEL1.TXT

fresh "$w"
check "read error in the middle of the dump (shim)" "LEVEL1.TXT:1: read error: Input/output error" "$w" \
  env LD_PRELOAD="$shim" FAULT_PATH=LEVEL1.TXT FAULT_READ_AFTER=8 "$tapewright" LEVEL1.TXT

fresh "$w"
ln -s "$w/nowhere.txt" "$w/gone.txt"
check "dump vanished (dangling link)" "cannot open 'gone.txt': No such file or directory" "$w" \
  "$tapewright" gone.txt

# Past the file size limit a write fails as on a full disk, instead of
# SIGXFSZ ending the run with the temporary file left.
fresh "$w"
awk 'BEGIN { for (i = 0; i < 2000; i++) printf "7,"; print "" }' >"$w/LEVEL1.TXT"
check "file size limit (ulimit -f 1)" "cannot write 'LEVEL1.TAP': File too large" "$w" \
  bash -c 'ulimit -f 1 && exec "$0" LEVEL1.TXT' "$tapewright"

# Too little memory for the reader's buffer: the largest limit on the
# address space, in steps of 256 kB down from 8 MB, under which a run no
# longer succeeds. Below it the program cannot even be loaded.
if [ "$sanitized" = 1 ]; then
  echo "skip out of memory: the sanitizers reserve far more address space than any such limit"
else
  mkdir -p "$root/probe"
  printf '1, 2, 3\r\n' >"$root/probe/p.txt"
  limit=8192
  while [ "$limit" -gt 1024 ] && (cd "$root/probe" && ulimit -v "$limit" && exec "$tapewright" p.txt) 2>/dev/null; do
    limit=$((limit - 256))
  done
  fresh "$w"
  check "out of memory (ulimit -v $limit)" "LEVEL1.TXT: out of memory" "$w" \
    bash -c 'ulimit -v "$1" && exec "$0" LEVEL1.TXT' "$tapewright" "$limit"
  # Every limit below, down to where the loader itself gives up: some leave
  # no room even for an exception, or for the line that names the dump.
  tried=$((tried + 1))
  fresh "$w"
  before=$(cd "$w" && sha256sum LEVEL1.TAP LEVEL1.BIN)
  bad=
  for ((v = limit; v > 1024; v -= 8)); do
    err=$(cd "$w" && ulimit -v "$v" && exec "$tapewright" LEVEL1.TXT 2>&1)
    status=$?
    [ $status -eq 127 ] && case $err in *"error while loading shared libraries"* | \
      *"cannot allocate TLS"*) break ;; esac
    if [ $status -ne 1 ] || ! printf '%s' "$err" | grep -Eqx 'tapewright: (LEVEL1.TXT: )?out of memory' ||
      [ "$(cd "$w" && sha256sum LEVEL1.TAP LEVEL1.BIN)" != "$before" ] ||
      [ "$(cd "$w" && ls -A | wc -l)" -ne 3 ]; then
      bad="ulimit -v $v: status $status, $err"
      break
    fi
  done
  if [ -n "$bad" ]; then
    echo "FAIL out of memory at every limit: $bad"
    failures=$((failures + 1))
  else
    echo "ok   out of memory at every limit from $limit kB down to $v kB, where the program cannot load"
  fi
fi

# A current directory removed under the run: the outputs are still named
# after the dump, and cannot be made.
fresh "$w"
check "current directory removed" "cannot write 'LEVEL1.TAP': No such file or directory" "$w" \
  bash -c 'mkdir "$1" && cd "$1" && rmdir "$1" && exec "$0" ../w/LEVEL1.TXT' "$tapewright" "$root/gone"

if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
  fresh "$w"
  chmod 700 "$w/LEVEL1.TXT"
  chown -R nobody "$w"
  chown root "$w/LEVEL1.TXT"
  cp "$tapewright" "$root/tapewright"  # the build tree may be closed to nobody
  check "dump unreadable" "cannot open 'LEVEL1.TXT': Permission denied" "$w" \
    setpriv --reuid=nobody --regid=nogroup --clear-groups "$root/tapewright" LEVEL1.TXT
elif [ "$(id -u)" -ne 0 ]; then
  fresh "$w"
  chmod 000 "$w/LEVEL1.TXT"
  check "dump unreadable" "cannot open 'LEVEL1.TXT': Permission denied" "$w" "$tapewright" LEVEL1.TXT
  chmod 600 "$w/LEVEL1.TXT"
else
  echo "skip dump unreadable: cannot drop privileges here"
fi

# A real full disk: a small tmpfs, where this machine lets us mount one.
mkdir -p "$root/full"
if [ "$(id -u)" -eq 0 ] && mount -t tmpfs -o size=128k tmpfs "$root/full" 2>/dev/null; then
  f=$root/full
  printf 'old tape' >"$f/BIG.TAP"
  printf 'old raw' >"$f/BIG.BIN"
  awk 'BEGIN { for (i = 0; i < 60000; i++) printf "7,"; print "" }' >"$root/BIG.TXT"
  head -c 80000 /dev/zero >"$f/filler"  # leaves room for less than one tape
  check "disk full (tmpfs)" "cannot write 'BIG.TAP': No space left on device" "$f" \
    "$tapewright" "$root/BIG.TXT"
  rm "$f/filler"
  head -c 60000 /dev/zero >"$f/filler"  # room for the tape, not for the raw image after it
  tried=$((tried + 1))
  err=$(cd "$f" && "$tapewright" "$root/BIG.TXT" 2>&1)
  if [ $? -eq 1 ] && [ "$err" = "tapewright: cannot write 'BIG.BIN': No space left on device" ] &&
    [ "$(cat "$f/BIG.BIN")" = "old raw" ] && [ "$(stat -c %s "$f/BIG.TAP")" -eq 60023 ] &&
    [ "$(ls -A "$f" | wc -l)" -eq 3 ]; then
    echo "ok   disk full at the raw image (tmpfs): $err"
  else
    echo "FAIL disk full at the raw image (tmpfs): $err"; ls -la "$f"
    failures=$((failures + 1))
  fi
  umount "$f"
else
  echo "skip disk full (tmpfs): cannot mount here; the shim cases stand for it"
fi

# A signal in the middle of writing the tape image: the shim holds the write
# back until the signal has been sent by pid. Job control keeps SIGINT from
# being ignored by the background job, as it would be in a script. The
# temporary file's name is never longer than the output's (LEVEL1.TAP), so
# that any output name the file system takes can be written.
set -m
for signal in INT TERM HUP PIPE; do
  fresh "$w"
  tried=$((tried + 1))
  before=$(cd "$w" && sha256sum LEVEL1.TAP LEVEL1.BIN)
  (cd "$w" && exec env LD_PRELOAD="$shim" FAULT_PATH=/. FAULT_WRITE_PAUSE=30 "$tapewright" LEVEL1.TXT) &
  pid=$!
  for _ in $(seq 100); do
    [ -n "$(cd "$w" && ls -A | grep '^\.')" ] && break
    sleep 0.05
  done
  temporary=$(cd "$w" && ls -A | grep '^\.')
  kill -s "$signal" "$pid"
  wait "$pid"
  status=$?
  expected=$((128 + $(kill -l "$signal")))
  after=$(cd "$w" && sha256sum LEVEL1.TAP LEVEL1.BIN)
  left=$(cd "$w" && ls -A | grep '^\.')
  if [ -n "$temporary" ] && [ "${#temporary}" -le 10 ] && [ "$status" -eq "$expected" ] &&
    [ -z "$left" ] && [ "$before" = "$after" ]; then
    echo "ok   SIG$signal while writing: status $status, $temporary removed, old outputs whole"
  else
    echo "FAIL SIG$signal while writing: status $status (want $expected), temporary '$temporary'" \
      "(${#temporary} characters, at most 10), left '$left'"
    failures=$((failures + 1))
  fi
done

# A signal ignored by whoever started the run stays ignored: the run
# finishes as if it had not come. The shim holds the write back until the
# signal has been sent.
# ignored NAME SIGNAL COMMAND...: COMMAND runs tapewright LEVEL1.TXT in $w.
ignored() {
  local name=$1 signal=$2
  shift 2
  fresh "$w"
  tried=$((tried + 1))
  rm -f "$root/gate"
  (cd "$w" && exec env LD_PRELOAD="$shim" FAULT_PATH=/. FAULT_WRITE_GATE="$root/gate" "$@" \
    </dev/null >/dev/null 2>"$root/err") &
  pid=$!
  until [ -n "$(cd "$w" && ls -A | grep '^\.')" ] || ! kill -0 "$pid" 2>/dev/null; do sleep 0.05; done
  kill -s "$signal" "$pid"
  touch "$root/gate"
  wait "$pid"
  status=$?
  left=$(cd "$w" && ls -A | grep '^\.')
  if [ "$status" -eq 0 ] && [ -z "$left" ] &&
    [ "$(od -An -tx1 "$w/LEVEL1.BIN" | tr -d ' \n')" = 01020304ff ] &&
    [ "$(stat -c %s "$w/LEVEL1.TAP")" -eq 28 ]; then
    echo "ok   $name: status 0, both outputs written"
  else
    echo "FAIL $name: status $status, left '$left', $(cat "$root/err")"
    failures=$((failures + 1))
  fi
}
ignored "SIGHUP under nohup" HUP nohup "$tapewright" LEVEL1.TXT
ignored "SIGINT under trap '' INT" INT bash -c "trap '' INT && exec \"\$0\" LEVEL1.TXT" "$tapewright"
set +m

echo "$tried fault cases, $failures failed"
[ "$failures" -eq 0 ]
