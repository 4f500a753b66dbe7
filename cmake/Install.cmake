# Install layout by the GNU install directories and the Debian package (scripts/package).
include(GNUInstallDirs)
set(QELVO_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/qelvoscript)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The manual page, made from --help and the reference's command-line section; the tool
# refuses when they list different options.
find_program(GZIP_PROGRAM gzip REQUIRED)
add_executable(qelvo_manpage packaging/ManPage.cpp)
target_link_libraries(qelvo_manpage PRIVATE qelvocore)
set(QELVO_MANPAGE ${CMAKE_BINARY_DIR}/packaging/qelvoscript.1)
add_custom_command(
  OUTPUT ${QELVO_MANPAGE} ${QELVO_MANPAGE}.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
  COMMAND qelvo_manpage ${CMAKE_SOURCE_DIR}/docs/reference.md ${QELVO_MANPAGE}
  COMMAND ${GZIP_PROGRAM} -9nf -k ${QELVO_MANPAGE}
  DEPENDS qelvo_manpage ${CMAKE_SOURCE_DIR}/docs/reference.md
  COMMENT "Manual page qelvoscript.1"
  VERBATIM)

# Debian wants the changelog of a native package compressed, without a time stamp.
set(QELVO_PACKAGE_MAINTAINER "qelvoscript developers <qelvoscript@example.org>"
    CACHE STRING "Maintainer named in the Debian package")
set(QELVO_PACKAGE_VERSION ${PROJECT_VERSION})
string(TIMESTAMP QELVO_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(packaging/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  COMMAND ${GZIP_PROGRAM} -9nf -k ${CMAKE_BINARY_DIR}/packaging/changelog
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog
  VERBATIM)
add_custom_target(qelvo_install_files ALL DEPENDS ${QELVO_MANPAGE}.gz ${CMAKE_BINARY_DIR}/packaging/changelog.gz)

install(TARGETS qelvoscript RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${QELVO_MANPAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES packaging/qelvoscript.desktop DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
install(FILES packaging/qelvoscript-mime.xml DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/mime/packages
        RENAME qelvoscript.xml)
install(FILES packaging/qelvoscript.svg DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps)
# The README links into docs/: the installed folder keeps that layout, every page included.
install(FILES README.md packaging/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz DESTINATION ${QELVO_DOC_DIR})
install(DIRECTORY docs/ DESTINATION ${QELVO_DOC_DIR}/docs FILES_MATCHING PATTERN "*.md")
install(DIRECTORY examples/ DESTINATION ${QELVO_DOC_DIR}/examples)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qelvoscript)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${QELVO_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QELVO_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libjack is loaded at run time, so the shared-library dependencies do not name it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation2, fonts-comic-neue, fonts-dejavu-core, libjack-jackd2-0 | libjack0")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "pipewire-jack, jackd2")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "interpreter for listening and viewing test scripts")
# CPack puts the summary first and indents these lines itself.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "qelvoscript runs experiments written as small line-oriented scripts: it shows
pictures and text in a full-screen window, plays WAV sounds, asks questions in
dialogs, times key presses and clicks to the millisecond, and appends the
results to tab-separated files.")
include(CPack)
