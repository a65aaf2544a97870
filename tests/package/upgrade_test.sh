#!/bin/sh
# Users of the one package of 1.1.0 upgrading, in a fresh minimal Debian
# (fresh_debian.sh): a morva-tools 1.1.0 made here as that package was
# (both programs in /usr/bin), then `apt-get full-upgrade` from a local
# repository (apt-ftparchive) that holds the new packages. Then the
# desktop's view of mazes there: the file type by `xdg-mime` and `gio`, the
# editor as its default application, the thumbnailer's picture of the
# sample maze (its pixels checked here against the game's colours), and
# the package's own autopkgtest.
# usage: upgrade_test.sh BUILD_DIR SOURCE_DIR
set -u
build=$1
source=$2
here=$(cd "$(dirname "$0")" && pwd)
command -v apt-ftparchive >/dev/null || { echo "skip: no apt-ftparchive (apt-get install apt-utils)"; exit 77; }
scratch=$(mktemp -d)
. "$here/../support/on_exit.sh"
on_exit 'rm -rf "$scratch"'
files=$scratch/files
mkdir -p "$files/repo" "$scratch/old/DEBIAN" "$scratch/old/usr/bin" "$scratch/old/usr/share/doc/morva-tools"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$files/repo" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; echo "FAIL cpack"; exit 1; }
rm -rf "$files/repo/_CPack_Packages"

# The old package: what matters to dpkg and apt is its name, its version
# and that it owns both programs' paths.
cat >"$scratch/old/DEBIAN/control" <<END
Package: morva-tools
Version: 1.1.0
Architecture: $(dpkg --print-architecture)
Maintainer: Morva tools developers <morva-tools@example.org>
Section: otherosfs
Priority: optional
Description: ZX Spectrum tape converter and Morva maze editor
 The converter tapewright and the maze editor morvapaint.
END
for program in tapewright morvapaint; do
  printf '#!/bin/sh\necho "%s 1.1.0"\n' "$program" >"$scratch/old/usr/bin/$program"
  chmod 755 "$scratch/old/usr/bin/$program"
done
cp "$source/debian/copyright" "$scratch/old/usr/share/doc/morva-tools/"
dpkg-deb --root-owner-group -b "$scratch/old" "$files/morva-tools_1.1.0.deb" >/dev/null || exit 1
(cd "$files/repo" && apt-ftparchive packages . >Packages && apt-ftparchive release . >Release) || exit 1
cp "$source/examples/Morva.bin" "$source/examples/hello.txt" "$files/"
cp "$source/debian/tests/smoke" "$files/"

# What a desktop has to tell file types and default applications.
"$here/fresh_debian.sh" apt shared-mime-info,xdg-utils,libfile-mimeinfo-perl,libglib2.0-bin,desktop-file-utils \
  "$files" \
  "$here/upgrade_in_chroot.sh" || exit $?

# The thumbnail: each square's middle in its code's colour (the game's
# table, written here again), or white for a code with none.
python3 - "$files/out/thumbnail.png" "$source/examples/Morva.bin" <<'END' || exit 1
import struct, sys, zlib
png = open(sys.argv[1], 'rb').read()
maze = open(sys.argv[2], 'rb').read()
# The PNG read here, not by the library that wrote it: 8-bit RGB, each row
# after its filter byte.
assert png[:8] == b'\x89PNG\r\n\x1a\n', 'no PNG'
at, idat = 8, b''
while at < len(png):
    length, kind = struct.unpack('>I4s', png[at:at + 8])
    body = png[at + 8:at + 8 + length]
    if kind == b'IHDR':
        width, height, depth, colour, _, _, interlace = struct.unpack('>IIBBBBB', body)
    elif kind == b'IDAT':
        idat += body
    at += 12 + length
if (width, height, depth, colour, interlace) != (384, 528, 8, 2, 0):
    print(f'FAIL thumbnail: {width}x{height}, depth {depth}, colour type {colour}')
    sys.exit(1)
raw, stride, rows, previous = zlib.decompress(idat), width * 3, [], bytes(width * 3)
for y in range(height):
    kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
    for x in range(stride):
        a = line[x - 3] if x >= 3 else 0
        b, c = previous[x], previous[x - 3] if x >= 3 else 0
        p = a + b - c
        paeth = min((abs(p - a), 0, a), (abs(p - b), 1, b), (abs(p - c), 2, c))[2]
        line[x] = (line[x] + (0, a, b, (a + b) // 2, paeth)[kind]) & 255
    rows.append(bytes(line))
    previous = line
pixels = b''.join(rows)
colours = {0: (0, 0, 0), 1: (0, 0, 255), 2: (255, 0, 0), 3: (255, 0, 255), 4: (0, 255, 0),
           5: (255, 255, 255), 6: (255, 255, 0)}
wrong = []
for i in range(32 * 44):
    x, y = i % 32 * 12 + 6, i // 32 * 12 + 6
    at = (y * 384 + x) * 3
    got = tuple(pixels[at:at + 3])
    expected = colours.get(maze[i], (255, 255, 255)) if i < len(maze) else (255, 255, 255)
    if got != expected:
        wrong.append(f"cell {i} (code {maze[i]}): {got}, not {expected}")
if wrong:
    print("FAIL thumbnail:", *wrong[:5], sep="\n  ")
    sys.exit(1)
END
echo "morva-tools 1.1.0 upgrades to both programs; mazes have their type, editor and thumbnail"
