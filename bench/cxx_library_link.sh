#!/bin/sh
# tapewright linked with the shared C++ library, as Debian links its
# programs, beside the same objects with libstdc++ and libgcc linked in:
# the stripped size, the peak resident memory, the proportional memory
# (PSS: shared pages counted by their share, what the machine really pays)
# of a run waiting on its input, and the whole-process time of a conversion.
# usage: bench/cxx_library_link.sh [BUILD_DIR]   (needs hyperfine and time)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$here/../examples/hello.txt" .
objects="$build/converter/CMakeFiles/tapewright.dir/main.cpp.o $build/converter/libtapewright_core.a"
flags="-pie -Wl,-z,relro -Wl,-z,now"
# shellcheck disable=SC2086
c++ $flags $objects -o shared
# shellcheck disable=SC2086
c++ $flags $objects -static-libstdc++ -static-libgcc -o static
strip shared static
for variant in shared static; do
  peak=$(/usr/bin/time -f %M "./$variant" hello.txt 2>&1 >/dev/null)
  mkfifo dump
  "./$variant" dump 2>/dev/null &
  program=$!
  exec 3>dump
  # Up once it has the dump open and waits on it.
  until [ -e "/proc/$program/fd/3" ]; do sleep 0.01; done
  pss=$(sed -n 's/^Pss: *\([0-9]*\) kB/\1/p' "/proc/$program/smaps_rollup")
  exec 3>&-
  wait "$program" || true
  rm -f dump
  echo "$variant: $(stat -c %s "$variant") bytes stripped, peak RSS $peak KB, PSS waiting $pss KB"
done
hyperfine -N -w 20 -r 300 './shared hello.txt' './static hello.txt'
