# Cross-build for 64-bit ARM Linux with Debian's cross compiler, the tests run
# under qemu-user:
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
# Needs the packages of `tools/install-deps arm64`.
set(ARCHOURS_CROSS_TRIPLE aarch64-linux-gnu)
set(ARCHOURS_CROSS_PROCESSOR aarch64)
set(ARCHOURS_CROSS_MULTIARCH aarch64-linux-gnu)
set(ARCHOURS_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
