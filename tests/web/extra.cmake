# The browser tests (tools/test-web) hold the page against the Linux build's
# screen on a pseudo-terminal, which this tool prints.
add_executable(linux_screen ${CMAKE_CURRENT_LIST_DIR}/linux_screen.cpp)
target_link_libraries(linux_screen PRIVATE archours_support_harness)
