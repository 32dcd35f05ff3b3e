# The Debian package: `cpack -G DEB` in a build folder, best the package
# preset's (build-package: Release, the program alone).
set(ARCHOURS_MAINTAINER "archours maintainers <maintainers@archours.invalid>"
  CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_PACKAGE_NAME archours)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert degrees of arc into hours of time")
set(CPACK_PACKAGE_DESCRIPTION
  "A small interactive console program that converts a longitude, or any\n"
  "angle, given in degrees, minutes and seconds of arc into hours, minutes\n"
  "and seconds of time, at 15 degrees to the hour. It re-creates an old PC\n"
  "console program: the same screen, colours, texts and line editing, and\n"
  "the same numbers to the last bit, in a terminal or through a pipe.")
# One line per paragraph line, as the control file wants it.
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGE_CONTACT "${ARCHOURS_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ARCHOURS_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# What remains for the staging script to strip: the compilers' notes in
# .comment, as Debian's own packaging tools remove them.
set(CPACK_ARCHOURS_STRIP "${CMAKE_STRIP}")
# A cross-build is packaged for its target, not for this machine.
if(CMAKE_CROSSCOMPILING)
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
  elseif(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
  endif()
endif()
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Debian's own files beside the installed ones: the manual page compressed,
# the copyright and the changelog.
set(CPACK_ARCHOURS_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb_staging.cmake)
set(CPACK_GENERATOR DEB)
include(CPack)
