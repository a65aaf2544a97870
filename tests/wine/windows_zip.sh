#!/bin/bash
# The Windows zip as a user unpacks it: what it holds, each text with CR LF
# line ends and, where it is more than ASCII, a UTF-8 byte-order mark, both
# programs importing only Windows' own DLLs and carrying
# their version, icon and manifest.
# usage: windows_zip.sh WINE ZIP WIN_LAUNCH_EXE OBJDUMP VERSION SOURCE_DIR EDITOR(ON|OFF)
set -u
[ -n "${MORVA_WINE_SCRATCH:-}" ] || exec "$(dirname "$0")/../support/wine_scratch.py" -- "$0" "$@"
wine=$1 zip=$2 launch=$3 objdump=$4 version=$5 source=$6 editor=$7
work=$(mktemp -d) || exit 1  # never a file outside it
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}
ok() { echo "ok   $*"; }

(cd "$work" && cmake -E tar xf "$zip") || fail "cannot unpack $zip"
cd "$work"

# Every entry of the zip's top level, what it is and a text it must hold
# (an empty one for a binary).
table="tapewright.exe|program|
README.txt|text|Reporting problems
LICENSE.txt|text|MIT License
hello.txt|example|
Morva.bin|example|
licences/winpthreads.txt|text|mingw-w64 project"
if [ "$editor" = ON ]; then
  table="$table
morvapaint.exe|program|
licences/Qt.txt|text|LGPL-3.0.txt
licences/Qt-source.txt|text|qt6-base
licences/Qt-third-party.txt|text|FreeType
licences/LGPL-3.0.txt|text|GNU LESSER GENERAL PUBLIC LICENSE
licences/GPL-3.0.txt|text|GNU GENERAL PUBLIC LICENSE
source/CMakeLists.txt|source|
source/tools/qt-for-mingw|source|
source/editor/platform_windows.cpp|source|"
fi

# Calls that came late to Windows, with the version that brought them: a
# program's header must name the newest its imports need, neither older (it
# would start and fail on a missing call) nor newer.
late_calls="GetTickCount64 6.0
CompareStringOrdinal 6.0
WaitOnAddress 6.2
RoGetActivationFactory 6.2
GetDpiForMonitor 6.3
CreateDXGIFactory2 6.3
GetDpiForWindow 10.0
SetProcessDpiAwarenessContext 10.0"

# Windows' own DLLs; Qt, the C++ run-time and winpthreads are linked in.
system_dlls=$(echo advapi32 authz comdlg32 d3d11 d3d9 dwmapi dwrite dxgi gdi32 imm32 kernel32 \
  msvcrt netapi32 ole32 oleaut32 shcore shell32 shlwapi user32 userenv uxtheme version winmm ws2_32 \
  wtsapi32)
while IFS='|' read -r entry kind needle; do
  if [ ! -f "$entry" ]; then
    fail "$entry is missing"
    continue
  fi
  case $kind in
    text)
      lines=$(grep -c '' "$entry")
      crlf=$(grep -c $'\r$' "$entry")
      if [ "$lines" -gt 0 ] && [ "$lines" = "$crlf" ] && grep -qF "$needle" "$entry"; then
        ok "$entry: $lines lines, all ending in CR LF, with \"$needle\""
      else
        fail "$entry: $crlf of $lines lines end in CR LF, or no \"$needle\""
      fi
      # Notepad takes UTF-8 without the mark for the ANSI code page.
      if LC_ALL=C grep -q $'[\x80-\xff]' "$entry" && [ "$(head -c 3 "$entry")" != $'\xef\xbb\xbf' ]; then
        fail "$entry holds more than ASCII but no byte-order mark"
      fi
      ;;
    example)
      cmp -s "$entry" "$source/examples/$entry" && ok "$entry is the example" ||
        fail "$entry differs from examples/$entry"
      ;;
    source)
      cmp -s "$entry" "$source/${entry#source/}" && ok "$entry is ours" || fail "$entry differs"
      ;;
    program)
      foreign=
      for dll in $("$objdump" -p "$entry" | sed -n 's/^\tDLL Name: //p' | tr 'A-Z' 'a-z'); do
        case " $system_dlls " in
          *" ${dll%.dll} "*) continue ;;
        esac
        # The API sets that name parts of Windows itself.
        [[ $dll == api-ms-win-* ]] || foreign="$foreign $dll"
      done
      [ -z "$foreign" ] && ok "$entry imports only Windows' own DLLs" ||
        fail "$entry imports$foreign"
      headers=$("$objdump" -p "$entry")
      needed=$(awk 'NR == FNR { since[$1] = $2; next }
                    $1 ~ /^[0-9a-f]+$/ && $3 in since { print since[$3] }' \
        - <(printf '%s\n' "$headers") <<<"$late_calls" | sort -V | tail -n 1)
      field() { sed -n "s/^$1[[:space:]]*//p" <<<"$headers"; }
      subsystem=$(field MajorSubsystemVersion).$(field MinorSubsystemVersion)
      system=$(field MajorOSystemVersion).$(field MinorOSystemVersion)
      if [ -n "$needed" ] && [ "$subsystem" = "$needed" ] && [ "$system" = "$needed" ]; then
        ok "$entry: the header asks for Windows $needed, as its imports need"
      else
        fail "$entry: the header asks for Windows $system (subsystem $subsystem), its imports need ${needed:-?}"
      fi
      resources=$("$wine" "$launch" --resources "$entry" 2>/dev/null | tr -d '\r')
      if grep -qx "version $version" <<<"$resources" && grep -q '^icons [1-9]' <<<"$resources" &&
        grep -q 'level="asInvoker"' <<<"$resources" &&
        grep -q '<longPathAware[^>]*>true<' <<<"$resources" &&
        grep -q '<dpiAwareness[^>]*>PerMonitorV2<' <<<"$resources"; then
        ok "$entry: version $version, icons, manifest for long paths, DPI and no elevation"
      else
        fail "$entry resources: $(head -n 2 <<<"$resources" | tr '\n' ' ')"
      fi
      ;;
  esac
done <<<"$table"

expected=$(cut -d'|' -f1 <<<"$table" | sed 's|/.*||' | sort -u)
found=$(ls -A | sort)
[ "$expected" = "$found" ] && ok "nothing else at the top" ||
  fail "the top holds $(tr '\n' ' ' <<<"$found")"
[ ! -e source/build ] && ok "no build folder in source" || fail "source holds a build folder"

[ $failures -eq 0 ] && echo "all zip cases passed" || echo "$failures zip cases failed"
[ $failures -eq 0 ]
