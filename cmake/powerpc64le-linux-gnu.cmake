# Cross-build for 64-bit POWER Linux, little-endian (ppc64el) with Debian's
# cross compiler, the tests run under qemu-user:
#   cmake -S . -B build-ppc64el -DCMAKE_TOOLCHAIN_FILE=cmake/powerpc64le-linux-gnu.cmake
# Needs the packages of `tools/install-deps ppc64el`.
set(ARCHOURS_CROSS_TRIPLE powerpc64le-linux-gnu)
set(ARCHOURS_CROSS_PROCESSOR ppc64le)
set(ARCHOURS_CROSS_MULTIARCH powerpc64le-linux-gnu)
set(ARCHOURS_CROSS_QEMU qemu-ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
