# cmake -DSTAGE=FOLDER -DOUT=FOLDER -P installer_files.cmake: the installer's
# lists of the files in FOLDER, made from one listing so that the uninstaller
# removes exactly what the installer put in place: OUT/install.nsh installs
# them, OUT/uninstall.nsh deletes them and then each folder they made, when
# nothing else is left in it.
file(GLOB_RECURSE files RELATIVE ${STAGE} ${STAGE}/*)
list(SORT files)
set(install "")
set(uninstall "")
set(folders "")
set(folder_now "-")
foreach(file ${files})
  # $ starts a variable in NSIS; none of our names is made of anything else
  # it reads.
  string(REPLACE "$" "$$" name "${file}")
  string(REPLACE "/" "\\" windows_name "${name}")
  get_filename_component(folder "${name}" DIRECTORY)
  if(NOT folder STREQUAL folder_now)
    set(folder_now "${folder}")
    string(REPLACE "/" "\\" windows_folder "${folder}")
    if(folder STREQUAL "")
      string(APPEND install "SetOutPath \"$INSTDIR\"\n")
    else()
      string(APPEND install "SetOutPath \"$INSTDIR\\${windows_folder}\"\n")
      # Every folder on the way to it, too.
      while(NOT folder STREQUAL "")
        list(APPEND folders "${folder}")
        get_filename_component(folder "${folder}" DIRECTORY)
      endwhile()
    endif()
  endif()
  string(APPEND install "File \"${STAGE}/${name}\"\n")
  string(APPEND uninstall "Delete \"$INSTDIR\\${windows_name}\"\n")
endforeach()
# Deepest first, so that each folder is empty of ours when it comes.
list(REMOVE_DUPLICATES folders)
list(SORT folders)
list(REVERSE folders)
foreach(folder ${folders})
  string(REPLACE "/" "\\" folder "${folder}")
  string(APPEND uninstall "RMDir \"$INSTDIR\\${folder}\"\n")
endforeach()
file(WRITE ${OUT}/install.nsh "${install}")
file(WRITE ${OUT}/uninstall.nsh "${uninstall}")
