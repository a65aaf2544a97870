# What each program carries beside itself, installed with it (`cmake
# --install`, `make install`, the Debian packages): in DOCDIR/PROGRAM its
# README and the changelog, both compressed as Debian ships documents, the
# copyright (debian/copyright); and its AppStream data.

# The changelog, docs/changelog in Debian's format, is the one history: its
# newest entry must be this version, and the AppStream releases are read
# from it.
file(STRINGS ${PROJECT_SOURCE_DIR}/docs/changelog changelog_lines)
set(MORVA_RELEASES "")
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
foreach(line IN LISTS changelog_lines)
  if(line MATCHES "^morva-tools \\(([^)]+)\\)")
    set(release_version ${CMAKE_MATCH_1})
    if(NOT DEFINED newest_version)
      set(newest_version ${release_version})
    endif()
  elseif(line MATCHES "^ -- .*  ([A-Z][a-z][a-z], ([0-9][0-9]?) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) .*)$")
    if(NOT DEFINED newest_date)
      set(newest_date "${CMAKE_MATCH_1}")
    endif()
    set(day ${CMAKE_MATCH_2})
    set(year ${CMAKE_MATCH_4})
    list(FIND months ${CMAKE_MATCH_3} month)
    math(EXPR month "${month} + 1")
    string(REGEX REPLACE "^([0-9])$" "0\\1" month ${month})
    string(REGEX REPLACE "^([0-9])$" "0\\1" day ${day})
    string(APPEND MORVA_RELEASES
      "    <release version=\"${release_version}\" date=\"${year}-${month}-${day}\"/>\n")
  endif()
endforeach()
if(NOT newest_version STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "docs/changelog's newest entry is ${newest_version}, "
                      "the project's version ${PROJECT_VERSION}: add an entry for it")
endif()
string(REGEX REPLACE "\n$" "" MORVA_RELEASES "${MORVA_RELEASES}")
# Every file packed is dated at the newest release, not at the build, so the
# same sources give the same packages (read by debian_package.cmake).
execute_process(COMMAND date -u -d "${newest_date}" +%s OUTPUT_VARIABLE MORVA_SOURCE_DATE_EPOCH
  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

# The licence once, in LICENSE; debian/copyright, which every package
# carries, wraps it in Debian's machine-readable form, where a licence text
# is indented and "." stands for an empty line. Configuring fails until the
# two agree. The tools have no public home to name as the Source.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(REGEX REPLACE "^MIT License\n\n" "" licence "${licence}")
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)\n+" copyright_notice "${licence}")
set(copyright_holder "${CMAKE_MATCH_1}")
string(REPLACE "${copyright_notice}" "" licence "${licence}")
string(REGEX REPLACE "\n+$" "" licence "${licence}")
string(REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REPLACE "\n" "\n " licence "${licence}")
set(copyright_file ${PROJECT_SOURCE_DIR}/debian/copyright)
file(READ ${copyright_file} copyright)
string(FIND "${copyright}" "\nFiles: *\nCopyright: ${copyright_holder}\nLicense: Expat\n ${licence}\n"
  licence_at)
if(licence_at EQUAL -1)
  message(FATAL_ERROR "debian/copyright does not hold the copyright and licence of LICENSE")
endif()
set(docs_dir ${PROJECT_BINARY_DIR}/package-docs)

# -n: no name or time stamp inside, so the same text gives the same bytes.
function(morva_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND gzip -9 -n -c ${source} > ${output}
    DEPENDS ${source})
endfunction()
morva_gzip(${PROJECT_SOURCE_DIR}/docs/changelog ${docs_dir}/changelog.gz)
# One target makes it, whichever programs' documents need it, or two would
# write it at once in a parallel build.
add_custom_target(package_changelog ALL DEPENDS ${docs_dir}/changelog.gz)

# morva_package_docs(PROGRAM METAINFO_TEMPLATE): PROGRAM is also the name of
# its install component and of its Debian package.
function(morva_package_docs program metainfo)
  set(dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${program})
  set(readme ${docs_dir}/${program}/README.md.gz)
  file(MAKE_DIRECTORY ${docs_dir}/${program})
  morva_gzip(${PROJECT_SOURCE_DIR}/docs/${program}-README.md ${readme})
  add_custom_target(${program}_docs ALL DEPENDS ${readme})
  add_dependencies(${program}_docs package_changelog)
  install(FILES ${readme} ${copyright_file} ${docs_dir}/changelog.gz
    DESTINATION ${dir} COMPONENT ${program})

  get_filename_component(metainfo_name ${metainfo} NAME_WLE)
  configure_file(${metainfo} ${docs_dir}/${metainfo_name} @ONLY)
  install(FILES ${docs_dir}/${metainfo_name}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT ${program})
endfunction()

morva_package_docs(tapewright ${PROJECT_SOURCE_DIR}/converter/morva.tools.tapewright.metainfo.xml.in)
# The example the README converts.
install(FILES ${PROJECT_SOURCE_DIR}/examples/hello.txt
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/tapewright/examples COMPONENT tapewright)
# The transitional package that brings users of the one package of 1.1.0
# both programs: its documents alone, and only in the package.
install(FILES ${copyright_file} ${docs_dir}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/morva-tools COMPONENT morva-tools EXCLUDE_FROM_ALL)
if(MORVA_BUILD_EDITOR)
  morva_package_docs(morvapaint ${PROJECT_SOURCE_DIR}/editor/morva.tools.morvapaint.metainfo.xml.in)
endif()
