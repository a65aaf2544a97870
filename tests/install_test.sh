#!/bin/sh
# Installs the build into a scratch prefix and checks what lands there with
# the desktop's and man's own validators.
# usage: install_test.sh BUILD_DIR
set -eu
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

status=0
for f in bin/tapewright bin/morvapaint share/applications/morvapaint.desktop \
  share/icons/hicolor/scalable/apps/morvapaint.svg \
  share/man/man1/tapewright.1 share/man/man1/morvapaint.1; do
  [ -f "$prefix/$f" ] || { echo "not installed: $f"; status=1; }
done
[ -x "$prefix/bin/tapewright" ] && [ -x "$prefix/bin/morvapaint" ] || { echo "programs not executable"; status=1; }

desktop-file-validate "$prefix/share/applications/morvapaint.desktop" || status=1
for page in tapewright morvapaint; do
  warnings=$(MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/$page.1" 2>&1 >/dev/null)
  [ -z "$warnings" ] || { echo "$page.1: $warnings"; status=1; }
  MANWIDTH=80 man -l "$prefix/share/man/man1/$page.1" | grep -q "^NAME" || { echo "$page.1 does not render"; status=1; }
done
exit $status
