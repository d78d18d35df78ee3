# The Debian package (CPack): the install of cmake/TovirelInstall.cmake under
# the prefix "/", the group that may write the program's folder, and the
# dependencies the program loads at run time, which the linker does not see
# (the SQL drivers, ODBC, Qt's Russian texts).
#
#   scripts/package        configures build/package, builds it, writes the .deb
if(WIN32)
  return()
endif()

set(TOVIREL_PACKAGE_GROUP tovirel CACHE STRING
    "The group whose members may write the program's folder (settings, updates)")
set(TOVIREL_PACKAGE_MAINTAINER "Tovirel maintainers <root@localhost>" CACHE STRING
    "The package's Maintainer field")

set(TOVIREL_PACKAGE_APPDIR /${TOVIREL_INSTALL_APPDIR})
set(_scripts ${CMAKE_BINARY_DIR}/package/debian)
foreach(_script IN ITEMS postinst postrm)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/install/debian/${_script}.in ${_scripts}/${_script} @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tovirel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Tovirel)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Product look-up at a pharmacy counter")
set(CPACK_PACKAGE_DESCRIPTION
    "Tovirel lives in the notification area and answers product look-ups from the chain's central\n"
    "MySQL database: stock, batches, prices, analogs and the other pharmacies' stock. It uploads the\n"
    "till's logs and updates itself with the updater in its folder, /opt/tovirel, which members of\n"
    "the group '${TOVIREL_PACKAGE_GROUP}' may write.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TOVIREL_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The Qt libraries and OpenSSL the executables link, found by dpkg-shlibdeps;
# then what they load by name.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6sql6-mysql, libqt6sql6-sqlite, libqt6sql6-odbc, unixodbc, qt6-translations-l10n, passwd")
# Tahoma from Wine's fonts (the windows' font), the theme the icon goes into;
# FreeTDS for an accounting database on SQL Server.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wine, fonts-dejavu-core, hicolor-icon-theme")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "tdsodbc")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${_scripts}/postinst;${_scripts}/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

include(CPack)
