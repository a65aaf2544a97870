# tapewright-VERSION-win64.zip: the one .exe and a README.txt with CR LF
# line ends, which every Windows editor shows as lines.
set(zip_dir ${PROJECT_BINARY_DIR}/zip)
set(morva_windows_zip ${PROJECT_BINARY_DIR}/tapewright-${PROJECT_VERSION}-win64.zip)
configure_file(${PROJECT_SOURCE_DIR}/docs/windows-README.txt ${zip_dir}/README.txt
  @ONLY NEWLINE_STYLE CRLF)
add_custom_command(OUTPUT ${morva_windows_zip}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:tapewright> ${zip_dir}/tapewright.exe
  COMMAND ${CMAKE_STRIP} ${zip_dir}/tapewright.exe
  COMMAND ${CMAKE_COMMAND} -E chdir ${zip_dir}
          ${CMAKE_COMMAND} -E tar cf ${morva_windows_zip} --format=zip tapewright.exe README.txt
  DEPENDS tapewright ${zip_dir}/README.txt
  VERBATIM)
add_custom_target(windows_zip ALL DEPENDS ${morva_windows_zip})
