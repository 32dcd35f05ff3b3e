# The README's picture must be what the program draws now.
if(ARCHOURS_TESTS)
  add_test(NAME screen_picture_is_current
    COMMAND sh -c "\"$<TARGET_FILE:screen_svg>\" | cmp - \"${CMAKE_SOURCE_DIR}/docs/typical-run.svg\"")
endif()
