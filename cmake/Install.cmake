# SPDX-License-Identifier: GPL-3.0-or-later
# What `cmake --install BUILD --prefix P` puts where:
#   P/bin/meridan, P/bin/mrdn-prefix       the commands a user types
#   P/lib/meridan/MRDN_E01, MRDN_E02       the options, started by the launcher only
#   P/share/man/man1/*.1                   the manual pages
#   P/share/doc/meridan/README.md          the user's guide, with the pages
#   P/share/doc/meridan/docs/              and pictures it links to
#   P/share/doc/meridan/LICENSE            the licence
# `cmake --install BUILD --strip` installs the programs without their
# debugging information.
include(GNUInstallDirs)

foreach(_program meridan mrdn-prefix)
  if(TARGET ${_program})
    install(TARGETS ${_program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
foreach(_option MRDN_E01 MRDN_E02)
  if(TARGET ${_option})
    install(TARGETS ${_option} RUNTIME DESTINATION ${MRDN_OPTION_DIR})
  endif()
endforeach()

file(GLOB MRDN_MAN_PAGES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/man/*.1)
install(FILES ${MRDN_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
set(MRDN_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/meridan)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION ${MRDN_DOC_DIR})
# The README links to these by their place in the tree.
file(GLOB MRDN_DOC_PAGES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.md)
file(GLOB MRDN_DOC_PICTURES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.svg ${CMAKE_SOURCE_DIR}/docs/*.png)
file(GLOB MRDN_DOC_SCREENS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/screens/*.svg ${CMAKE_SOURCE_DIR}/docs/screens/*.png)
install(FILES ${MRDN_DOC_PAGES} ${MRDN_DOC_PICTURES} DESTINATION ${MRDN_DOC_DIR}/docs)
install(FILES ${MRDN_DOC_SCREENS} DESTINATION ${MRDN_DOC_DIR}/docs/screens)
