# What `cmake --install` puts where, and the .deb that `./dev package`
# builds from the same rules.
include(GNUInstallDirs)

# The programs of cmake/programs.txt, each with its manual page.
install(TARGETS ${TALVORN_BUILT_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
foreach(program IN LISTS TALVORN_SCRIPT_PROGRAMS)
  install(PROGRAMS ${TALVORN_PROGRAM_FILE_${program}} DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()

# The manual pages and the changelog go out compressed as Debian wants
# them: gzip at its best, without a name or time stamp, so that the bytes
# depend on the sources alone.
set(TALVORN_GZIPPED)
function(talvorn_gzip source gzipped)
  add_custom_command(OUTPUT ${gzipped}
    COMMAND sh -c "gzip -9n -c \"$1\" > \"$2\"" sh ${source} ${gzipped}
    DEPENDS ${source} VERBATIM)
  set(TALVORN_GZIPPED ${TALVORN_GZIPPED} ${gzipped} PARENT_SCOPE)
endfunction()
set(TALVORN_MAN_OUT ${CMAKE_BINARY_DIR}/man)
file(MAKE_DIRECTORY ${TALVORN_MAN_OUT})
set(TALVORN_MAN1_PAGES)
foreach(program IN LISTS TALVORN_PROGRAMS)
  talvorn_gzip(${CMAKE_SOURCE_DIR}/man/${program}.1 ${TALVORN_MAN_OUT}/${program}.1.gz)
  list(APPEND TALVORN_MAN1_PAGES ${TALVORN_MAN_OUT}/${program}.1.gz)
endforeach()
foreach(page talvorn.cfg.5 extract.lst.5 talvorn-fetch.ini.5)
  talvorn_gzip(${CMAKE_SOURCE_DIR}/man/${page} ${TALVORN_MAN_OUT}/${page}.gz)
endforeach()
talvorn_gzip(${CMAKE_SOURCE_DIR}/cmake/deb/changelog ${TALVORN_MAN_OUT}/changelog.gz)
add_custom_target(gzipped_documents ALL DEPENDS ${TALVORN_GZIPPED})

install(FILES ${TALVORN_MAN1_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES
  ${TALVORN_MAN_OUT}/talvorn.cfg.5.gz
  ${TALVORN_MAN_OUT}/extract.lst.5.gz
  ${TALVORN_MAN_OUT}/talvorn-fetch.ini.5.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man5)
install(FILES
  ${CMAKE_SOURCE_DIR}/cmake/deb/copyright
  ${TALVORN_MAN_OUT}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/talvorn)

# A sample home directory to copy and edit (DOFAQS.BAT is a shell script
# and stays executable), kept apart from the systemd units and the cron
# line so that a sysop copies the home's files alone.
set(TALVORN_EXAMPLES ${CMAKE_INSTALL_DATAROOTDIR}/doc/talvorn/examples)
install(FILES
  ${CMAKE_SOURCE_DIR}/examples/home/TALVORN.CFG
  ${CMAKE_SOURCE_DIR}/examples/home/EXTRACT.LST
  ${CMAKE_SOURCE_DIR}/examples/home/FAQHEAD.TXT
  ${CMAKE_SOURCE_DIR}/examples/home/FAQTAIL.TXT
  ${CMAKE_SOURCE_DIR}/examples/home/BBSAD.TXT
  ${CMAKE_SOURCE_DIR}/examples/home/FETCH.INI
  DESTINATION ${TALVORN_EXAMPLES}/home)
install(PROGRAMS ${CMAKE_SOURCE_DIR}/examples/home/DOFAQS.BAT DESTINATION ${TALVORN_EXAMPLES}/home)
install(FILES
  ${CMAKE_SOURCE_DIR}/examples/systemd/talvorn.service
  ${CMAKE_SOURCE_DIR}/examples/systemd/talvorn.timer
  ${CMAKE_SOURCE_DIR}/examples/systemd/talvorn-fetch.service
  ${CMAKE_SOURCE_DIR}/examples/systemd/talvorn-fetch.timer
  DESTINATION ${TALVORN_EXAMPLES}/systemd)
install(FILES
  ${CMAKE_SOURCE_DIR}/examples/cron/talvorn.cron
  ${CMAKE_SOURCE_DIR}/examples/cron/talvorn-fetch.cron
  DESTINATION ${TALVORN_EXAMPLES}/cron)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME talvorn)
set(CPACK_PACKAGE_VERSION 1.0)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "Talvorn developers <talvorn@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "files Usenet FAQ postings into TIC-announced archives for a BBS")
# CPack puts the summary first and indents these lines itself.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Talvorn is an unattended nightly run for a FidoNet-style bulletin board
system. It looks at the articles that arrived in a news spool since its
last run, recognises the periodic FAQ postings among them, and files
each wanted one under a DOS 8.3 name into a work directory per group,
as the sysop's EXTRACT.LST says. It then packs every group with the
archiver of the sysop's choice (zip, arj or 7-Zip), adds 4DOS
DESCRIPT.ION and FILE_ID.DIZ descriptions, and announces each archive
to the file network in a TIC file with its CRC-32, size and path.

talvorn-fetch fetches the FAQ groups from NNTP servers (TLS, AUTHINFO)
into the spool, so that no news server is needed.

The companion programs are trevalin, which shows how an archive name
becomes a file name; parvoset, which moves numbered articles into a
spool of its own; and dextal, which lists the CRC-32 of files as TIC
files give it.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION news)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# An archiver is needed to pack; which one is the sysop's choice.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "zip | arj | 7zip")
include(CPack)
