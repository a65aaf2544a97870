#!/bin/sh
# Wall and CPU time of building Qt for MinGW-w64 (tools/qt-for-mingw): cold,
# into an empty cache of its own, then again from that cache. The cold run
# fetches the source and builds for minutes.
# usage: bench/qt_build.sh   (needs what `make windows-build` installs, and time)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
cache=$(mktemp -d)
trap 'rm -rf "$cache"' EXIT
for run in cold cached; do
  /usr/bin/time -f "$run: wall %e s, CPU %U s user + %S s system" \
    env XDG_CACHE_HOME="$cache" "$here/../tools/qt-for-mingw" >/dev/null
done
echo "installed: $(du -sh "$cache/morva" | cut -f1)"
