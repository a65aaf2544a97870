#!/bin/bash
# tapewright on a FAT file system, as on an SD card or a USB stick, where
# names that differ only in letter case are one file: the dump level1.bin is
# refused as its own level1.BIN, and older outputs spelled differently are
# still replaced. The image is mounted through FUSE (fusefat, or exfat-fuse
# on a loop device); where this machine allows neither, the test is skipped
# and says why.
# usage: tapewright_fat.sh TAPEWRIGHT
set -u
tapewright=$(realpath "$1")
root=$(mktemp -d)
m=$root/mnt
mkdir "$m"
daemon=
loop=
cleanup() {
  if mountpoint -q "$m"; then fusermount -u "$m" 2>/dev/null || umount "$m"; fi
  [ -n "$daemon" ] && wait "$daemon" 2>/dev/null
  [ -n "$loop" ] && losetup -d "$loop"
  rm -rf "$root"
}
trap cleanup EXIT
skip() {
  echo "skip: $*"
  exit 77
}

# Waits until the file system is mounted, or its driver has given up.
mounted_by() {
  local pid=$1
  until mountpoint -q "$m"; do
    kill -0 "$pid" 2>/dev/null || { wait "$pid"; return 1; }
    sleep 0.05
  done
}

why=
if command -v fusefat >/dev/null && command -v mkfs.vfat >/dev/null; then
  truncate -s 8M "$root/fat.img" && mkfs.vfat "$root/fat.img" >/dev/null
  fusefat -f -o rw+ "$root/fat.img" "$m" >"$root/driver.log" 2>&1 &
  daemon=$!
  mounted_by "$daemon" || {
    why="fusefat: $(tail -n 1 "$root/driver.log")"
    daemon=
  }
else
  why="fusefat or mkfs.vfat missing"
fi
if ! mountpoint -q "$m"; then
  command -v mount.exfat-fuse >/dev/null && command -v mkfs.exfat >/dev/null ||
    skip "$why; exfat-fuse or mkfs.exfat missing"
  truncate -s 8M "$root/exfat.img" && mkfs.exfat "$root/exfat.img" >/dev/null
  # As root the driver wants a block device.
  image=$root/exfat.img
  if [ "$(id -u)" -eq 0 ]; then
    loop=$(losetup -f --show "$image" 2>/dev/null) || skip "$why; no loop device for exfat-fuse"
    image=$loop
  fi
  mount.exfat-fuse "$image" "$m" >"$root/driver.log" 2>&1 ||
    skip "$why; exfat-fuse: $(tail -n 1 "$root/driver.log")"
fi
echo "on $(findmnt -n -o FSTYPE "$m")"

failures=0
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}
fresh() {
  rm -rf "${m:?}"/* "$m"/.[!.]* 2>/dev/null
  mkdir "$m/sub"
}
listing() { (cd "$m" && ls -A | tr '\n' ' '); }

# NAME DUMP_NAME TYPED OUTPUT: the dump is refused as its own OUTPUT.
refused() {
  fresh
  printf '1, 2, 3\n' >"$m/$2"
  local err status
  err=$(cd "$m" && "$tapewright" "$3" 2>&1)
  status=$?
  if [ $status -eq 1 ] &&
    [ "$err" = "tapewright: cannot write '$4': it is the dump itself; rename the dump" ] &&
    [ "$(cat "$m/$2")" = "1, 2, 3" ] && [ "$(listing)" = "$2 sub " ]; then
    echo "ok   $1: $err"
  else
    fail "$1: status $status, $err; files: $(listing)"
  fi
}
refused "the dump level1.bin as level1.BIN" level1.bin level1.bin level1.BIN
refused "the dump level1.tap as level1.TAP" level1.tap level1.tap level1.TAP
refused "the dump LEVEL1.bin typed level1.bin" LEVEL1.bin level1.bin level1.BIN

# Older outputs spelled otherwise are the outputs, not the dump: replaced.
fresh
printf 'old tape' >"$m/LEVEL1.TAP"
printf 'old raw' >"$m/LEVEL1.BIN"
printf '1, 2, 3\n255\n\n' >"$m/level1.txt"
err=$(cd "$m" && "$tapewright" level1.txt 2>&1)
status=$?
if [ $status -eq 0 ] && [ -z "$err" ] && [ "$(stat -c %s "$m/level1.TAP")" -eq 28 ] &&
  [ "$(od -An -tx1 "$m/level1.BIN" | tr -d ' \n')" = 010203ffff ] && [ "$(listing | wc -w)" -eq 4 ]; then
  echo "ok   older LEVEL1.TAP and LEVEL1.BIN replaced by level1.TAP and level1.BIN"
else
  fail "older outputs: status $status, $err; files: $(listing)"
fi

# A dump of the output's name in another folder is not in the way.
fresh
printf '1, 2, 3\n255\n\n' >"$m/sub/level1.bin"
err=$(cd "$m" && "$tapewright" sub/level1.bin 2>&1)
status=$?
if [ $status -eq 0 ] && [ "$(stat -c %s "$m/level1.BIN")" -eq 5 ] &&
  [ "$(head -c 7 "$m/sub/level1.bin")" = "1, 2, 3" ]; then
  echo "ok   sub/level1.bin converted beside it"
else
  fail "sub/level1.bin: status $status, $err; files: $(listing)"
fi

[ "$failures" -eq 0 ]
