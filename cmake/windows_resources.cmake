# The resources every Windows program of the project carries: its icon (made
# from its SVG at 16 to 256 pixels), a version resource and a manifest that
# asks for long paths, the per-monitor DPI awareness Qt sets itself, and no
# elevation. The lowest Windows a program runs on ("6.0" for Vista, "10.0")
# is what its imports need: the header says it, so that an older Windows
# refuses the program plainly instead of failing on a missing function, and
# the manifest names it and every later one.
find_program(MORVA_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(MORVA_ICOTOOL icotool REQUIRED)

# Each Windows version and its id in a manifest's compatibility list.
set(MORVA_WINDOWS_IDS
  "6.0|e2011457-1546-43c5-a5fe-008deee3d3f0"
  "6.1|35138b9a-5d96-4fbd-8e2d-a2440225f93a"
  "6.2|4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38"
  "6.3|1f676c76-80e1-4239-95bb-83d0f6d0da78"
  "10.0|8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a")

function(morva_windows_resources target description svg lowest_windows)
  string(REPLACE "." ";" parts ${lowest_windows})
  list(GET parts 0 major)
  list(GET parts 1 minor)
  target_link_options(${target} PRIVATE
    -Wl,--major-os-version,${major},--minor-os-version,${minor}
    -Wl,--major-subsystem-version,${major},--minor-subsystem-version,${minor})
  set(supported_os "")
  foreach(entry ${MORVA_WINDOWS_IDS})
    string(REPLACE "|" ";" entry ${entry})
    list(GET entry 0 version)
    list(GET entry 1 id)
    if(version VERSION_GREATER_EQUAL lowest_windows)
      string(APPEND supported_os "      <supportedOS Id=\"{${id}}\"/>\n")
    endif()
  endforeach()
  set(program ${target})
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources)
  set(pngs)
  set(icon_parts)
  foreach(size 16 24 32 48 64 256)
    list(APPEND pngs ${dir}/${size}.png)
    # The largest stays PNG-compressed, as Windows takes it.
    if(size EQUAL 256)
      list(APPEND icon_parts --raw=${dir}/${size}.png)
    else()
      list(APPEND icon_parts ${dir}/${size}.png)
    endif()
    add_custom_command(OUTPUT ${dir}/${size}.png
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
      COMMAND ${MORVA_RSVG_CONVERT} -w ${size} -h ${size} -o ${dir}/${size}.png ${svg}
      DEPENDS ${svg} VERBATIM)
  endforeach()
  set(icon ${dir}/${target}.ico)
  add_custom_command(OUTPUT ${icon}
    COMMAND ${MORVA_ICOTOOL} -c -o ${icon} ${icon_parts}
    DEPENDS ${pngs} VERBATIM)
  set(manifest ${dir}/${target}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/program.manifest.in ${manifest} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/program.rc.in ${dir}/${target}.rc @ONLY)
  set_source_files_properties(${dir}/${target}.rc PROPERTIES OBJECT_DEPENDS "${icon};${manifest}")
  target_sources(${target} PRIVATE ${dir}/${target}.rc)
endfunction()
