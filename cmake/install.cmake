# What `cmake --install` puts where, and the .deb that `./dev package`
# builds from the same rules.
include(GNUInstallDirs)

install(TARGETS talvorn trevalin parvoset dextal RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS ${CMAKE_SOURCE_DIR}/src/launcher/talvorn-command DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES
  ${CMAKE_SOURCE_DIR}/man/talvorn.1
  ${CMAKE_SOURCE_DIR}/man/trevalin.1
  ${CMAKE_SOURCE_DIR}/man/parvoset.1
  ${CMAKE_SOURCE_DIR}/man/dextal.1
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES
  ${CMAKE_SOURCE_DIR}/man/talvorn.cfg.5
  ${CMAKE_SOURCE_DIR}/man/extract.lst.5
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man5)

# A sample home directory to copy and edit; DOFAQS.BAT is a shell script
# and stays executable.
set(TALVORN_EXAMPLES ${CMAKE_INSTALL_DATAROOTDIR}/doc/talvorn/examples)
install(FILES
  ${CMAKE_SOURCE_DIR}/examples/home/TALVORN.CFG
  ${CMAKE_SOURCE_DIR}/examples/home/EXTRACT.LST
  ${CMAKE_SOURCE_DIR}/examples/home/FAQHEAD.TXT
  ${CMAKE_SOURCE_DIR}/examples/home/FAQTAIL.TXT
  ${CMAKE_SOURCE_DIR}/examples/home/BBSAD.TXT
  DESTINATION ${TALVORN_EXAMPLES})
install(PROGRAMS ${CMAKE_SOURCE_DIR}/examples/home/DOFAQS.BAT DESTINATION ${TALVORN_EXAMPLES})
install(FILES
  ${CMAKE_SOURCE_DIR}/examples/systemd/talvorn.service
  ${CMAKE_SOURCE_DIR}/examples/systemd/talvorn.timer
  ${CMAKE_SOURCE_DIR}/examples/cron/talvorn.cron
  DESTINATION ${TALVORN_EXAMPLES})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME talvorn)
set(CPACK_PACKAGE_VERSION 1.0)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "Talvorn developers <talvorn@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "files Usenet FAQ postings into TIC-announced archives for a BBS")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION news)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# An archiver is needed to pack; which one is the sysop's choice.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "zip | arj | 7zip")
include(CPack)
