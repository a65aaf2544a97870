#!/bin/sh
# The steps of source_package_test.sh inside the fresh Debian at ROOT, run
# from outside it as an mmdebstrap hook: the build dependencies of the .dsc
# in ROOT/tmp/files from the network, then, without it and as the user
# nobody, the package unpacked and built, its results left in
# ROOT/tmp/files/out.
# usage: source_package_in_chroot.sh ROOT CACHE
set -u
root=$1
in_root() { chroot "$root" env DEBIAN_FRONTEND=noninteractive "$@"; }
dsc=$(cd "$root/tmp/files" && echo *.dsc)
in_root apt-get -q -y build-dep "/tmp/files/$dsc" >"$root/tmp/apt.log" 2>&1 ||
  { cat "$root/tmp/apt.log"; echo "FAIL apt-get build-dep"; exit 1; }
chown -R nobody "$root/tmp/files"
jobs=$(nproc)
[ "$jobs" -le 6 ] || jobs=6
unshare --net chroot --userspec=nobody:nogroup "$root" env HOME=/tmp/files sh -c "mkdir /tmp/files/build && \
  cd /tmp/files/build && dpkg-source -x ../$dsc tree && cd tree && \
  DEB_BUILD_OPTIONS=parallel=$jobs dpkg-buildpackage -us -uc" >"$root/tmp/build.log" 2>&1 ||
  { tail -n 60 "$root/tmp/build.log"; echo "FAIL dpkg-buildpackage"; exit 1; }
build=$root/tmp/files/build
mv "$build"/*.dsc "$build"/*.changes "$build"/*.deb "$build"/*.buildinfo "$build"/*.tar.* "$root/tmp/files/out/"
