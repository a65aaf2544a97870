#!/bin/sh
# Keeps in CACHE the packages apt downloaded into the chroot at ROOT, each
# copied under a name of its own and renamed into place, so chroots made at
# the same time never see half a file there.
# usage: keep_downloads.sh ROOT CACHE
set -u
for deb in "$1"/var/cache/apt/archives/*.deb; do
  kept=$2/${deb##*/}
  [ -e "$deb" ] && [ ! -e "$kept" ] || continue
  cp "$deb" "$kept.$$" && mv "$kept.$$" "$kept" || rm -f "$kept.$$"
done
exit 0
