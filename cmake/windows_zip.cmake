# morva-tools-VERSION-win64.zip: the programs, the examples, a README.txt for
# Windows users and the licences, every text as Windows editors read it
# (CR LF line ends, a byte-order mark where it is more than ASCII).
# morvapaint.exe links Qt statically, so the zip also carries what its LGPL asks for: Qt's licence and where its
# source is, and our own source, with which a user can link the editor
# against a Qt of their own.
set(zip_dir ${PROJECT_BINARY_DIR}/zip)
set(morva_windows_zip ${PROJECT_BINARY_DIR}/morva-tools-${PROJECT_VERSION}-win64.zip)
set(windows_text ${PROJECT_SOURCE_DIR}/cmake/windows/windows_text.cmake)
# Texts with the build's version in them, before they are made Windows texts.
set(configured_texts ${PROJECT_BINARY_DIR}/windows-texts)

set(zip_entries tapewright.exe README.txt LICENSE.txt hello.txt Morva.bin
  licences/winpthreads.txt)
set(zip_depends tapewright)
# The folder is made anew with the zip, so that nothing an earlier build
# put there is packed; configuring alone leaves it, for the installer and
# its test are made from it.
set(zip_commands
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${zip_dir}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:tapewright> ${zip_dir}/tapewright.exe
  COMMAND ${CMAKE_STRIP} ${zip_dir}/tapewright.exe)
if(MORVA_BUILD_EDITOR)
  list(APPEND zip_entries morvapaint.exe licences/Qt.txt licences/Qt-source.txt
    licences/Qt-third-party.txt licences/LGPL-3.0.txt licences/GPL-3.0.txt source)
  list(APPEND zip_depends morvapaint)
  list(APPEND zip_commands
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:morvapaint> ${zip_dir}/morvapaint.exe
    COMMAND ${CMAKE_STRIP} ${zip_dir}/morvapaint.exe)
  find_package(Qt6 REQUIRED COMPONENTS Core)
  # Qt's licence texts were kept beside the Qt this build links.
  find_path(MORVA_QT_LICENCES Qt-third-party.txt PATHS ${CMAKE_PREFIX_PATH}
    PATH_SUFFIXES licences NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  foreach(text Qt-source.txt Qt-third-party.txt LGPL-3.0.txt GPL-3.0.txt)
    list(APPEND zip_commands COMMAND ${CMAKE_COMMAND} -DIN=${MORVA_QT_LICENCES}/${text}
      -DOUT=${zip_dir}/licences/${text} -P ${windows_text})
  endforeach()
  configure_file(${PROJECT_SOURCE_DIR}/docs/windows/Qt.txt ${configured_texts}/licences/Qt.txt
    @ONLY)

  # Our source as it is in this checkout, the build folders left out.
  file(GLOB top RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/* ${PROJECT_SOURCE_DIR}/.*)
  list(FILTER top EXCLUDE REGEX "^(build.*|\\.git|\\.\\.?)$")
  set(source_files)
  foreach(entry ${top})
    if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/${entry})
      file(GLOB_RECURSE inside RELATIVE ${PROJECT_SOURCE_DIR} CONFIGURE_DEPENDS
        ${PROJECT_SOURCE_DIR}/${entry}/*)
      list(APPEND source_files ${inside})
    else()
      list(APPEND source_files ${entry})
    endif()
  endforeach()
  list(FILTER source_files EXCLUDE REGEX "/__pycache__/")
  foreach(file ${source_files})
    list(APPEND zip_commands COMMAND ${CMAKE_COMMAND} -E copy
      ${PROJECT_SOURCE_DIR}/${file} ${zip_dir}/source/${file})
  endforeach()
endif()

configure_file(${PROJECT_SOURCE_DIR}/docs/windows/README.txt ${configured_texts}/README.txt @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/docs/windows/winpthreads.txt
  ${configured_texts}/licences/winpthreads.txt @ONLY)
set(configured README.txt licences/winpthreads.txt)
if(MORVA_BUILD_EDITOR)
  list(APPEND configured licences/Qt.txt)
endif()
foreach(text ${configured})
  list(APPEND zip_commands COMMAND ${CMAKE_COMMAND} -DIN=${configured_texts}/${text}
    -DOUT=${zip_dir}/${text} -P ${windows_text})
endforeach()
add_custom_command(OUTPUT ${morva_windows_zip}
  ${zip_commands}
  COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/LICENSE -DOUT=${zip_dir}/LICENSE.txt
          -P ${windows_text}
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/examples/hello.txt
          ${PROJECT_SOURCE_DIR}/examples/Morva.bin ${zip_dir}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${morva_windows_zip}
  COMMAND ${CMAKE_COMMAND} -E chdir ${zip_dir}
          ${CMAKE_COMMAND} -E tar cf ${morva_windows_zip} --format=zip ${zip_entries}
  DEPENDS ${zip_depends} ${configured_texts}/README.txt ${windows_text}
          ${PROJECT_SOURCE_DIR}/LICENSE
          ${PROJECT_SOURCE_DIR}/examples/hello.txt ${PROJECT_SOURCE_DIR}/examples/Morva.bin
  VERBATIM)
add_custom_target(windows_zip ALL DEPENDS ${morva_windows_zip})
