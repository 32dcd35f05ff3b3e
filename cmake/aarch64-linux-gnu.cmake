# Cross-build for 64-bit ARM Linux on a Debian machine, with the tests run
# under qemu-user:
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
# Needs the packages of `tools/install-deps arm64`.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(ARCHOURS_CROSS_TRIPLE aarch64-linux-gnu)

set(CMAKE_C_COMPILER ${ARCHOURS_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${ARCHOURS_CROSS_TRIPLE}-g++)

# The C library of the cross packages lives in /usr/aarch64-linux-gnu; the
# :arm64 development packages (GoogleTest, MPFR, libvterm) in the multiarch
# folders under /usr. Look for the target's libraries and headers there only,
# and for programs on the build machine.
set(ARCHOURS_CROSS_ROOT /usr/${ARCHOURS_CROSS_TRIPLE})
set(CMAKE_LIBRARY_ARCHITECTURE ${ARCHOURS_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH ${ARCHOURS_CROSS_ROOT} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs, test discovery and the program under test all run through
# this. -L makes qemu take the dynamic loader from the cross root; the C
# library must then come from there too, ahead of the multiarch one that the
# :arm64 packages bring (another build of it): with the two mixed, fork()
# hangs in the child.
find_program(ARCHOURS_QEMU qemu-${CMAKE_SYSTEM_PROCESSOR} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${ARCHOURS_QEMU} -L ${ARCHOURS_CROSS_ROOT}
  -E LD_LIBRARY_PATH=${ARCHOURS_CROSS_ROOT}/lib)
