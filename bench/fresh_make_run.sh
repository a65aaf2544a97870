#!/bin/sh
# How long `make run` takes on a fresh Debian machine, the packages it
# installs included: the committed sources in a minimal Debian of this
# machine's release made by mmdebstrap (with apt and make, nothing else),
# `make run` there as root, without a display. Prints the wall time and the
# number of packages installed. Needs root, mmdebstrap and Debian's mirror.
# usage: bench/fresh_make_run.sh
set -eu
source=$(cd "$(dirname "$0")/.." && pwd)
[ "$(id -u)" -eq 0 ] || { echo "fresh_make_run.sh: needs root, for the chroot" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
git -C "$source" ls-files -z | tar -C "$source" --null -T - -cf "$scratch/source.tar"
. /etc/os-release
cat >"$scratch/inside.sh" <<'EOF'
set -eu
mkdir /src && tar -C /src -xf /tmp/source.tar && cd /src
before=$(dpkg-query -W -f='${Status}\n' | grep -c 'ok installed')
start=$(date +%s.%N)
env -u DISPLAY -u WAYLAND_DISPLAY make run >/tmp/make-run.log 2>&1 || { cat /tmp/make-run.log; exit 1; }
end=$(date +%s.%N)
after=$(dpkg-query -W -f='${Status}\n' | grep -c 'ok installed')
tail -n 3 /tmp/make-run.log
echo "make run on a fresh $(. /etc/os-release && echo "$PRETTY_NAME"): $(echo "$end - $start" | awk '{printf "%.0f", $1 - $3}') s," \
  "$((after - before)) packages installed, $(nproc) cores"
EOF
IFS='
'
# shellcheck disable=SC2046
mmdebstrap --variant=apt --include=make --quiet \
  --customize-hook="copy-in $scratch/source.tar $scratch/inside.sh /tmp" \
  --customize-hook='chroot "$1" sh /tmp/inside.sh' \
  "$VERSION_CODENAME" /dev/null $("$source/tools/debian-sources")
