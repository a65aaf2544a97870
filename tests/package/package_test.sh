#!/bin/sh
# Builds the Debian package into a scratch folder and checks it as a user of
# the package would meet it: what dpkg-deb unpacks, the packaged tapewright
# at work, and what desktop-file-validate and lintian say.
# usage: package_test.sh BUILD_DIR SOURCE_DIR VERSION
set -u
build=$1
source=$2
version=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
fail() {
  echo "FAIL $*"
  status=1
}

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; fail "cpack"; exit 1; }
deb=$scratch/out/morva-tools_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { ls "$scratch/out"; fail "no $deb"; exit 1; }

[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "Version: $(dpkg-deb -f "$deb" Version)"
# Computed by dpkg-shlibdeps from what the programs link.
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libstdc++6 libqt6widgets6; do
  printf '%s\n' "$depends" | grep -q "\\b$lib (>= " || fail "Depends lacks $lib: $depends"
done

root=$scratch/root
dpkg-deb -x "$deb" "$root"
for f in usr/bin/tapewright usr/bin/morvapaint usr/share/applications/morvapaint.desktop \
  usr/share/icons/hicolor/scalable/apps/morvapaint.svg \
  usr/share/man/man1/tapewright.1.gz usr/share/man/man1/morvapaint.1.gz \
  usr/share/doc/morva-tools/README.md.gz usr/share/doc/morva-tools/copyright \
  usr/share/doc/morva-tools/changelog.gz; do
  [ -f "$root/$f" ] || fail "not packaged: $f"
done
for page in tapewright morvapaint; do
  zcat "$root/usr/share/man/man1/$page.1.gz" | head -n 1 | grep -q "\"Morva tools $version\"" ||
    fail "$page.1.gz: not a compressed page of version $version"
done
zcat "$root/usr/share/doc/morva-tools/README.md.gz" | cmp -s - "$source/README.md" || fail "README.md.gz is not the README"
head -n 1 "$root/usr/share/doc/morva-tools/copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' ||
  fail "copyright is not in the machine-readable format"

# The packaged program on the example dump: the bytes the README shows.
mkdir "$scratch/run"
(cd "$scratch/run" && "$root/usr/bin/tapewright" "$source/examples/hello.txt") || fail "tapewright failed"
hex() { od -An -v -tx1 "$1" | tr -d ' \n'; }
tape=1300000368656c6c6f2020202020230000800080622500ff
tape=${tape}3e02cd0116110e80011500c33c2048454c4c4f2046524f4d20544150455752494748540e
raw=3e02cd0116110e80011500c33c2048454c4c4f2046524f4d20544150455752494748540eff
[ "$(hex "$scratch/run/hello.TAP")" = "$tape" ] || fail "hello.TAP: $(hex "$scratch/run/hello.TAP")"
[ "$(hex "$scratch/run/hello.BIN")" = "$raw" ] || fail "hello.BIN: $(hex "$scratch/run/hello.BIN")"

desktop-file-validate "$root/usr/share/applications/morvapaint.desktop" || fail "desktop entry"

# Warnings and notes are shown for the record; an error fails.
lintian --fail-on error --display-info "$deb" >"$scratch/lintian.log" 2>&1 || fail "lintian reports errors"
grep -v '^running with root privileges' "$scratch/lintian.log"
[ $status -eq 0 ] && echo "package $deb checked"
exit $status
