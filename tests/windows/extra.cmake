# The Windows build: its own programs run under Wine. The Linux build, given
# a Windows build folder, checks that build's .exe from outside: the piped
# runs against the Linux goldens, the console in a pseudo-terminal, and the
# same bits as the Linux build's.
add_executable(same_bits ${CMAKE_CURRENT_LIST_DIR}/same_bits.cpp)
target_link_libraries(same_bits PRIVATE archours_core archours_support_shared)

if(WIN32)
  # Draws and reads the console through the platform, for the console tests.
  add_executable(windows_probe ${CMAKE_CURRENT_LIST_DIR}/windows_probe.cpp)
  target_link_libraries(windows_probe PRIVATE archours_core)
  return()
endif()

set(ARCHOURS_WINDOWS_BUILD "" CACHE PATH "A Windows cross-build folder whose programs the tests run under Wine")
if(NOT ARCHOURS_WINDOWS_BUILD)
  return()
endif()

set(wine_run ${CMAKE_SOURCE_DIR}/cmake/wine-run)
set(wine_prefix ${ARCHOURS_WINDOWS_BUILD}/wine-prefix)
# One path to run the .exe by, as the tests run the Linux program.
set(under_wine ${CMAKE_BINARY_DIR}/archours-under-wine)
file(WRITE ${under_wine}
  "#!/bin/sh\nexec \"${wine_run}\" \"${wine_prefix}\" \"${ARCHOURS_WINDOWS_BUILD}/archours.exe\" \"$@\"\n")
file(CHMOD ${under_wine} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

add_test(NAME windows_piped_run COMMAND piped_run_test)
set_tests_properties(windows_piped_run PROPERTIES ENVIRONMENT "ARCHOURS_BINARY=${under_wine}")

# A Windows program cannot end by a Unix signal: Wine makes SIGINT a Ctrl-C
# event, which ends the filter by its own exit code instead.
add_test(NAME windows_piped_streams COMMAND piped_streams_test --gtest_filter=-*InterruptEndsAFilterByTheSignal)
set_tests_properties(windows_piped_streams PROPERTIES ENVIRONMENT "ARCHOURS_BINARY=${under_wine}")

# Wine's console host leaves the terminal cooked while nothing reads the
# console, so a typed Ctrl-C shows there as ^C: that case is the console
# test's, which allows for it.
add_test(NAME windows_terminal_streams COMMAND terminal_streams_test --gtest_filter=-*BreakWhileThePipeKeepsItWaiting)
set_tests_properties(windows_terminal_streams PROPERTIES ENVIRONMENT "ARCHOURS_BINARY=${under_wine}")

add_test(NAME windows_same_bits
  COMMAND sh -c "\"$<TARGET_FILE:same_bits>\" print | \"${wine_run}\" \"${wine_prefix}\" \"${ARCHOURS_WINDOWS_BUILD}/same_bits.exe\" check")

add_executable(wine_console_check ${CMAKE_CURRENT_LIST_DIR}/wine_console_check.cpp)
target_link_libraries(wine_console_check PRIVATE archours_test_support GTest::gtest_main)
add_test(NAME windows_console COMMAND wine_console_check)
set_tests_properties(windows_console PROPERTIES ENVIRONMENT
  "ARCHOURS_WINE_RUN=${wine_run};ARCHOURS_WINE_PREFIX=${wine_prefix};ARCHOURS_WINDOWS_BUILD=${ARCHOURS_WINDOWS_BUILD}")
