# The line input tests check typed decimals against MPFR.
find_path(MPFR_INCLUDE_DIR mpfr.h REQUIRED)
find_library(MPFR_LIBRARY mpfr REQUIRED)
find_library(GMP_LIBRARY gmp REQUIRED)
if(TARGET line_input_test)
  target_include_directories(line_input_test PRIVATE ${MPFR_INCLUDE_DIR})
  target_link_libraries(line_input_test PRIVATE ${MPFR_LIBRARY} ${GMP_LIBRARY})
endif()
