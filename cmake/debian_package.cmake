# `cpack -G DEB` in the build tree makes morva-tools_VERSION_ARCH.deb: what
# `cmake --install` installs, under /usr, with the documents Debian asks for.
set(morva_package morva-tools)
set(morva_maintainer "Morva tools developers <morva-tools@example.org>")
set(morva_doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${morva_package})

# The licence once, in LICENSE; the copyright file wraps it in Debian's
# machine-readable form, where a licence text is indented and "." stands
# for an empty line.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(REGEX REPLACE "^MIT License\n\n" "" licence "${licence}")
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" _ "${licence}")
set(copyright_holder "${CMAKE_MATCH_1}")
string(REGEX REPLACE "\n+$" "" licence "${licence}")
string(REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REPLACE "\n" "\n " licence "${licence}")
file(WRITE ${PROJECT_BINARY_DIR}/debian/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${morva_package}

Files: *
Copyright: ${copyright_holder}
License: MIT
 ${licence}
")
# Debian compresses documents of more than a few kilobytes; the copyright
# file stays plain.
set(readme ${PROJECT_BINARY_DIR}/debian/README.md.gz)
add_custom_command(OUTPUT ${readme}
  COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/README.md > ${readme}
  DEPENDS ${PROJECT_SOURCE_DIR}/README.md)
add_custom_target(readme_gz ALL DEPENDS ${readme})
install(FILES ${readme} ${PROJECT_BINARY_DIR}/debian/copyright DESTINATION ${morva_doc_dir})

# Only the package has a Debian changelog; it goes in beside the installed
# files, not through `cmake --install`. The date honours SOURCE_DATE_EPOCH.
string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(changelog_dir ${PROJECT_BINARY_DIR}/debian/extra${CPACK_PACKAGING_INSTALL_PREFIX}/${morva_doc_dir})
file(MAKE_DIRECTORY ${changelog_dir})
file(WRITE ${PROJECT_BINARY_DIR}/debian/changelog
"${morva_package} (${PROJECT_VERSION}) unstable; urgency=medium

  * Release ${PROJECT_VERSION}; README.md tells what the tools do.

 -- ${morva_maintainer}  ${changelog_date}
")
execute_process(COMMAND gzip -9 -n -c ${PROJECT_BINARY_DIR}/debian/changelog
  OUTPUT_FILE ${changelog_dir}/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
set(CPACK_INSTALLED_DIRECTORIES "${PROJECT_BINARY_DIR}/debian/extra;.")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${morva_package})
set(CPACK_PACKAGE_CONTACT "${morva_maintainer}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tools that prepare data for the ZX Spectrum game Morva")
set(CPACK_PACKAGE_DESCRIPTION "tapewright turns a text dump of decimal byte values into a ZX Spectrum
tape image (.TAP) and a raw image (.BIN) of the same bytes.

morvapaint is the maze editor for the game's maze file Morva.bin.")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
