# morva_install_program(PROGRAM): installs the program into bindir as part of
# the install component of its name. A stripped install (`cmake --install
# --strip`, CPack) also drops the compiler's notes, as dh_strip does: they
# are no use to a user and differ from one compiler build to the next.
function(morva_install_program program)
  install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${program})
  set(file "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${program}>")
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                      \"${file}\" COMMAND_ERROR_IS_FATAL ANY)
    endif()" COMPONENT ${program})
endfunction()
