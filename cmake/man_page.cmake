# A manual page carries the project's version in its title line and is
# installed compressed, the way Debian ships them and man reads them, with
# the program of its name (the install component of that name).
function(morva_man_page page)
  set(page_file ${PROJECT_BINARY_DIR}/docs/${page}.1)
  configure_file(${PROJECT_SOURCE_DIR}/docs/${page}.1 ${page_file} @ONLY)
  # -n: no name or time stamp inside, so the same page gives the same bytes.
  add_custom_command(OUTPUT ${page_file}.gz
    COMMAND gzip -9 -n -k -f ${page_file}
    DEPENDS ${page_file}
    VERBATIM)
  add_custom_target(${page}_man_page ALL DEPENDS ${page_file}.gz)
  install(FILES ${page_file}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${page})
endfunction()
