# Cross-build for IBM Z Linux (s390x, big-endian) with Debian's cross compiler,
# the tests run under qemu-user:
#   cmake -S . -B build-s390x -DCMAKE_TOOLCHAIN_FILE=cmake/s390x-linux-gnu.cmake
# Needs the packages of `tools/install-deps s390x`.
set(ARCHOURS_CROSS_TRIPLE s390x-linux-gnu)
set(ARCHOURS_CROSS_PROCESSOR s390x)
set(ARCHOURS_CROSS_MULTIARCH s390x-linux-gnu)
set(ARCHOURS_CROSS_QEMU qemu-s390x)
# Unpacked by tools/install-deps s390x: see there why.
set(ARCHOURS_CROSS_UNPACKED /opt/archours-cross/s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
