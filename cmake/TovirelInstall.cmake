# What `cmake --install` lays out: the program's folder, as the program and
# the updater expect it. Tovirel finds Config.ini, UpdateState.ini and
# temp.sqlite beside itself and hands over to `update` only when `update` is
# beside it and the folder takes new files; the updater swaps the executable
# in that folder (Tovirel.up, Tovirel.bak). So the executables share one
# folder, and the folder must be writable by those who run the program.
#
# Linux: paths are relative to the prefix, which is "/" for the package
# (cmake --install <tree> --prefix <stage> lays the same tree out under
# <stage>):
#   opt/tovirel/                      Tovirel, update, tovirel-ini, tovirel-signfile
#   usr/bin/tovirel                   the launcher; usr/bin/tovirel-ini
#   usr/share/applications/           the desktop entry
#   etc/xdg/autostart/                the session's autostart entry
#   usr/share/icons/hicolor/          the icon, every size and scalable
# The folder's group and mode are the package's business (its postinst),
# not the install's: a staged install belongs to whoever made it.
#
# Windows: the prefix is the program's folder itself (e.g. C:\Tovirel): the
# executables, the MySQL client library and the other DLLs named below,
# Qt's Russian texts in translations\, and whatever windeployqt adds (Qt's
# DLLs beside the executables, the plug-ins in platforms\, sqldrivers\,
# styles\, tls\, imageformats\).

set(TOVIREL_PROGRAMS Tovirel update tovirel-ini tovirel-signfile)
foreach(_t IN LISTS TOVIREL_PROGRAMS)
  if(NOT TARGET ${_t})
    message(FATAL_ERROR "install: no target ${_t}")
  endif()
endforeach()

if(WIN32)
  set(TOVIREL_INSTALL_APPDIR .)
  install(TARGETS ${TOVIREL_PROGRAMS} RUNTIME DESTINATION ${TOVIREL_INSTALL_APPDIR})

  set(TOVIREL_MYSQL_CLIENT_DLL "" CACHE FILEPATH
      "The MySQL client library the Qt MySQL driver loads from the program's folder (libmariadb.dll)")
  set(TOVIREL_MYSQL_DRIVER "" CACHE FILEPATH
      "Qt's MySQL driver (qsqlmysql.dll) built on TOVIREL_MYSQL_CLIENT_DLL, when the Qt in use lacks one")
  set(TOVIREL_WINDOWS_DLLS "" CACHE STRING
      "Further DLLs for the program's folder, ;-separated (OpenSSL's libcrypto-3-x64.dll and libssl-3-x64.dll)")
  if(TOVIREL_MYSQL_CLIENT_DLL)
    install(FILES ${TOVIREL_MYSQL_CLIENT_DLL} DESTINATION ${TOVIREL_INSTALL_APPDIR})
  else()
    message(WARNING "TOVIREL_MYSQL_CLIENT_DLL is not set: the installed folder will lack the MySQL "
                    "client library, and the program cannot reach the central database")
  endif()
  # Qt looks for plug-ins in sqldrivers\ beside the executable; windeployqt
  # copies only the drivers of Qt's own folder, so one built apart is
  # installed here.
  if(TOVIREL_MYSQL_DRIVER)
    install(FILES ${TOVIREL_MYSQL_DRIVER} DESTINATION ${TOVIREL_INSTALL_APPDIR}/sqldrivers)
    # The build tree is laid out the same way, so that the executables and
    # the tests built there find the driver and its client as installed.
    if(NOT TOVIREL_MYSQL_CLIENT_DLL)
      message(FATAL_ERROR "TOVIREL_MYSQL_DRIVER needs TOVIREL_MYSQL_CLIENT_DLL, the client it loads")
    endif()
    configure_file(${TOVIREL_MYSQL_DRIVER} ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/sqldrivers/qsqlmysql.dll COPYONLY)
    configure_file(${TOVIREL_MYSQL_CLIENT_DLL} ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/libmariadb.dll COPYONLY)
  endif()
  if(TOVIREL_WINDOWS_DLLS)
    install(FILES ${TOVIREL_WINDOWS_DLLS} DESTINATION ${TOVIREL_INSTALL_APPDIR})
  endif()

  # The program reads qtbase_ru.qm from translations\ beside itself.
  set(_qm_default "")
  if(DEFINED QT6_INSTALL_PREFIX AND DEFINED QT6_INSTALL_TRANSLATIONS)
    set(_qm_default ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_TRANSLATIONS})
  endif()
  # A Qt built from qtbase alone has no translations; the .qm files do not
  # depend on the platform, so any Qt 6.x's of the same version serve.
  set(TOVIREL_QT_TRANSLATIONS_DIR "${_qm_default}" CACHE PATH "Qt's translations folder (holds qtbase_ru.qm)")
  if(EXISTS ${TOVIREL_QT_TRANSLATIONS_DIR}/qtbase_ru.qm)
    install(FILES ${TOVIREL_QT_TRANSLATIONS_DIR}/qtbase_ru.qm DESTINATION ${TOVIREL_INSTALL_APPDIR}/translations)
    # The same beside the executables in the build tree, so that the program
    # and the tests run from there find Qt's texts as an installed program does.
    set(_exe_dir ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
    if(NOT _exe_dir)
      set(_exe_dir ${CMAKE_BINARY_DIR})
    endif()
    configure_file(${TOVIREL_QT_TRANSLATIONS_DIR}/qtbase_ru.qm ${_exe_dir}/translations/qtbase_ru.qm COPYONLY)
  else()
    message(WARNING "qtbase_ru.qm not found in '${TOVIREL_QT_TRANSLATIONS_DIR}': Qt's own texts stay English")
  endif()

  # windeployqt completes the folder with the Qt libraries and plug-ins the
  # executables load. It runs on the installed files, so what it sees is
  # exactly what ships. Translations are left to the rule above, which puts
  # them where the program looks.
  set(_wdq_default "")
  if(TARGET Qt6::windeployqt)
    get_target_property(_wdq_default Qt6::windeployqt IMPORTED_LOCATION)
  elseif(DEFINED QT6_INSTALL_PREFIX AND EXISTS ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_BINS}/windeployqt.exe)
    set(_wdq_default ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_BINS}/windeployqt.exe)
  endif()
  set(TOVIREL_WINDEPLOYQT "${_wdq_default}" CACHE FILEPATH "windeployqt of the Qt the program is built with")
  set(TOVIREL_WINDEPLOYQT_ARGS "--no-translations;--no-opengl-sw" CACHE STRING
      "Options for windeployqt besides the folder and the executable, ;-separated")
  if(TOVIREL_WINDEPLOYQT)
    foreach(_t IN LISTS TOVIREL_PROGRAMS)
      install(CODE "
        set(_dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
        execute_process(
          COMMAND \"${TOVIREL_WINDEPLOYQT}\" ${TOVIREL_WINDEPLOYQT_ARGS} --dir \"\${_dir}\"
                  \"\${_dir}/$<TARGET_FILE_NAME:${_t}>\"
          RESULT_VARIABLE _rc)
        if(NOT _rc EQUAL 0)
          message(FATAL_ERROR \"windeployqt failed on $<TARGET_FILE_NAME:${_t}> (\${_rc})\")
        endif()")
    endforeach()
  else()
    message(WARNING "windeployqt not found: the installed folder will lack Qt's libraries and plug-ins")
  endif()
  return()
endif()

set(TOVIREL_INSTALL_APPDIR opt/tovirel CACHE STRING "The program's folder, relative to the prefix")
install(TARGETS ${TOVIREL_PROGRAMS} RUNTIME DESTINATION ${TOVIREL_INSTALL_APPDIR})

# The launcher on the PATH, which the desktop entries start. It finds the
# folder relative to itself, so a staged install works as the package does.
file(RELATIVE_PATH TOVIREL_LAUNCHER_TO_APPDIR /usr/bin /${TOVIREL_INSTALL_APPDIR})
configure_file(${CMAKE_CURRENT_LIST_DIR}/install/tovirel.sh.in
               ${CMAKE_BINARY_DIR}/install/tovirel @ONLY)
install(PROGRAMS ${CMAKE_BINARY_DIR}/install/tovirel DESTINATION usr/bin)
# tovirel-ini for the workstation's administrator, on the PATH as well.
install(CODE "
  set(_bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/usr/bin\")
  file(MAKE_DIRECTORY \"\${_bin}\")
  file(REMOVE \"\${_bin}/tovirel-ini\")
  file(CREATE_LINK \"${TOVIREL_LAUNCHER_TO_APPDIR}/tovirel-ini\" \"\${_bin}/tovirel-ini\" SYMBOLIC)
  message(STATUS \"Installing: \${_bin}/tovirel-ini -> ${TOVIREL_LAUNCHER_TO_APPDIR}/tovirel-ini\")")

install(FILES ${CMAKE_CURRENT_LIST_DIR}/install/tovirel.desktop DESTINATION usr/share/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/install/autostart/tovirel.desktop DESTINATION etc/xdg/autostart)

foreach(_size IN LISTS TOVIREL_ICON_SIZES)
  install(FILES ${TOVIREL_ICON_DIR}/tovirel-${_size}.png
          DESTINATION usr/share/icons/hicolor/${_size}x${_size}/apps RENAME tovirel.png)
endforeach()
install(FILES ${TOVIREL_ICON_DIR}/tovirel.svg DESTINATION usr/share/icons/hicolor/scalable/apps)
