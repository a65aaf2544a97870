#!/bin/sh
# Makes a fresh minimal Debian of the machine's own release with mmdebstrap,
# in memory, copies the folder FILES into it as /tmp/files, runs HOOK ROOT
# CACHE there from outside (an mmdebstrap hook), and copies what the hook
# left in /tmp/files/out back to FILES/out. VARIANT is
# mmdebstrap's (apt, buildd); PACKAGES (comma-separated, or "") come with
# the system. The packages apt downloads, here and in the hook, are kept in
# ${XDG_CACHE_HOME:-~/.cache}/morva/, so a later run fetches only the
# package lists. Needs root and mmdebstrap; skipped (77) with the reason
# otherwise. With --tarball, no files and no hook: the system is left at
# TARBALL, a plain tar such as sbuild builds in.
# usage: fresh_debian.sh VARIANT PACKAGES FILES HOOK
#        fresh_debian.sh VARIANT PACKAGES --tarball TARBALL
set -u
variant=$1
packages=$2
files=$3
hook=$4
target=/dev/null
[ "$files" != --tarball ] || { target=$hook files='' hook=''; }
here=$(cd "$(dirname "$0")" && pwd)
[ "$(id -u)" -eq 0 ] || { echo "skip: making a chroot needs root"; exit 77; }
command -v mmdebstrap >/dev/null || { echo "skip: no mmdebstrap (apt-get install mmdebstrap)"; exit 77; }

scratch=$(mktemp -d)
# dpkg's syncs on a disk would take most of the time. A few hundred
# megabytes, gone when the run ends.
mkdir "$scratch/tmpfs"
. "$here/../support/on_exit.sh"
on_exit 'umount "$scratch/tmpfs" 2>/dev/null; rm -rf "$scratch"'
mount -t tmpfs -o size=6G,mode=0755 morva-chroot "$scratch/tmpfs" ||
  { echo "skip: cannot mount a tmpfs for the chroot"; exit 77; }

# The machine's own Debian suites, so the chroot has the libraries the
# programs were built against.
. /etc/os-release
mirrors=$("$here/../../tools/debian-sources" | tr '\n' '|')
[ -n "$mirrors" ] || { echo "FAIL no Debian suite in apt's sources"; exit 1; }

cache=${XDG_CACHE_HOME:-$HOME/.cache}/morva/chroot-apt-archives
mkdir -p "$cache"
set --
if [ -n "$files" ]; then
  mkdir -p "$files/out"
  set -- --customize-hook="copy-in $files /tmp" \
    --customize-hook="cd \"\$1/tmp\" && [ $(basename "$files") = files ] || mv $(basename "$files") files" \
    --customize-hook="mkdir -p \"\$1/tmp/files/out\"" \
    --customize-hook="$hook \"\$1\" \"$cache\"" \
    --customize-hook="sync-out /tmp/files/out $files/out"
fi
IFS='|'
# shellcheck disable=SC2086
TMPDIR=$scratch/tmpfs mmdebstrap --variant="$variant" \
  --mode=root --quiet --skip=essential/unlink ${packages:+--include=$packages} \
  --setup-hook='mkdir -p "$1/var/cache/apt/archives"' \
  --setup-hook="sync-in $cache /var/cache/apt/archives/" \
  "$@" \
  --customize-hook="$here/keep_downloads.sh \"\$1\" \"$cache\"" \
  "$VERSION_CODENAME" "$target" ${mirrors%|} >"$scratch/mmdebstrap.log" 2>&1
status=$?
unset IFS
grep -v '^\(I: \|W: \|running \)' "$scratch/mmdebstrap.log"
exit $status
