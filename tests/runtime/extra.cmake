# The terminal tests drive a small program built on the platform layer, and
# read its screen back through the harness in tests/support.

add_executable(terminal_probe ${CMAKE_CURRENT_LIST_DIR}/terminal_probe.cpp)
target_link_libraries(terminal_probe PRIVATE archours_core)

file(GLOB ARCHOURS_TERMINAL_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/terminal_*_test.cpp)
foreach(test_source ${ARCHOURS_TERMINAL_TESTS})
  get_filename_component(test_name ${test_source} NAME_WE)
  target_compile_definitions(${test_name} PRIVATE ARCHOURS_TERMINAL_PROBE="$<TARGET_FILE:terminal_probe>")
  add_dependencies(${test_name} terminal_probe)
endforeach()
