# Installation of the Windows programs: one flat folder, as the zip and the
# installer (scripts/package-windows.sh) hold it.
#
# Included at the end of the top CMakeLists.txt, after every program target
# exists, so that each is installed only when this build makes it.

include(${CMAKE_CURRENT_LIST_DIR}/../programs.cmake)
if(ORVANE_PROGRAMS)
  install(TARGETS ${ORVANE_PROGRAMS} RUNTIME DESTINATION .)
endif()
install(FILES ${CMAKE_CURRENT_LIST_DIR}/README-windows.txt DESTINATION . RENAME README.txt)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION . RENAME LICENCE.txt)
install(FILES ${PROJECT_SOURCE_DIR}/data/sample-bus.json DESTINATION .)
