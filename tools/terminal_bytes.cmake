# terminal_bytes runs the program on a pseudo-terminal through the test
# harness, which reads the screen with libvterm.
target_link_libraries(terminal_bytes PRIVATE archours_test_support)
add_dependencies(terminal_bytes archours)
