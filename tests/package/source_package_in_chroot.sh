#!/bin/sh
# The steps of source_package_test.sh inside the fresh Debian at ROOT, run
# from outside it as an mmdebstrap hook: the build dependencies from the
# network, then the build without it as the user nobody, its results
# left in ROOT/tmp/files/out.
# usage: source_package_in_chroot.sh ROOT CACHE
set -u
root=$1
in_root() { chroot "$root" env DEBIAN_FRONTEND=noninteractive "$@"; }
tree=$(cd "$root/tmp/files" && ls -d morva-tools-*/)
in_root apt-get -q -y build-dep "/tmp/files/$tree" >"$root/tmp/apt.log" 2>&1 ||
  { cat "$root/tmp/apt.log"; echo "FAIL apt-get build-dep"; exit 1; }
chown -R nobody "$root/tmp/files"
jobs=$(nproc)
[ "$jobs" -le 6 ] || jobs=6
unshare --net chroot --userspec=nobody:nogroup "$root" env HOME=/tmp/files sh -c "cd /tmp/files/$tree && \
  DEB_BUILD_OPTIONS=parallel=$jobs dpkg-buildpackage -us -uc" >"$root/tmp/build.log" 2>&1 ||
  { tail -n 60 "$root/tmp/build.log"; echo "FAIL dpkg-buildpackage"; exit 1; }
mv "$root"/tmp/files/*.dsc "$root"/tmp/files/*.changes "$root"/tmp/files/*.deb "$root"/tmp/files/*.buildinfo \
  "$root"/tmp/files/*.tar.* "$root/tmp/files/out/"
