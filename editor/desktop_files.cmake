# What the editor installs beside itself on Linux desktops: its desktop
# entry, the maze's file type and the thumbnailer that draws a maze for file
# managers, its manual page and icons.
morva_install_program(morvapaint)
# The desktop entry's name is the AppStream id, which links the two.
install(FILES morva.tools.morvapaint.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT morvapaint)
install(FILES morvapaint.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages COMPONENT morvapaint)
install(FILES morvapaint.thumbnailer
  DESTINATION ${CMAKE_INSTALL_DATADIR}/thumbnailers COMPONENT morvapaint)
morva_man_page(morvapaint)

# The icon: the SVG, and PNG images drawn from it for the desktops and
# menus that take only those.
set(icon_theme ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES morvapaint.svg DESTINATION ${icon_theme}/scalable/apps COMPONENT morvapaint)
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(icon_pngs "")
foreach(size 16 32 48 64 128 256)
  set(png ${CMAKE_CURRENT_BINARY_DIR}/icons/${size}x${size}/morvapaint.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/icons/${size}x${size}
    COMMAND ${RSVG_CONVERT} --width=${size} --height=${size} --output=${png}
            ${CMAKE_CURRENT_SOURCE_DIR}/morvapaint.svg
    DEPENDS morvapaint.svg
    VERBATIM)
  list(APPEND icon_pngs ${png})
  install(FILES ${png} DESTINATION ${icon_theme}/${size}x${size}/apps COMPONENT morvapaint)
endforeach()
add_custom_target(morvapaint_icons ALL DEPENDS ${icon_pngs})
