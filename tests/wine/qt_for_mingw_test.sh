#!/bin/bash
# tools/qt-for-mingw where apt offers no source of the installed Qt (here a
# version no archive has): one line says why, the exit status tells the
# build to leave the editor out, and nothing is left in the cache.
# usage: qt_for_mingw_test.sh SOURCE_DIR
set -u
source_dir=$1
work=$(mktemp -d) || exit 1  # never a file outside it
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
# dpkg-query as it would answer with a Qt the archive does not know.
cat >"$work/bin/dpkg-query" <<'STUB'
#!/bin/sh
case "$*" in
  *'${source:Version}'*qt6-base-dev*) printf '6.4.2+dfsg-0~nowhere' ;;
  *) exec /usr/bin/dpkg-query "$@" ;;
esac
STUB
chmod +x "$work/bin/dpkg-query"
PATH=$work/bin:$PATH XDG_CACHE_HOME=$work/cache "$source_dir/tools/qt-for-mingw" \
  >"$work/out" 2>"$work/err"
status=$?
failures=0
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}
last=$(tail -n 1 "$work/err")
[ $status -eq 3 ] || fail "exit status $status, not 3"
[ ! -s "$work/out" ] || fail "it named a prefix: $(cat "$work/out")"
[[ $last == "not building morvapaint.exe: apt offers no source of qt6-base 6.4.2+dfsg-0~nowhere"* ]] ||
  fail "its last line is: $last"
[ -z "$(find "$work/cache/morva" -mindepth 1 -maxdepth 1 -name 'qt-*' ! -name '*.log' ! -name '*.lock')" ] ||
  fail "the cache holds: $(ls "$work/cache/morva")"
[ $failures -eq 0 ] && echo "ok   no source: \"$last\", status 3, nothing built"
[ $failures -eq 0 ]
