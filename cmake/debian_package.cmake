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
# What Debian's build reads too: each package's description, section and
# relations, from debian/control; only what dpkg-shlibdeps finds for
# ${shlibs:Depends} is CPack's own.
file(STRINGS ${PROJECT_SOURCE_DIR}/debian/control control_lines)
foreach(line IN LISTS control_lines)
  if(line MATCHES "^Package: (.+)$")
    string(TOUPPER "${CMAKE_MATCH_1}" control_package)
    set(CPACK_DEBIAN_${control_package}_PACKAGE_NAME ${CMAKE_MATCH_1})
    set(field "")
  elseif(DEFINED control_package AND line MATCHES "^(Section|Suggests|Breaks|Replaces|Depends|Architecture|Description): (.+)$")
    string(TOUPPER "${CMAKE_MATCH_1}" field)
    set(value "${CMAKE_MATCH_2}")
    if(field STREQUAL "ARCHITECTURE" AND value STREQUAL "any")
      set(value "")  # the build's own, which CPack finds
    elseif(field STREQUAL "DEPENDS")
      string(REGEX REPLACE "\\$\\{[^}]+\\}(, )?" "" value "${value}")
      string(REGEX REPLACE ", $" "" value "${value}")
    endif()
    if(value STREQUAL "")
    elseif(field STREQUAL "DESCRIPTION")
      set(CPACK_DEBIAN_${control_package}_DESCRIPTION "${value}")
    else()
      set(CPACK_DEBIAN_${control_package}_PACKAGE_${field} "${value}")
    endif()
  elseif(field STREQUAL "DESCRIPTION" AND line MATCHES "^ (.*)$")
    string(APPEND CPACK_DEBIAN_${control_package}_DESCRIPTION "\n${CMAKE_MATCH_1}")
  else()
    set(field "")
  endif()
endforeach()
# Its programs link nothing.
set(CPACK_DEBIAN_MORVA-TOOLS_PACKAGE_SHLIBDEPS OFF)
include(CPack)
