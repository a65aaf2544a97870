#!/bin/sh
# `make install` and `make uninstall` with DESTDIR and PREFIX, as root or a
# packager runs them: what lands where, checked with the desktop's and
# man's own validators, and the uninstall taking back exactly that and the
# folders it made; under fakeroot, and as root in a folder never built,
# neither builds nor installs packages (an apt-get of the test's own on the
# PATH says if anything called it).
# usage: install_test.sh BUILD_DIR SOURCE_DIR VERSION
set -u
build=$(cd "$1" && pwd)
source=$2
version=$3
stage=$(mktemp -d)
tools=$(mktemp -d)
. "$(dirname "$0")/../support/on_exit.sh"
on_exit 'rm -rf "$stage" "$tools"'
printf '#!/bin/sh\necho "apt-get $*" >>%s/called\nexit 1\n' "$tools" >"$tools/apt-get"
chmod +x "$tools/apt-get"
status=0
fail() {
  echo "FAIL $*"
  status=1
}
# The Makefile of the sources, on this build folder; a make above this test
# must not hand it its job server.
morva_make() {
  env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL PATH="$tools:$PATH" make -s -C "$source" BUILD="$build" \
    DESTDIR="$stage" PREFIX=/opt/morva "$@" >"$tools/log" 2>&1 ||
    { cat "$tools/log"; fail "make $*"; }
}

# Someone else's file in a shared folder, and a shared folder that is empty,
# which uninstall must leave alone.
mkdir -p "$stage/opt/morva/bin" "$stage/opt/morva/share/man/man1"
echo other >"$stage/opt/morva/bin/other-tool"
morva_make install
prefix=$stage/opt/morva
for f in bin/tapewright bin/morvapaint share/man/man1/tapewright.1.gz share/man/man1/morvapaint.1.gz \
  share/applications/morva.tools.morvapaint.desktop share/icons/hicolor/scalable/apps/morvapaint.svg \
  share/icons/hicolor/16x16/apps/morvapaint.png share/icons/hicolor/256x256/apps/morvapaint.png \
  share/metainfo/morva.tools.tapewright.metainfo.xml share/metainfo/morva.tools.morvapaint.metainfo.xml \
  share/mime/packages/morvapaint.xml share/thumbnailers/morvapaint.thumbnailer \
  share/doc/tapewright/README.md.gz share/doc/tapewright/examples/hello.txt \
  share/doc/morvapaint/README.md.gz share/doc/morvapaint/copyright; do
  [ -f "$prefix/$f" ] || fail "not installed: $f"
done
[ -x "$prefix/bin/tapewright" ] && [ -x "$prefix/bin/morvapaint" ] || fail "programs not executable"

desktop-file-validate "$prefix/share/applications/morva.tools.morvapaint.desktop" || status=1
for page in tapewright morvapaint; do
  file=$prefix/share/man/man1/$page.1.gz
  warnings=$(MANWIDTH=80 man --warnings -l "$file" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$page.1: $warnings"
  rendered=$(MANWIDTH=80 man -l "$file")
  printf '%s\n' "$rendered" | grep -q "^NAME" || fail "$page.1 does not render"
  printf '%s\n' "$rendered" | tail -n 1 | grep -q "Morva tools $version" ||
    fail "$page.1 does not name version $version"
done

[ ! -e "$prefix/share/doc/morva-tools" ] || fail "make install installed the transitional package's files"

morva_make uninstall
left=$(cd "$stage" && find . ! -path ./opt/morva/bin/other-tool ! -path . ! -path ./opt ! -path ./opt/morva \
  ! -path ./opt/morva/bin ! -path ./opt/morva/share ! -path ./opt/morva/share/man \
  ! -path ./opt/morva/share/man/man1)
[ -z "$left" ] || fail "left after uninstall: $left"
[ -f "$stage/opt/morva/bin/other-tool" ] || fail "uninstall removed another program's file"
[ -d "$prefix/share/man/man1" ] || fail "uninstall removed an empty folder it had not made"

# A packager's install under fakeroot, whose uid 0 looks like root's.
if command -v fakeroot >/dev/null; then
  rm -rf "$stage/fake"
  touch "$tools/before"
  env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL PATH="$tools:$PATH" fakeroot make -s -C "$source" \
    BUILD="$build" DESTDIR="$stage/fake" PREFIX=/usr install >"$tools/log" 2>&1 ||
    { cat "$tools/log"; fail "fakeroot make install"; }
  [ -x "$stage/fake/usr/bin/morvapaint" ] || fail "fakeroot make install installed no editor"
  # What a build would write; other tests may write files of their own meanwhile.
  built=$(find "$build" -newer "$tools/before" -type f \( -name '*.o' -o -name '*.a' -o -perm -u+x \) |
    head -n 5)
  [ -z "$built" ] || fail "fakeroot make install built: $built"
else
  echo "skip fakeroot: not installed"
fi
# Root in a folder never built: one line, and nothing made there.
if [ "$(id -u)" -eq 0 ]; then
  mkdir "$stage/unbuilt"
  out=$(env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL PATH="$tools:$PATH" make -s -C "$source" \
    BUILD="$stage/unbuilt" DESTDIR="$stage/none" install 2>&1 >/dev/null)
  code=$?
  [ $code -ne 0 ] && printf '%s\n' "$out" | grep -q "^install: .* holds no complete build: run make first, as yourself$" ||
    fail "make install as root in an unbuilt folder: status $code, said: $out"
  [ -z "$(ls -A "$stage/unbuilt")" ] && [ ! -e "$stage/none" ] ||
    fail "make install as root in an unbuilt folder made: $(ls -A "$stage/unbuilt" "$stage/none" 2>&1)"
fi
[ ! -e "$tools/called" ] || fail "make called apt-get: $(cat "$tools/called")"
[ $status -eq 0 ] && echo "make install and make uninstall behave"
exit $status
