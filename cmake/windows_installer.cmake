# morva-tools-VERSION-win64.exe beside the zip: an installer of the zip's
# files (cmake/windows/installer.nsi), built by NSIS's makensis on Linux.
# It registers the editor, so it comes only with it.
find_program(MORVA_MAKENSIS makensis REQUIRED)
set(morva_windows_installer ${PROJECT_BINARY_DIR}/morva-tools-${PROJECT_VERSION}-win64.exe)
set(installer_lists ${PROJECT_BINARY_DIR}/installer)
set(installer_script ${PROJECT_SOURCE_DIR}/cmake/windows/installer.nsi)
set(installer_files ${PROJECT_SOURCE_DIR}/cmake/windows/installer_files.cmake)
set(installer_icon ${PROJECT_BINARY_DIR}/editor/morvapaint_resources/morvapaint.ico)
# What makensis is given, also by the test that makes an older installer.
set(morva_installer_defines -DCOPYRIGHT=${MORVA_COPYRIGHT} -DICON=${installer_icon}
  -DFILES=${installer_lists}/install.nsh -DUNFILES=${installer_lists}/uninstall.nsh)
add_custom_command(OUTPUT ${morva_windows_installer}
  COMMAND ${CMAKE_COMMAND} -DSTAGE=${zip_dir} -DOUT=${installer_lists} -P ${installer_files}
  COMMAND ${MORVA_MAKENSIS} -V2 -DVERSION=${PROJECT_VERSION}
          -DOUTFILE=${morva_windows_installer} ${morva_installer_defines} ${installer_script}
  DEPENDS ${morva_windows_zip} ${installer_script} ${installer_files} ${installer_icon}
  VERBATIM)
add_custom_target(windows_installer ALL DEPENDS ${morva_windows_installer})
