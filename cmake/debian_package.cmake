# `cpack -G DEB` in the build tree makes one package for each program,
# tapewright_VERSION_ARCH.deb and morvapaint_VERSION_ARCH.deb, from the
# install component of that name: what `cmake --install` installs, under
# /usr. So the converter comes without the Qt and desktop stack the editor
# needs; dpkg-shlibdeps computes each one's Depends from what it links.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL tapewright)
if(MORVA_BUILD_EDITOR)
  list(APPEND CPACK_COMPONENTS_ALL morvapaint)
endif()
set(CPACK_PACKAGE_NAME morva-tools)
set(CPACK_DEBIAN_PACKAGE_SOURCE morva-tools)
set(CPACK_PACKAGE_CONTACT "Morva tools developers <morva-tools@example.org>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Where Debian keeps its other ZX Spectrum tools.
set(CPACK_DEBIAN_PACKAGE_SECTION otherosfs)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# Both programs came in one package, morva-tools, before 1.2.0.
set(CPACK_DEBIAN_PACKAGE_BREAKS "morva-tools (<< 1.2.0)")
set(CPACK_DEBIAN_PACKAGE_REPLACES "morva-tools (<< 1.2.0)")

set(CPACK_DEBIAN_TAPEWRIGHT_PACKAGE_NAME tapewright)
# Its manual page sends users to tzxlist to read a tape back.
set(CPACK_DEBIAN_TAPEWRIGHT_PACKAGE_SUGGESTS fuse-emulator-utils)
set(CPACK_DEBIAN_TAPEWRIGHT_DESCRIPTION
"convert a text dump of byte values into a ZX Spectrum tape image
tapewright reads a text dump of decimal byte values, where a line may start
with an address label, and writes a ZX Spectrum tape image (.TAP) that
loads the bytes as one code block at the dump's first address, and a raw
image (.BIN) of the same bytes.
.
It is the converter of the Morva tools, which prepare data for the ZX
Spectrum game Morva; the maze editor is in the package morvapaint.")

set(CPACK_DEBIAN_MORVAPAINT_PACKAGE_NAME morvapaint)
# Qt loads its SVG support as a plugin, which dpkg-shlibdeps cannot see:
# the window icon is an SVG.
set(CPACK_DEBIAN_MORVAPAINT_PACKAGE_DEPENDS libqt6svg6)
set(CPACK_DEBIAN_MORVAPAINT_DESCRIPTION
"maze editor for the ZX Spectrum game Morva
morvapaint edits Morva.bin, the maze file of the ZX Spectrum game Morva:
32 columns by 44 rows of cells, one byte each, shown as coloured squares.
A click moves a square along the cycle of empty cells, walls, swords, cards
and spiders, and a drag paints; every edit can be undone. A legend window
explains the colours and saves the maze.
.
It is the editor of the Morva tools; the tape converter is in the package
tapewright.")
include(CPack)
