# Cross-build for 32-bit ARM Linux (armhf: ARMv7, hard float) with Debian's
# cross compiler, the tests run under qemu-user:
#   cmake -S . -B build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabihf.cmake
# Needs the packages of `tools/install-deps armhf`.
set(ARCHOURS_CROSS_TRIPLE arm-linux-gnueabihf)
set(ARCHOURS_CROSS_PROCESSOR arm)
set(ARCHOURS_CROSS_MULTIARCH arm-linux-gnueabihf)
set(ARCHOURS_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
