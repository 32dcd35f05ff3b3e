# GoogleTest built from Debian's sources (package googletest) for a target
# that has no GoogleTest of its own.
include_guard(GLOBAL)
set(ARCHOURS_GTEST_SOURCES /usr/src/googletest CACHE PATH "GoogleTest's source tree")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
# SYSTEM: its headers are not ours, nor are their warnings in our tests.
add_subdirectory(${ARCHOURS_GTEST_SOURCES} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
if(NOT TARGET GTest::gtest)
  add_library(GTest::gtest ALIAS gtest)
  add_library(GTest::gtest_main ALIAS gtest_main)
endif()
