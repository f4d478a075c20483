# What `cmake --install BUILD --prefix P` puts where:
#   P/bin/meridan, P/bin/mrdn-prefix       the commands a user types
#   P/lib/meridan/MRDN_E01, MRDN_E02       the options, started by the launcher only
#   P/share/man/man1/*.1                   the manual pages
#   P/share/doc/meridan/README.md          the user's guide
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
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/meridan)
