#!/bin/sh
# The set-up scripts: the clang run-time package follows the clang there is
# (or would be), a user who cannot install gets the one line to run, and
# make emulate refuses where it cannot show the emulator.
# usage: ensure_packages_test.sh SOURCE_DIR
set -u
tools=$1/tools
tests=$1/tests/support
scratch=$(mktemp -d)
. "$(dirname "$0")/../support/on_exit.sh"
on_exit 'rm -rf "$scratch"'
status=0
fail() {
  echo "FAIL $*"
  status=1
}

# clang_version apt_depends_line expected: with fake clang and apt-cache.
runtime_case() {
  mkdir -p "$scratch/fake"
  if [ -n "$1" ]; then
    printf '#!/bin/sh\necho %s\n' "$1" >"$scratch/fake/clang"
  else
    printf '#!/bin/sh\nexit 127\n' >"$scratch/fake/clang"
  fi
  printf '#!/bin/sh\n[ -z "%s" ] || printf "clang\\n  Depends: %s\\n  Breaks: <clang-3.2>\\n"\n' "$2" "$2" \
    >"$scratch/fake/apt-cache"
  chmod +x "$scratch/fake/clang" "$scratch/fake/apt-cache"
  got=$(PATH=$scratch/fake:$PATH "$tools/clang-runtime-package")
  [ "$got" = "$3" ] || fail "clang '$1', apt '$2': $got, not $3"
}
runtime_case 14.0.6 '' libclang-rt-14-dev
runtime_case 19.1.7 clang-14 libclang-rt-19-dev
runtime_case 13.0.1 '' libclang-common-13-dev
runtime_case '' clang-16 libclang-rt-16-dev
runtime_case '' '' libclang-rt-dev

# Here, the package named is the one that holds this clang's fuzzer.
if command -v clang >/dev/null; then
  fuzzer=$(clang -print-file-name=libclang_rt.fuzzer-x86_64.a)
  owner=$(dpkg-query -S "$fuzzer" 2>/dev/null | cut -d: -f1)
  [ "$owner" = "$("$tools/clang-runtime-package")" ] ||
    fail "installed clang's fuzzer is in '$owner', not $("$tools/clang-runtime-package")"
fi

# Unprivileged: nothing to do is silent; a missing package gives the line.
out=$("$tests/as_nobody.sh" "$tools/ensure-packages" dpkg coreutils 2>&1)
code=$?
[ $code -eq 0 ] && [ -z "$out" ] || fail "all installed: status $code, said: $out"
out=$("$tests/as_nobody.sh" "$tools/ensure-packages" dpkg morva-no-such-package coreutils 2>&1 >/dev/null)
code=$?
expected="missing Debian packages; install them with:
  sudo apt-get install morva-no-such-package"
[ $code -eq 1 ] && [ "$out" = "$expected" ] || fail "one missing: status $code, said: $out"
out=$("$tests/as_nobody.sh" "$tools/ensure-packages" --no-recommends morva-no-such-package 2>&1 >/dev/null)
code=$?
expected="missing Debian packages; install them with:
  sudo apt-get install --no-install-recommends morva-no-such-package"
[ $code -eq 1 ] && [ "$out" = "$expected" ] || fail "without recommends: status $code, said: $out"
# make emulate without an X display refuses at once, building nothing.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u MAKEFLAGS -u MFLAGS -u MAKELEVEL \
  make -s -C "$1" emulate BUILD="$scratch/build" 2>&1 >/dev/null)
code=$?
[ $code -ne 0 ] && [ "$(printf '%s\n' "$out" | head -n 1)" = \
  "no display: make emulate opens Fuse in a window; run it on a desktop" ] ||
  fail "make emulate without a display: status $code, said: $out"
[ ! -e "$scratch/build" ] || fail "make emulate without a display built something"
[ $status -eq 0 ] && echo "set-up scripts behave"
exit $status
