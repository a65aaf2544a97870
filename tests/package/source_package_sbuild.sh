#!/bin/sh
# The source package in FILES (its .dsc and tarballs) built by sbuild as
# Debian's build daemons build it: in a fresh Debian of the machine's
# release (a tarball made by fresh_debian.sh), unpacked for this build
# alone in a user namespace, with the build dependencies sbuild resolves,
# as sbuild's own user and, while the package builds, without network. The
# results go to FILES/out; the packages apt fetches come from and go back to
# the download cache fresh_debian.sh keeps. Skipped (77) with the reason
# where sbuild cannot run.
# usage: source_package_sbuild.sh FILES
set -u
files=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
[ "$(id -u)" -eq 0 ] || { echo "skip: making sbuild's chroot needs root"; exit 77; }
for tool in sbuild newuidmap; do
  command -v $tool >/dev/null || { echo "skip: no $tool (apt-get install sbuild uidmap)"; exit 77; }
done
# What is mounted below is seen by this build alone and goes with it.
[ "${2:-}" = --own-mounts ] || exec unshare --mount --propagation private "$0" "$files" --own-mounts

scratch=$(mktemp -d)
. "$here/../support/on_exit.sh"
on_exit 'umount "$scratch" 2>/dev/null; rm -rf "$scratch"'
mount -t tmpfs -o size=6G,mode=0755 morva-sbuild "$scratch" || { echo "skip: cannot mount a tmpfs"; exit 77; }
# sbuild maps the chroot's users to the ids /etc/subuid and /etc/subgid
# give root, which a machine seldom gives: where they give none, 65536 ids
# past every range given there, seen by this build alone.
for ids in /etc/subuid /etc/subgid; do
  [ -e $ids ] || { echo "skip: no $ids"; exit 77; }
done
if ! grep -q '^root:' /etc/subuid || ! grep -q '^root:' /etc/subgid; then
  cat /etc/subuid /etc/subgid |
    awk -F: -v first=100000 '$2 + $3 > first { first = $2 + $3 } END { print "root:" first ":65536" }' \
      >"$scratch/subid"
  mount --bind "$scratch/subid" /etc/subuid && mount --bind "$scratch/subid" /etc/subgid || exit 1
fi
uids=$(awk -F: '$1 == "root" { print $2 "," $3; exit }' /etc/subuid)
gids=$(awk -F: '$1 == "root" { print $2 "," $3; exit }' /etc/subgid)
unshare --map-users="${uids%,*},0,${uids#*,}" --map-groups="${gids%,*},0,${gids#*,}" true \
  2>"$scratch/unshare.log" ||
  { echo "skip: sbuild cannot map its chroot's users here: $(cat "$scratch/unshare.log")"; exit 77; }

"$here/fresh_debian.sh" buildd "" --tarball "$scratch/debian.tar" || exit $?

# apt in the chroot downloads into the cache's copy, owned by the chroot's
# root.
cache=${XDG_CACHE_HOME:-$HOME/.cache}/morva/chroot-apt-archives
archives=$scratch/apt/var/cache/apt/archives
mkdir -p "$archives/partial"
cp "$cache"/*.deb "$archives/" 2>/dev/null
chown -R "${uids%,*}:${gids%,*}" "$archives"
cat >"$scratch/sbuild.conf" <<END
\$unshare_tmpdir_template = '$scratch/build.XXXXXX';
\$unshare_bind_mounts = [{ directory => '$archives', mountpoint => '/var/cache/apt/archives' }];
\$build_user = 'sbuild';
1;
END
jobs=$(nproc)
[ "$jobs" -le 6 ] || jobs=6
dist=$(tar -xOf "$files"/*.debian.tar.xz debian/changelog | dpkg-parsechangelog -l - -S Distribution)
mkdir -p "$files/out"
# As a build daemon builds for an upload: the source package too, and the
# packages for all architectures; the checks are the caller's.
(cd "$scratch" && SBUILD_CONFIG=$scratch/sbuild.conf sbuild --chroot-mode=unshare --chroot="$scratch/debian.tar" \
  --dist="$dist" --source --arch-all --jobs="$jobs" --build-dir="$files/out" --nolog \
  --no-run-lintian --no-run-piuparts --no-run-autopkgtest "$files"/*.dsc) >"$scratch/sbuild.log" 2>&1
status=$?
"$here/keep_downloads.sh" "$scratch/apt" "$cache"
[ $status -eq 0 ] || { tail -n 60 "$scratch/sbuild.log"; echo "FAIL sbuild"; exit 1; }
