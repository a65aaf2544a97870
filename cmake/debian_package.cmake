# `cpack -G DEB` in the build tree makes one package for each program,
# tapewright_VERSION_ARCH.deb and morvapaint_VERSION_ARCH.deb, from the
# install component of that name: what `cmake --install` installs, under
# /usr. So the converter comes without the Qt and desktop stack the editor
# needs; dpkg-shlibdeps computes each one's Depends from what it links. A
# third, morva-tools_VERSION_all.deb, carries the users of 1.1.0's single
# package over to both. Debian's own build of them is debian/ (dh).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL tapewright)
if(MORVA_BUILD_EDITOR)
  list(APPEND CPACK_COMPONENTS_ALL morvapaint morva-tools)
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
# The packed files' dates, and the packages' own, from the changelog: cpack
# reads this file when it starts.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackDate.cmake)
file(WRITE ${CPACK_PROJECT_CONFIG_FILE} "set(ENV{SOURCE_DATE_EPOCH} ${MORVA_SOURCE_DATE_EPOCH})\n")
# Both programs came in one package, morva-tools, before 1.2.0.
set(old_package "morva-tools (<< 1.2.0)")

set(CPACK_DEBIAN_TAPEWRIGHT_PACKAGE_NAME tapewright)
set(CPACK_DEBIAN_TAPEWRIGHT_PACKAGE_BREAKS ${old_package})
set(CPACK_DEBIAN_TAPEWRIGHT_PACKAGE_REPLACES ${old_package})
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
set(CPACK_DEBIAN_MORVAPAINT_PACKAGE_BREAKS ${old_package})
set(CPACK_DEBIAN_MORVAPAINT_PACKAGE_REPLACES ${old_package})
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

set(CPACK_DEBIAN_MORVA-TOOLS_PACKAGE_NAME morva-tools)
set(CPACK_DEBIAN_MORVA-TOOLS_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_MORVA-TOOLS_PACKAGE_SECTION oldlibs)
set(CPACK_DEBIAN_MORVA-TOOLS_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_MORVA-TOOLS_PACKAGE_DEPENDS "tapewright, morvapaint")
set(CPACK_DEBIAN_MORVA-TOOLS_DESCRIPTION
"transitional package for tapewright and morvapaint
The Morva tools came in this one package before 1.2.0; the converter is now
in the package tapewright and the maze editor in morvapaint. This package
brings both and can be removed.")
include(CPack)
