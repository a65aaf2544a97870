#!/bin/sh
# Makes docs/file-manager.png: a folder of the game in Thunar, where the
# sample maze shows as its thumbnail, drawn through the installed
# thumbnailer by tumbler, under a private Xvfb display and session bus.
# usage: tools/file_manager_screenshot.sh [BUILD_DIR]
# (as root: it runs the file manager as nobody; needs xvfb, imagemagick,
# dbus-daemon, thunar and tumbler)
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
work=$(mktemp -d)
chmod 755 "$work"
mkdir -p "$work/prefix" "$work/home/game"
# The editor installed where the desktop looks for file types and
# thumbnailers.
cmake --install "$build" --prefix "$work/prefix" >/dev/null
update-mime-database "$work/prefix/share/mime" 2>/dev/null
cp "$top/examples/Morva.bin" "$top/examples/hello.txt" "$work/home/game/"
(cd "$work/home/game" && "$build/converter/tapewright" hello.txt)
chown -R nobody "$work/home"

Xvfb -displayfd 3 -screen 0 640x200x24 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
until [ -s "$work/display" ]; do sleep 0.05; done
# Thunar asks tumbler for the thumbnail and shows it once made; the second
# start shows it from the cache at once.
setpriv --reuid=nobody --regid=nogroup --clear-groups env DISPLAY=":$(cat "$work/display")" \
  HOME="$work/home" XDG_CACHE_HOME="$work/home/.cache" XDG_CONFIG_HOME="$work/home/.config" \
  XDG_RUNTIME_DIR="$work/home" XDG_DATA_DIRS="$work/prefix/share:/usr/share" \
  PATH="$work/prefix/bin:$PATH" dbus-run-session -- sh -c '
    thunar "$HOME/game" & manager=$!
    until [ -n "$(find "$XDG_CACHE_HOME/thumbnails" -name "*.png" 2>/dev/null)" ]; do sleep 0.1; done
    kill $manager
    thunar "$HOME/game" & manager=$!
    sleep 3
    import -window root "$HOME/shot.png"
    kill $manager' >/dev/null 2>&1
cp "$work/home/shot.png" "$top/docs/file-manager.png"
