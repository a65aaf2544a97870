#!/bin/sh
# The same sources give the same packages: two copies, in two folders whose
# names differ in length, the second with every file dated years earlier,
# each configured from the default preset, built and packed (`cpack`, as
# `make package` packs), one after the other; every .deb compared byte for
# byte.
# usage: twice_test.sh SOURCE_DIR
set -u
source=$(cd "$1" && pwd)
git -C "$source" rev-parse --git-dir >/dev/null 2>&1 || { echo "skip: the sources are no git checkout"; exit 77; }
scratch=$(mktemp -d)
. "$(dirname "$0")/../support/on_exit.sh"
on_exit 'rm -rf "$scratch"'
jobs=$(nproc)
[ "$jobs" -le 6 ] || jobs=6
status=0
for copy in a longer-name-b; do
  tree=$scratch/$copy/morva
  mkdir -p "$tree"
  (cd "$source" && git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$tree") ||
    exit 1
  [ "$copy" = a ] || find "$tree" -exec touch -h -d '2001-02-03 04:05:06' {} +
  (cd "$tree" && cmake --preset default -DMORVA_BUILD_TESTS=OFF -DMORVA_BUILD_BENCH=OFF &&
    cmake --build build -j "$jobs" && cd build && cpack -G DEB) >"$scratch/$copy.log" 2>&1 ||
    { tail -n 30 "$scratch/$copy.log"; echo "FAIL building $copy"; exit 1; }
done
for deb in "$scratch"/a/morva/build/*.deb; do
  other=$scratch/longer-name-b/morva/build/$(basename "$deb")
  cmp "$deb" "$other" >/dev/null || { echo "FAIL $(basename "$deb") differs between the builds"; status=1; }
done
[ "$(ls "$scratch"/a/morva/build/*.deb | wc -l)" -eq 3 ] || { echo "FAIL not three packages"; status=1; }
[ $status -eq 0 ] && echo "two builds give the same packages"
exit $status
