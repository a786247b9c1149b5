# Installing the three programs, their man pages, and the Debian package
# that carries them (scripts/package.sh runs CPack on a Release build).
#
# Man pages are generated from each program's --help and --version with
# help2man, so they never disagree with the programs; they need the built
# programs and help2man, so they are made only with REPLAYKIT_MAN_PAGES,
# which scripts/package.sh switches on after installing help2man.

include(GNUInstallDirs)

option(REPLAYKIT_MAN_PAGES "Generate and install man pages with help2man" OFF)

set(replaykit_programs replaykit replaykit-compare snapshot-gen)
install(TARGETS ${replaykit_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(REPLAYKIT_MAN_PAGES)
  find_program(HELP2MAN help2man REQUIRED)
  find_program(GZIP gzip REQUIRED)
  set(man_dir ${CMAKE_BINARY_DIR}/man)
  set(replaykit_summary "replay and validate the exchange scheduling of a tiled accelerator")
  set(replaykit-compare_summary "compare two saved replaykit runs phase by phase")
  set(snapshot-gen_summary "write a synthetic exchange-schedule snapshot")
  set(man_pages)
  foreach(program IN LISTS replaykit_programs)
    set(page ${man_dir}/${program}.1.gz)
    set(include_file ${PROJECT_SOURCE_DIR}/cmake/man/${program}.h2m)
    # The page is named after the installed command: --version-string
    # gives help2man that name (the bench itself answers as vexa-tests).
    # gzip -n keeps the archive free of time stamps, so equal pages give
    # equal packages.
    add_custom_command(
      OUTPUT ${page}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${man_dir}
      COMMAND ${HELP2MAN} --no-info --no-discard-stderr
              --name=${${program}_summary}
              --version-string=${program}\ ${PROJECT_VERSION}
              --include=${include_file}
              --output=${man_dir}/${program}.1 $<TARGET_FILE:${program}>
      COMMAND ${GZIP} -9nf ${man_dir}/${program}.1
      DEPENDS ${program} ${include_file}
      COMMENT "Generating the man page of ${program}"
      VERBATIM)
    list(APPEND man_pages ${page})
  endforeach()
  add_custom_target(man_pages ALL DEPENDS ${man_pages})
  install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME replaykit)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "replaykit")
set(CPACK_PACKAGE_CONTACT "replaykit maintainers <replaykit@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Replay and validate the exchange scheduling of a tiled accelerator")
# The control file's long description, one line per line of its own.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "replaykit replays the production exchange scheduler and program encoder"
  "of the VEXA Z410 on exported schedule snapshots, validates every result"
  "and reports timing and schedule figures, as text or as one JSON document."
  "replaykit-compare compares two saved runs phase by phase; snapshot-gen"
  "writes synthetic snapshots.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The runtime dependencies are the packages of the shared libraries the
# programs link, as dpkg-shlibdeps finds them (with version floors).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The package's files go into the archive as root's.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
