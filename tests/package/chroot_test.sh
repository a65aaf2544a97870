#!/bin/sh
# Both packages installed as a user installs them, into a fresh minimal
# Debian of the machine's own release made by mmdebstrap: the converter
# alone brings no Qt and converts its shipped example; with the editor,
# `morvapaint --version` runs, and Qt's X11 platform and SVG icon plugins are
# there with every library they load; removing both, and then what they
# brought, leaves no file behind.
# Needs root and mmdebstrap; skipped (77) with the reason otherwise
# (fresh_debian.sh).
# usage: chroot_test.sh BUILD_DIR
set -u
build=$1
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
. "$here/../support/on_exit.sh"
on_exit 'rm -rf "$scratch"'
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/debs" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; echo "FAIL cpack"; exit 1; }
rm -rf "$scratch/debs/_CPack_Packages"
"$here/fresh_debian.sh" apt "" "$scratch/debs" "$here/in_chroot.sh"
status=$?
[ $status -eq 0 ] && echo "both packages install, work and leave nothing behind"
exit $status
