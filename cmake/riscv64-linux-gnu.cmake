# Cross-build for 64-bit RISC-V Linux with Debian's cross compiler, the tests run
# under qemu-user:
#   cmake -S . -B build-riscv64 -DCMAKE_TOOLCHAIN_FILE=cmake/riscv64-linux-gnu.cmake
# Needs the packages of `tools/install-deps riscv64`.
set(ARCHOURS_CROSS_TRIPLE riscv64-linux-gnu)
set(ARCHOURS_CROSS_PROCESSOR riscv64)
set(ARCHOURS_CROSS_MULTIARCH riscv64-linux-gnu)
set(ARCHOURS_CROSS_QEMU qemu-riscv64)
# Debian 12 has no riscv64 packages: GoogleTest comes from its sources, and
# the tests that need libvterm or MPFR say why they do not run.
set(ARCHOURS_GTEST_FROM_SOURCES ON)
set(ARCHOURS_TARGET_LACKS libvterm MPFR)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
