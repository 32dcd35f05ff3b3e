# terminal_bytes runs the program on a pseudo-terminal through the test
# harness, which reads the screen with libvterm.
find_library(VTERM_LIBRARY vterm REQUIRED)
target_sources(terminal_bytes PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/pty_session.cpp
                                      ${CMAKE_SOURCE_DIR}/tests/support/pty_emulator.cpp)
target_include_directories(terminal_bytes PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
target_link_libraries(terminal_bytes PRIVATE ${VTERM_LIBRARY})
add_dependencies(terminal_bytes archours)
