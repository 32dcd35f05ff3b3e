# A cross-build's programs run on the build machine through the emulator of
# its toolchain file (CMAKE_CROSSCOMPILING_EMULATOR). CMake puts it before
# each test it runs; this gives it to what the tests start, and to people.

# What gtest_discover_tests gives each test. It keeps only the first entry of
# a list-valued property, so each variable goes in a property of its own;
# the emulator's words are joined by '|' (tests/support/harness/run_program.h).
set(ARCHOURS_TEST_PROPERTIES ENVIRONMENT "ARCHOURS_BINARY=$<TARGET_FILE:archours>")

if(CMAKE_CROSSCOMPILING_EMULATOR)
  string(FIND "${CMAKE_CROSSCOMPILING_EMULATOR}" "|" bar)
  if(NOT bar EQUAL -1)
    message(FATAL_ERROR "CMAKE_CROSSCOMPILING_EMULATOR must not contain '|'")
  endif()
  list(JOIN CMAKE_CROSSCOMPILING_EMULATOR "|" ARCHOURS_EMULATOR)
  list(APPEND ARCHOURS_TEST_PROPERTIES ENVIRONMENT_MODIFICATION "ARCHOURS_EMULATOR=set:${ARCHOURS_EMULATOR}")
endif()

# In a cross-build folder: run-on-target PROGRAM [ARGUMENTS...], through the
# emulator, or as it is where this machine runs the target's programs.
if(CMAKE_CROSSCOMPILING_EMULATOR OR (CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_NAME STREQUAL "Linux"))
  set(words "")
  foreach(word ${CMAKE_CROSSCOMPILING_EMULATOR})
    string(APPEND words " \"${word}\"")
  endforeach()
  file(WRITE ${PROJECT_BINARY_DIR}/run-on-target "#!/bin/sh\nexec${words} \"$@\"\n")
  file(CHMOD ${PROJECT_BINARY_DIR}/run-on-target
       PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endif()
