# The resources every Windows program of the project carries: its icon (made
# from its SVG at 16 to 256 pixels), a version resource and a manifest that
# asks for long paths, the per-monitor DPI awareness Qt sets itself, and no
# elevation.
find_program(MORVA_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(MORVA_ICOTOOL icotool REQUIRED)

function(morva_windows_resources target description svg)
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
