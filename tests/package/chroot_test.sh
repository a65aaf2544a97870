#!/bin/sh
# Both packages installed as a user installs them, into a fresh minimal
# Debian of the machine's own release made by mmdebstrap: the converter
# alone brings no Qt and converts its shipped example; with the editor,
# `morvapaint --version` runs, and Qt's X11 platform and SVG icon plugins are
# there with every library they load; removing both, and then what they
# brought, leaves no file behind.
# Needs root and mmdebstrap; skipped (77) with the reason otherwise. The
# packages apt downloads are kept in ${XDG_CACHE_HOME:-~/.cache}/morva/, so
# a later run fetches only the package lists.
# usage: chroot_test.sh BUILD_DIR
set -u
build=$1
here=$(cd "$(dirname "$0")" && pwd)
[ "$(id -u)" -eq 0 ] || { echo "skip: making a chroot needs root"; exit 77; }
command -v mmdebstrap >/dev/null || { echo "skip: no mmdebstrap (apt-get install mmdebstrap)"; exit 77; }

scratch=$(mktemp -d)
# The chroot is made in memory: dpkg's syncs on a disk would take most of
# the time. A few hundred megabytes, gone when the test ends.
mkdir "$scratch/tmpfs"
trap 'umount "$scratch/tmpfs" 2>/dev/null; rm -rf "$scratch"' EXIT
mount -t tmpfs -o size=3G,mode=0755 morva-chroot "$scratch/tmpfs" ||
  { echo "skip: cannot mount a tmpfs for the chroot"; exit 77; }
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/debs" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; echo "FAIL cpack"; exit 1; }
rm -rf "$scratch/debs/_CPack_Packages"

# The machine's own Debian suites, so the chroot has the libraries the
# programs were built against.
. /etc/os-release
mirrors=$("$here/../../tools/debian-sources" | tr '\n' '|')
[ -n "$mirrors" ] || { echo "FAIL no Debian suite in apt's sources"; exit 1; }

cache=${XDG_CACHE_HOME:-$HOME/.cache}/morva/chroot-apt-archives
mkdir -p "$cache"
# One run at a time fills the cache.
IFS='|'
# shellcheck disable=SC2086
TMPDIR=$scratch/tmpfs flock "$cache/../chroot-apt-archives.lock" mmdebstrap --variant=apt --mode=root --quiet \
  --skip=essential/unlink \
  --setup-hook='mkdir -p "$1/var/cache/apt/archives"' \
  --setup-hook="sync-in $cache /var/cache/apt/archives/" \
  --customize-hook="copy-in $scratch/debs /tmp" \
  --customize-hook="$here/in_chroot.sh \"\$1\" \"$cache\"" \
  "$VERSION_CODENAME" /dev/null ${mirrors%|} >"$scratch/mmdebstrap.log" 2>&1
status=$?
unset IFS
grep -v '^\(I: \|W: \|running \)' "$scratch/mmdebstrap.log"
[ $status -eq 0 ] && echo "both packages install, work and leave nothing behind"
exit $status
