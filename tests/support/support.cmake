# The test-support libraries, in three parts so that each user pulls in only
# what it needs:
#   archours_support_shared   shared/: the platform double, the independent
#                             references (number text, PC key pairs) and the
#                             arithmetic operands. The standard library
#                             only: fuzz targets and tools link it as well
#                             as tests.
#   archours_support_harness  harness/: the program run on pipes or on a
#                             pseudo-terminal, the screen read back through
#                             libvterm. For tests and tools.
#   archours_test_support     the GoogleTest fixtures; links both of the above.
set(ARCHOURS_SUPPORT_DIR ${CMAKE_CURRENT_LIST_DIR})

file(GLOB ARCHOURS_SUPPORT_SHARED CONFIGURE_DEPENDS ${ARCHOURS_SUPPORT_DIR}/shared/*.cpp)
add_library(archours_support_shared STATIC ${ARCHOURS_SUPPORT_SHARED})
target_link_libraries(archours_support_shared PUBLIC archours_core)
target_include_directories(archours_support_shared PUBLIC ${ARCHOURS_SUPPORT_DIR}/shared)

if(ARCHOURS_TESTS AND WIN32)
  # No pseudo-terminal or libvterm there: the Linux build's harness runs the
  # .exe from outside (tests/windows).
  include(${CMAKE_SOURCE_DIR}/cmake/googletest-sources.cmake)
  file(GLOB ARCHOURS_TEST_SUPPORT CONFIGURE_DEPENDS ${ARCHOURS_SUPPORT_DIR}/*.cpp)
  add_library(archours_test_support STATIC ${ARCHOURS_TEST_SUPPORT})
  target_link_libraries(archours_test_support PUBLIC archours_support_shared GTest::gtest)
  target_include_directories(archours_test_support PUBLIC ${ARCHOURS_SUPPORT_DIR})
elseif(ARCHOURS_TESTS)
  find_library(VTERM_LIBRARY vterm REQUIRED)
  find_path(VTERM_INCLUDE_DIR vterm.h REQUIRED)
  file(GLOB ARCHOURS_SUPPORT_HARNESS CONFIGURE_DEPENDS ${ARCHOURS_SUPPORT_DIR}/harness/*.cpp)
  add_library(archours_support_harness STATIC ${ARCHOURS_SUPPORT_HARNESS})
  target_include_directories(archours_support_harness PUBLIC ${ARCHOURS_SUPPORT_DIR}/harness)
  target_include_directories(archours_support_harness PRIVATE ${VTERM_INCLUDE_DIR})
  target_link_libraries(archours_support_harness PUBLIC archours_core ${VTERM_LIBRARY})

  find_package(GTest REQUIRED)
  file(GLOB ARCHOURS_TEST_SUPPORT CONFIGURE_DEPENDS ${ARCHOURS_SUPPORT_DIR}/*.cpp)
  add_library(archours_test_support STATIC ${ARCHOURS_TEST_SUPPORT})
  target_link_libraries(archours_test_support PUBLIC archours_support_shared archours_support_harness GTest::gtest)
  target_include_directories(archours_test_support PUBLIC ${ARCHOURS_SUPPORT_DIR})
endif()
