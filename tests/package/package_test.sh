#!/bin/sh
# Builds both Debian packages into a scratch folder and checks them as their
# users and Debian's tools meet them: what each holds (and nothing else),
# the control fields, lintian, the AppStream and desktop validators, the
# icons, the documents, the hardening of the programs, and the packaged
# programs at work.
# usage: package_test.sh BUILD_DIR SOURCE_DIR VERSION
set -u
build=$1
source=$2
version=$3
scratch=$(mktemp -d)
. "$(dirname "$0")/../support/on_exit.sh"
on_exit 'rm -rf "$scratch"'
status=0
fail() {
  echo "FAIL $*"
  status=1
}

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; fail "cpack"; exit 1; }
arch=$(dpkg --print-architecture)
deb() { echo "$scratch/out/${1}_${version}_$([ "$1" = morva-tools ] && echo all || echo "$arch").deb"; }
for p in tapewright morvapaint morva-tools; do
  [ -f "$(deb $p)" ] || { ls "$scratch/out"; fail "no $(deb $p)"; exit 1; }
  dpkg-deb -x "$(deb $p)" "$scratch/$p"
done

# What each package holds: exactly these files.
icons=""
for size in 16 32 48 64 128 256; do
  icons="$icons usr/share/icons/hicolor/${size}x$size/apps/morvapaint.png"
done
expect_files() {
  package=$1
  shift
  printf '%s\n' "$@" | LC_ALL=C sort >"$scratch/expected"
  (cd "$scratch/$package" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort) >"$scratch/got"
  diff -u "$scratch/expected" "$scratch/got" >"$scratch/diff" ||
    { fail "$package holds other files than expected:"; sed -n '3,$p' "$scratch/diff"; }
}
doc() { echo "usr/share/doc/$1/README.md.gz usr/share/doc/$1/copyright usr/share/doc/$1/changelog.gz"; }
# shellcheck disable=SC2046
expect_files tapewright usr/bin/tapewright usr/share/man/man1/tapewright.1.gz \
  usr/share/metainfo/morva.tools.tapewright.metainfo.xml $(doc tapewright) \
  usr/share/doc/tapewright/examples/hello.txt
# shellcheck disable=SC2046,SC2086
expect_files morvapaint usr/bin/morvapaint usr/share/man/man1/morvapaint.1.gz \
  usr/share/metainfo/morva.tools.morvapaint.metainfo.xml $(doc morvapaint) \
  usr/share/applications/morva.tools.morvapaint.desktop usr/share/mime/packages/morvapaint.xml \
  usr/share/thumbnailers/morvapaint.thumbnailer \
  usr/share/icons/hicolor/scalable/apps/morvapaint.svg $icons
# The transitional package: its documents alone.
expect_files morva-tools usr/share/doc/morva-tools/copyright usr/share/doc/morva-tools/changelog.gz

# Control fields: package FIELD EXPECTED (a grep pattern, or "" for absent).
field_cases="
tapewright Version ^$version\$
tapewright Section ^otherosfs\$
tapewright Suggests ^fuse-emulator-utils\$
tapewright Source ^morva-tools\$
tapewright Homepage
morvapaint Version ^$version\$
morvapaint Section ^otherosfs\$
morvapaint Source ^morva-tools\$
morvapaint Homepage
tapewright Depends \\blibc6 (>= 
tapewright Breaks ^morva-tools (<< 1.2.0)\$
tapewright Replaces ^morva-tools (<< 1.2.0)\$
morvapaint Depends \\blibqt6widgets6 (>= 
morvapaint Breaks ^morva-tools (<< 1.2.0)\$
morvapaint Replaces ^morva-tools (<< 1.2.0)\$
morva-tools Version ^$version\$
morva-tools Architecture ^all\$
morva-tools Section ^oldlibs\$
morva-tools Depends ^tapewright, morvapaint\$
morva-tools Breaks
morva-tools Replaces
"
printf '%s\n' "$field_cases" | while read -r package name pattern; do
  [ -n "$package" ] || continue
  value=$(dpkg-deb -f "$(deb "$package")" "$name")
  if [ -z "$pattern" ]; then
    [ -z "$value" ] || echo "FAIL $package has $name: $value"
  else
    printf '%s\n' "$value" | grep -q -- "$pattern" || echo "FAIL $package $name: '$value'"
  fi
done >"$scratch/fields"
[ -s "$scratch/fields" ] && { cat "$scratch/fields"; status=1; }
# The converter's Depends come from dpkg-shlibdeps and must hold no part of
# the editor's stack.
depends=$(dpkg-deb -f "$(deb tapewright)" Depends)
printf '%s\n' "$depends" | grep -Eiq 'qt|xcb|libx11|libgl' && fail "tapewright Depends: $depends"

# Warnings and errors fail; the notes are shown for the record.
lintian --fail-on error,warning --display-info "$scratch"/out/*.deb >"$scratch/lintian.log" 2>&1 ||
  fail "lintian"
grep -v '^running with root privileges' "$scratch/lintian.log"

root=$scratch/morvapaint
appstreamcli validate --pedantic --no-net "$scratch"/*/usr/share/metainfo/*.xml >"$scratch/as.log" 2>&1 ||
  { cat "$scratch/as.log"; fail "appstreamcli validate"; }
desktop-file-validate "$root/usr/share/applications/morva.tools.morvapaint.desktop" ||
  fail "desktop entry"
# The AppStream id names the desktop entry, whose icon is the one shipped.
grep -q '<launchable type="desktop-id">morva.tools.morvapaint.desktop</launchable>' \
  "$root/usr/share/metainfo/morva.tools.morvapaint.metainfo.xml" || fail "metainfo names no desktop entry"
grep -qx 'Icon=morvapaint' "$root/usr/share/applications/morva.tools.morvapaint.desktop" ||
  fail "desktop entry names another icon"
for size in 16 32 48 64 128 256; do
  png=$root/usr/share/icons/hicolor/${size}x$size/apps/morvapaint.png
  file -b "$png" | grep -q "^PNG image data, $size x $size," || fail "icon $size: $(file -b "$png")"
done

# The documents, for the program as installed.
for p in tapewright morvapaint; do
  docs=$scratch/$p/usr/share/doc/$p
  zcat "$docs/README.md.gz" | cmp -s - "$source/docs/$p-README.md" || fail "$p: README.md.gz is not docs/$p-README.md"
  zcat "$docs/README.md.gz" | grep -q '^## Reporting problems$' ||
    fail "$p: README has no section on reporting problems, which --help names"
  zcat "$docs/README.md.gz" | grep -n 'make \|](\|examples/\|\.\./' | grep -v '/usr/share/doc/tapewright/examples/' |
    sed "s|^|FAIL $p: README speaks of the sources: |" >"$scratch/readme"
  [ -s "$scratch/readme" ] && { cat "$scratch/readme"; status=1; }
  head -n 1 "$docs/copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' ||
    fail "$p: copyright is not in the machine-readable format"
  grep -q '^License: Expat$' "$docs/copyright" || fail "$p: copyright names no Expat licence"
  grep -q '^Source: ' "$docs/copyright" || fail "$p: copyright has no Source"
  zcat "$docs/changelog.gz" >"$scratch/changelog"
  [ "$(dpkg-parsechangelog -l "$scratch/changelog" -S Version)" = "$version" ] ||
    fail "$p: changelog does not start at $version"
  zcat "$scratch/$p/usr/share/man/man1/$p.1.gz" | head -n 1 | grep -q "\"Morva tools $version\"" ||
    fail "$p.1.gz: not a compressed page of version $version"
done

# The programs as dh_strip leaves them, without the compiler's notes; the
# converter links the C++ library as every Debian program does.
for program in tapewright/usr/bin/tapewright morvapaint/usr/bin/morvapaint; do
  readelf -S -W "$scratch/$program" | grep -q ' \.comment ' && fail "$program keeps its .comment section"
done
readelf -d "$scratch/tapewright/usr/bin/tapewright" | grep -q 'NEEDED.*\[libstdc++\.so\.6\]' ||
  fail "tapewright does not link the shared C++ library"

# Hardening as Debian builds it. Control-flow protection is left out: the
# C library's start files in Debian 12 carry no such marks, so no program
# linked there can have them.
hardening-check --nocfprotection "$scratch/tapewright/usr/bin/tapewright" \
  "$root/usr/bin/morvapaint" >"$scratch/hardening.log" || { cat "$scratch/hardening.log"; fail "hardening-check"; }

# The packaged programs: the converter on the packaged example gives the
# bytes its README shows; the editor answers --version without a display.
mkdir "$scratch/run"
(cd "$scratch/run" && "$scratch/tapewright/usr/bin/tapewright" "$scratch/tapewright/usr/share/doc/tapewright/examples/hello.txt") ||
  fail "tapewright failed"
hex() { od -An -v -tx1 "$1" | tr -d ' \n'; }
tape=1300000368656c6c6f2020202020230000800080622500ff
tape=${tape}3e02cd0116110e80011500c33c2048454c4c4f2046524f4d20544150455752494748540e
raw=3e02cd0116110e80011500c33c2048454c4c4f2046524f4d20544150455752494748540eff
[ "$(hex "$scratch/run/hello.TAP")" = "$tape" ] || fail "hello.TAP: $(hex "$scratch/run/hello.TAP")"
[ "$(hex "$scratch/run/hello.BIN")" = "$raw" ] || fail "hello.BIN: $(hex "$scratch/run/hello.BIN")"
env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/morvapaint" --version | head -n 1 |
  grep -qx "morvapaint (Morva tools) $version" || fail "morvapaint --version"

[ $status -eq 0 ] && echo "tapewright and morvapaint packages checked"
exit $status
