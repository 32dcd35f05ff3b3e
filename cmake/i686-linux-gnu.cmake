# Cross-build for 32-bit x86 Linux (i686, with the x87) with Debian's cross
# compiler, the tests run natively where the kernel runs i386 programs, else
# under qemu-user:
#   cmake -S . -B build-i386 -DCMAKE_TOOLCHAIN_FILE=cmake/i686-linux-gnu.cmake
# Needs the packages of `tools/install-deps i386`.
set(ARCHOURS_CROSS_TRIPLE i686-linux-gnu)
set(ARCHOURS_CROSS_PROCESSOR i686)
set(ARCHOURS_CROSS_MULTIARCH i386-linux-gnu)
set(ARCHOURS_CROSS_QEMU qemu-i386)
set(ARCHOURS_CROSS_NATIVE lib/ld-linux.so.2)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
