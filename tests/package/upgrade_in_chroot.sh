#!/bin/sh
# The steps of upgrade_test.sh inside the fresh Debian at ROOT, run from
# outside it as an mmdebstrap hook; the test's files wait in ROOT/tmp/files.
# usage: upgrade_in_chroot.sh ROOT CACHE
set -u
root=$1
status=0
fail() {
  echo "FAIL $*"
  status=1
}
in_root() { chroot "$root" env DEBIAN_FRONTEND=noninteractive "$@"; }
apt() {
  in_root apt-get -q -y "$@" >"$root/tmp/apt.log" 2>&1 || { cat "$root/tmp/apt.log"; fail "apt-get $*"; exit 1; }
}

apt install /tmp/files/morva-tools_1.1.0.deb
[ "$(in_root tapewright)" = "tapewright 1.1.0" ] || fail "the old package is not installed"
echo "deb [trusted=yes] file:/tmp/files/repo ./" >"$root/etc/apt/sources.list.d/morva.list"
apt update
apt full-upgrade
state=$(in_root dpkg-query -W -f='${Package} ${Version} ${db:Status-Abbrev}\n' morva-tools tapewright morvapaint)
version=$(in_root dpkg-query -W -f='${Version}' tapewright)
expected="morva-tools $version ii 
morvapaint $version ii 
tapewright $version ii "
[ "$state" = "$expected" ] || fail "after full-upgrade: $state"
in_root sh -c 'cd /tmp/files && tapewright hello.txt' || fail "tapewright on the example"
[ "$(od -An -tx1 -j 23 -N 4 "$root/tmp/files/hello.TAP" | tr -d ' ')" = "ff3e02cd" ] ||
  fail "hello.TAP holds other bytes"
in_root morvapaint --version | grep -q "^morvapaint (Morva tools) " || fail "morvapaint --version"

# The file type, by name: the game's maze in any letter case, and no other
# file of the same bytes.
mkdir "$root/tmp/mazes"
for name in Morva.bin MORVA.BIN level1.bin; do cp "$root/tmp/files/Morva.bin" "$root/tmp/mazes/$name"; done
for case in "Morva.bin application/x-morva-maze" "MORVA.BIN application/x-morva-maze" \
  "level1.bin application/octet-stream"; do
  set -- $case
  got=$(in_root xdg-mime query filetype "/tmp/mazes/$1")
  [ "$got" = "$2" ] || fail "xdg-mime query filetype $1: $got, not $2"
  got=$(in_root gio info -a standard::content-type "/tmp/mazes/$1" | sed -n 's/^ *standard::content-type: //p')
  [ "$got" = "$2" ] || fail "gio info $1: $got, not $2"
done
got=$(in_root xdg-mime query default application/x-morva-maze)
[ "$got" = "morva.tools.morvapaint.desktop" ] || fail "default application: '$got'"

# The thumbnailer as file managers run it: its Exec line, %i the maze and
# %o the picture, no display.
exec_line=$(sed -n 's/^Exec=//p' "$root/usr/share/thumbnailers/morvapaint.thumbnailer")
command=$(printf '%s\n' "$exec_line" | sed 's|%i|/tmp/mazes/Morva.bin|; s|%o|/tmp/files/out/thumbnail.png|; s|%s|256|')
# shellcheck disable=SC2086
in_root env -u DISPLAY -u WAYLAND_DISPLAY $command || fail "thumbnailer: $command"

# The source package's own test, as autopkgtest runs it.
mkdir "$root/tmp/autopkgtest"
in_root env AUTOPKGTEST_TMP=/tmp/autopkgtest sh /tmp/files/smoke >"$root/tmp/smoke.log" 2>&1 ||
  { cat "$root/tmp/smoke.log"; fail "debian/tests/smoke"; }
exit $status
