# The web page (an Emscripten build, see tools/build-web): the program's code
# with the browser's platform in place of the POSIX ones, compiled to
# WebAssembly and written with its page into one file, archours.html.
list(FILTER ARCHOURS_SOURCES EXCLUDE REGEX
  ".*/runtime/(platform_(posix|terminal|memory|host|browser)|terminal_[a-z_]+|key_decoder)\\.cpp$")

# Thrown and caught: the number reader's errors.
add_compile_options(-fexceptions -include ${CMAKE_SOURCE_DIR}/web/bit_cast.h)
add_library(archours_core STATIC ${ARCHOURS_SOURCES})
target_include_directories(archours_core PUBLIC ${CMAKE_SOURCE_DIR})

add_executable(archours conversion/main.cpp runtime/platform_browser.cpp)
target_link_libraries(archours PRIVATE archours_core)
target_link_options(archours PRIVATE
  -fexceptions
  # A wait for a key suspends the program on a promise.
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=16384
  -sSINGLE_FILE=1 -sMODULARIZE=1 -sEXPORT_NAME=createArchours -sENVIRONMENT=web
  -sFILESYSTEM=0 -sEXPORTED_FUNCTIONS=_main,_archours_key -sEXPORTED_RUNTIME_METHODS=ccall)

set(ARCHOURS_PAGE_PARTS ${CMAKE_SOURCE_DIR}/web/page.html ${CMAKE_SOURCE_DIR}/web/page.js
  ${CMAKE_SOURCE_DIR}/web/assemble.js)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/archours.html
  COMMAND node ${CMAKE_SOURCE_DIR}/web/assemble.js ${CMAKE_SOURCE_DIR}/web/page.html
          $<TARGET_FILE:archours> ${CMAKE_SOURCE_DIR}/web/page.js ${CMAKE_BINARY_DIR}/archours.html
  DEPENDS archours ${ARCHOURS_PAGE_PARTS}
  COMMENT "Writing the page archours.html")
add_custom_target(archours_page ALL DEPENDS ${CMAKE_BINARY_DIR}/archours.html)
