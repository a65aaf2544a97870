#!/bin/sh
# `make install` and `make uninstall` with DESTDIR and PREFIX, as a user or
# a packager runs them: what lands where, checked with the desktop's and
# man's own validators, and the uninstall taking back exactly that.
# usage: install_test.sh BUILD_DIR SOURCE_DIR VERSION
set -u
build=$(cd "$1" && pwd)
source=$2
version=$3
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
status=0
fail() {
  echo "FAIL $*"
  status=1
}
# The Makefile of the sources, on this build folder; a make above this test
# must not hand it its job server.
morva_make() {
  env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -s -C "$source" BUILD="$build" \
    DESTDIR="$stage" PREFIX=/opt/morva "$@" >"$stage.log" 2>&1 ||
    { cat "$stage.log"; fail "make $*"; }
  rm -f "$stage.log"
}

# Someone else's file in a shared folder, which uninstall must leave alone.
mkdir -p "$stage/opt/morva/bin"
echo other >"$stage/opt/morva/bin/other-tool"
morva_make install
prefix=$stage/opt/morva
for f in bin/tapewright bin/morvapaint share/man/man1/tapewright.1.gz share/man/man1/morvapaint.1.gz \
  share/applications/morva.tools.morvapaint.desktop share/icons/hicolor/scalable/apps/morvapaint.svg \
  share/icons/hicolor/16x16/apps/morvapaint.png share/icons/hicolor/256x256/apps/morvapaint.png \
  share/metainfo/morva.tools.tapewright.metainfo.xml share/metainfo/morva.tools.morvapaint.metainfo.xml \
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

morva_make uninstall
left=$(cd "$stage" && find . ! -type d ! -path ./opt/morva/bin/other-tool)
[ -z "$left" ] || fail "left after uninstall: $left"
[ -f "$stage/opt/morva/bin/other-tool" ] || fail "uninstall removed another program's file"
[ ! -e "$prefix/share/doc/tapewright" ] && [ ! -e "$prefix/share/doc/morvapaint" ] ||
  fail "uninstall left the documents' folders"
[ $status -eq 0 ] && echo "make install and make uninstall behave"
exit $status
