# The program's icon. The drawing (main/ui/icons/tovirel.svg) is rendered
# into PNG sizes and the Windows .ico by scripts/icons, and the results are
# committed, so building needs no SVG renderer.
set(TOVIREL_ICON_DIR ${CMAKE_CURRENT_LIST_DIR}/../main/ui/icons)
cmake_path(NORMAL_PATH TOVIREL_ICON_DIR)
set(TOVIREL_ICON_SIZES 16 22 24 32 48 64 128 256)

# The PNG sizes go into the ui layer, whose programIcon() gives them to the
# tray and the windows of both programs.
target_sources(tovirel_ui PRIVATE ${TOVIREL_ICON_DIR}/programicon.qrc)

# On Windows the executables carry the icon themselves (Explorer, the
# taskbar, the shortcuts).
if(WIN32)
  set(TOVIREL_ICON_RC ${CMAKE_BINARY_DIR}/generated/tovirel-icon.rc)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/install/tovirel-icon.rc.in ${TOVIREL_ICON_RC} @ONLY)
  foreach(_exe IN ITEMS Tovirel update)
    if(TARGET ${_exe})
      target_sources(${_exe} PRIVATE ${TOVIREL_ICON_RC})
    endif()
  endforeach()
endif()
