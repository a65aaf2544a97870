#!/bin/sh
# Runs a test program as the unprivileged user nobody, for the cases that
# root's rights would hide. The program is copied first: the build tree may
# be closed to other users. Skips (status 77) when privileges cannot be dropped.
# usage: as_nobody.sh PROGRAM [ARGS...]
set -eu
if [ "$(id -u)" -ne 0 ]; then exec "$@"; fi
command -v setpriv >/dev/null || { echo "skip: no setpriv to run as nobody"; exit 77; }
dir=$(mktemp -d)
. "$(dirname "$0")/on_exit.sh"
on_exit 'rm -rf "$dir"'
chmod 755 "$dir"
cp "$1" "$dir/"
[ -n "${LD_PRELOAD:-}" ] && cp "$LD_PRELOAD" "$dir/" && LD_PRELOAD="$dir/$(basename "$LD_PRELOAD")"
program="$dir/$(basename "$1")"
shift
chown nobody "$dir"
mkdir -m 700 "$dir/run"
chown nobody "$dir/run"
HOME=$dir TMPDIR=$dir XDG_RUNTIME_DIR=$dir/run \
  setpriv --reuid=nobody --regid=nogroup --clear-groups "$program" "$@"
