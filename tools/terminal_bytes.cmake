# terminal_bytes runs the program on a pseudo-terminal through the test
# harness, which reads the screen with libvterm.
target_link_libraries(terminal_bytes PRIVATE archours_support_harness)
add_dependencies(terminal_bytes archours)
