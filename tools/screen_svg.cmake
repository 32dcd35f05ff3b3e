# The README's picture must be what the program draws now.
if(ARCHOURS_TESTS)
  # Through the emulator of a cross-build, which CMake adds only to a test
  # that runs a target itself.
  set(emulator "")
  foreach(word ${CMAKE_CROSSCOMPILING_EMULATOR})
    string(APPEND emulator "\"${word}\" ")
  endforeach()
  add_test(NAME screen_picture_is_current
    COMMAND sh -c "${emulator}\"$<TARGET_FILE:screen_svg>\" | cmp - \"${CMAKE_SOURCE_DIR}/docs/typical-run.svg\"")
endif()
