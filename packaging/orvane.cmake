# Installation (cmake --install) and the Debian package (cpack -G DEB).
#
# Included at the end of the top CMakeLists.txt, after every program target
# exists, so that each is installed only when this build makes it.

include(GNUInstallDirs)

set(ORVANE_APP_ID org.orvane.orvane)
# Debian's documentation folder is named after the package, in lower case.
set(ORVANE_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/orvane)
set(ORVANE_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})

# Folders made by the installation get 0755 whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

include(${ORVANE_PACKAGING_DIR}/programs.cmake)
install(TARGETS ${ORVANE_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Desktop integration: a menu entry for each window program, the metainfo of
# the application (whose launchable is orvane's entry) and the icon.
if(TARGET orvane)
  install(FILES ${ORVANE_PACKAGING_DIR}/${ORVANE_APP_ID}.desktop
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
  install(FILES ${ORVANE_PACKAGING_DIR}/${ORVANE_APP_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
endif()
if(TARGET orvane-demo)
  install(FILES ${ORVANE_PACKAGING_DIR}/${ORVANE_APP_ID}.demo.desktop
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
endif()
if(TARGET orvane OR TARGET orvane-demo)
  set(icons ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor)
  install(FILES ${ORVANE_PACKAGING_DIR}/icons/orvane.svg DESTINATION ${icons}/scalable/apps)
  foreach(size IN ITEMS 16 22 24 32 48 64 128 256)
    install(FILES ${ORVANE_PACKAGING_DIR}/icons/orvane-${size}.png
            DESTINATION ${icons}/${size}x${size}/apps RENAME orvane.png)
  endforeach()
endif()

# Manual pages and the Debian changelog, compressed as Debian wants them
# (gzip -9, no name or time stamp inside, so the package is reproducible).
find_program(ORVANE_GZIP gzip REQUIRED)
set(gzipped)
function(orvane_gzip source output)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/packaging/${output})
  add_custom_command(
    OUTPUT ${out}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${out}
    COMMAND ${ORVANE_GZIP} -9 -n -f ${out}
    DEPENDS ${source}
    VERBATIM)
  set(gzipped ${gzipped} ${out}.gz PARENT_SCOPE)
endfunction()

set(manpages)
foreach(program IN LISTS ORVANE_PROGRAMS)
  orvane_gzip(${ORVANE_PACKAGING_DIR}/man/${program}.1 ${program}.1)
  list(APPEND manpages ${CMAKE_CURRENT_BINARY_DIR}/packaging/${program}.1.gz)
endforeach()
orvane_gzip(${ORVANE_PACKAGING_DIR}/changelog changelog)
add_custom_target(orvane_packaging_files ALL DEPENDS ${gzipped})
install(FILES ${manpages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Documentation and the example bus file.
install(FILES ${ORVANE_PACKAGING_DIR}/copyright
              ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz
              ${PROJECT_SOURCE_DIR}/README.md
              ${PROJECT_SOURCE_DIR}/docs/bus-file.md
        DESTINATION ${ORVANE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/data/sample-bus.json
        DESTINATION ${ORVANE_INSTALL_DOCDIR}/examples)
install(FILES ${ORVANE_PACKAGING_DIR}/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME orvane)

# Checks of the files above that need no package: the desktop entries, the
# metainfo, the icons and the manual pages, and what an installation holds.
if(ORVANE_BUILD_TESTS)
  add_test(NAME package.metadata
           COMMAND ${PROJECT_SOURCE_DIR}/tests/package/check-metadata.sh ${ORVANE_PACKAGING_DIR})
  add_test(NAME package.install_tree
           COMMAND ${PROJECT_SOURCE_DIR}/tests/package/check-install-tree.sh ${PROJECT_BINARY_DIR} ${ORVANE_PROGRAMS})
  set_tests_properties(package.metadata PROPERTIES SKIP_RETURN_CODE 77)
endif()

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Orvane developers")
set(ORVANE_MAINTAINER "Orvane developers <orvane-devel@orvane.org>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT "${ORVANE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ORVANE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "identifies the maker and type of recordable CDs")
# CPack puts the summary first and the rest, indented, after it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Orvane lists the devices on the computer's SCSI bus and offers the CD-ROM
drives in a window. On INFO it reads the disc's capacity, disc information
and ATIP, and shows whether the disc is rewritable, its status, sessions and
lead-out, the media type and speed class, the lead-in start, the media
manufacturer, the write strategy and the recording power and speed values.

The package holds orvane (the window on this computer's drives),
orvane-demo (the same window on a simulated bus of sample drives) and
orvane-report (the bus listing and every drive's report in a terminal, as
text or JSON).")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The windows need a Qt platform plugin (xcb, wayland), which libqt6gui6 only
# recommends; the fonts of the window's design come with Wine's fonts.
if(TARGET orvane OR TARGET orvane-demo)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-qpa-plugins)
endif()
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-wine)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
