#!/bin/sh
# Installs the build into a scratch prefix and checks what lands there with
# the desktop's and man's own validators.
# usage: install_test.sh BUILD_DIR VERSION
set -eu
build=$1
version=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

status=0
for f in bin/tapewright bin/morvapaint share/applications/morvapaint.desktop \
  share/icons/hicolor/scalable/apps/morvapaint.svg \
  share/man/man1/tapewright.1.gz share/man/man1/morvapaint.1.gz; do
  [ -f "$prefix/$f" ] || { echo "not installed: $f"; status=1; }
done
[ -x "$prefix/bin/tapewright" ] && [ -x "$prefix/bin/morvapaint" ] || { echo "programs not executable"; status=1; }

desktop-file-validate "$prefix/share/applications/morvapaint.desktop" || status=1
for page in tapewright morvapaint; do
  file=$prefix/share/man/man1/$page.1.gz
  warnings=$(MANWIDTH=80 man --warnings -l "$file" 2>&1 >/dev/null)
  [ -z "$warnings" ] || { echo "$page.1: $warnings"; status=1; }
  rendered=$(MANWIDTH=80 man -l "$file")
  printf '%s\n' "$rendered" | grep -q "^NAME" || { echo "$page.1 does not render"; status=1; }
  printf '%s\n' "$rendered" | tail -n 1 | grep -q "Morva tools $version" ||
    { echo "$page.1 does not name version $version"; status=1; }
done
exit $status
