#!/bin/sh
# The source package as Debian builds it: an orig tarball of the sources
# without debian/ and the .dsc made from them, built by BUILDER in a fresh
# Debian with only the build dependencies installed and no network:
# `dpkg-buildpackage -us -uc` (fresh_debian.sh), or sbuild as Debian's
# build daemons run it (source_package_sbuild.sh); then lintian --pedantic
# on the .dsc, .changes and .deb files (warnings fail), and the binary
# packages holding the files `make package` puts in them.
# usage: source_package_test.sh BUILD_DIR SOURCE_DIR dpkg-buildpackage|sbuild
set -u
build=$1
source=$(cd "$2" && pwd)
builder=$3
here=$(cd "$(dirname "$0")" && pwd)
command -v lintian >/dev/null || { echo "skip: no lintian"; exit 77; }
git -C "$source" rev-parse --git-dir >/dev/null 2>&1 || { echo "skip: the sources are no git checkout"; exit 77; }
scratch=$(mktemp -d)
. "$here/../support/on_exit.sh"
on_exit 'rm -rf "$scratch"'
version=$(dpkg-parsechangelog -l "$source/debian/changelog" -S Version)
upstream=${version%-*}
files=$scratch/files
tree=$files/morva-tools-$upstream
mkdir -p "$tree"
# The files git has or would take, as they are now; not this build's own,
# where it lies among the sources unignored (cmake -S . -B b).
inside=$(realpath --relative-to="$source" "$build")
case $inside in
  . | .. | ../*) inside= ;;
esac
(cd "$source" && git ls-files -z --cached --others --exclude-standard -- . ${inside:+":(exclude)$inside"} |
  xargs -0 cp --parents -t "$tree") || exit 1
# Dated as the release, in a fixed order, owned by no one.
epoch=$(dpkg-parsechangelog -l "$source/debian/changelog" -S Timestamp)
tar -C "$files" --exclude="morva-tools-$upstream/debian" --sort=name --mtime="@$epoch" --owner=0 \
  --group=0 --numeric-owner -cJf "$files/morva-tools_$upstream.orig.tar.xz" "morva-tools-$upstream" || exit 1
(cd "$files" && dpkg-source -b "morva-tools-$upstream") >"$scratch/dpkg-source.log" 2>&1 ||
  { cat "$scratch/dpkg-source.log"; echo "FAIL dpkg-source -b"; exit 1; }
rm -rf "$tree"

case $builder in
  dpkg-buildpackage) "$here/fresh_debian.sh" buildd "" "$files" "$here/source_package_in_chroot.sh" || exit $? ;;
  sbuild) "$here/source_package_sbuild.sh" "$files" || exit $? ;;
  *) echo "FAIL no builder $builder"; exit 1 ;;
esac

status=0
out=$files/out
# The one warning left is for the sponsor: a first upload closes the bug
# that announced it (an ITP), which only a person can file in Debian's bug
# tracker; debian/changelog then names it, and this exception goes.
lintian --pedantic --fail-on error,warning --display-info --suppress-tags initial-upload-closes-no-bugs \
  "$out"/*.changes >"$scratch/lintian.log" 2>&1 ||
  { echo "FAIL lintian"; status=1; }
grep -v '^running with root privileges' "$scratch/lintian.log"
for f in dsc debian.tar.xz orig.tar.xz; do
  ls "$out"/morva-tools_*."$f" >/dev/null 2>&1 || { echo "FAIL no .$f"; status=1; }
done

# The same files as `make package` packs, but for Debian's own changelog.
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/cpack" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; echo "FAIL cpack"; exit 1; }
contents() {
  dpkg-deb -c "$1" | awk '$6 != "./" { print $6 }' | grep -v '/changelog\.Debian\.gz$' | LC_ALL=C sort
}
for package in tapewright morvapaint morva-tools; do
  contents "$(ls "$out/${package}_${version}_"*.deb)" >"$scratch/dh"
  contents "$(ls "$scratch/cpack/${package}_${upstream}_"*.deb)" >"$scratch/cp"
  diff -u "$scratch/cp" "$scratch/dh" >"$scratch/diff" ||
    { echo "FAIL $package from $builder holds other files than from make package:"; cat "$scratch/diff"; status=1; }
  [ "$package" = morva-tools ] || ls "$out/${package}-dbgsym_${version}_"*.deb >/dev/null 2>&1 ||
    { echo "FAIL no $package-dbgsym package"; status=1; }
done
[ "$(dpkg-deb -f "$(ls "$out"/tapewright_*.deb)" Multi-Arch)" = foreign ] ||
  { echo "FAIL tapewright is not Multi-Arch: foreign"; status=1; }
[ $status -eq 0 ] && echo "the source package builds offline with $builder and lints clean"
exit $status
