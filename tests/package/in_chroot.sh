#!/bin/sh
# The steps of chroot_test.sh inside the fresh Debian at ROOT, run from
# outside it as an mmdebstrap hook; the packages wait in ROOT/tmp/files.
# usage: in_chroot.sh ROOT CACHE
set -u
root=$1
status=0
fail() {
  echo "FAIL $*"
  status=1
}
in_root() { chroot "$root" "$@"; }
# apt_install PACKAGE_FILES: as a user would, in the packages' folder; the
# Depends alone must be enough, so Recommends are left out.
apt_install() {
  in_root sh -c "cd /tmp/files && DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -q --no-install-recommends $1" >"$root/tmp/apt.log" 2>&1 ||
    { cat "$root/tmp/apt.log"; echo "FAIL apt-get install $1"; exit 1; }
}
# Every file and folder but the ones apt, dpkg and the kernel keep to
# themselves.
files() {
  in_root find / \( -path /proc -o -path /sys -o -path /dev -o -path /run -o -path /tmp \
    -o -path /var/cache -o -path /var/lib/apt -o -path /var/lib/dpkg -o -path /var/log \) -prune \
    -o -print | LC_ALL=C sort
}
files >"$root/tmp/before"

# The converter alone: no Qt comes with it, and it converts its example.
apt_install './tapewright_*.deb'
qt=$(in_root dpkg-query -W -f='${Package} ${Status}\n' 'libqt6*' 2>/dev/null | grep 'ok installed')
[ -z "$qt" ] || fail "tapewright brought Qt: $qt"
mkdir "$root/tmp/run"
in_root sh -c 'cd /tmp/run && tapewright /usr/share/doc/tapewright/examples/hello.txt' ||
  fail "tapewright on its example"
hex() { od -An -v -tx1 "$1" | tr -d ' \n'; }
tape=1300000368656c6c6f2020202020230000800080622500ff
tape=${tape}3e02cd0116110e80011500c33c2048454c4c4f2046524f4d20544150455752494748540e
[ "$(hex "$root/tmp/run/hello.TAP")" = "$tape" ] || fail "hello.TAP: $(hex "$root/tmp/run/hello.TAP")"
[ "$(wc -c <"$root/tmp/run/hello.BIN")" -eq 37 ] || fail "hello.BIN is not 37 bytes"

# Both, as users install them.
apt_install './tapewright_*.deb ./morvapaint_*.deb'
version=$(in_root morvapaint --version | head -n 1)
printf '%s\n' "$version" | grep -q '^morvapaint (Morva tools) [0-9]' ||
  fail "morvapaint --version: $version"
# Without a display the editor cannot start here; what it would load can
# still be found.
plugins=$(in_root sh -c 'ls /usr/lib/*/qt6/plugins/platforms/libqxcb.so \
  /usr/lib/*/qt6/plugins/iconengines/libqsvgicon.so' 2>/dev/null)
[ "$(printf '%s\n' "$plugins" | grep -c .)" -eq 2 ] ||
  fail "Qt's X11 platform and SVG icon plugins did not come with morvapaint: $plugins"
# shellcheck disable=SC2086
missing=$(in_root ldd $plugins /usr/bin/morvapaint | grep 'not found')
[ -z "$missing" ] || fail "libraries missing: $missing"

# Removal: first the two packages, then what only they needed.
in_root env DEBIAN_FRONTEND=noninteractive apt-get purge -y -q tapewright morvapaint >/dev/null ||
  fail "apt-get purge"
in_root env DEBIAN_FRONTEND=noninteractive apt-get autoremove --purge -y -q >/dev/null ||
  fail "apt-get autoremove"
files >"$root/tmp/after"
left=$(diff "$root/tmp/before" "$root/tmp/after")
[ -z "$left" ] || fail "removal changed the file tree:
$left"
exit $status
