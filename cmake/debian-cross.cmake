# The one pattern of the cross-builds for Linux with Debian's cross
# compilers; each target's toolchain file (cmake/TRIPLE.cmake) sets
#   ARCHOURS_CROSS_TRIPLE      the compiler's triplet (aarch64-linux-gnu)
#   ARCHOURS_CROSS_PROCESSOR   CMAKE_SYSTEM_PROCESSOR
#   ARCHOURS_CROSS_MULTIARCH   Debian's multiarch folder name (i686 has i386-linux-gnu)
#   ARCHOURS_CROSS_QEMU        the qemu-user program that runs its programs
#   ARCHOURS_CROSS_NATIVE      a program of the target's C library that runs
#                              when this machine runs the target natively
#                              (i386 on x86-64); unset where it never does
#   ARCHOURS_CROSS_UNPACKED    where tools/install-deps unpacked the target's
#                              libraries that cannot be installed beside the
#                              host's (a root holding usr/lib/MULTIARCH)
# and includes this file. Needs the packages of `tools/install-deps ARCH`.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${ARCHOURS_CROSS_PROCESSOR})

set(CMAKE_C_COMPILER ${ARCHOURS_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${ARCHOURS_CROSS_TRIPLE}-g++)

# The C library of the cross packages lives in /usr/TRIPLE; the :ARCH
# development packages (GoogleTest, MPFR, libvterm) in the multiarch folders
# under /usr. Look for the target's libraries and headers there only, and
# for programs on the build machine.
set(ARCHOURS_CROSS_ROOT /usr/${ARCHOURS_CROSS_TRIPLE})
set(CMAKE_LIBRARY_ARCHITECTURE ${ARCHOURS_CROSS_MULTIARCH})
set(CMAKE_FIND_ROOT_PATH ${ARCHOURS_CROSS_ROOT} ${ARCHOURS_CROSS_UNPACKED} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(ARCHOURS_CROSS_UNPACKED)
  # Where the compiler looks for installed :ARCH headers, after its own
  # folders (gmp.h, for one, is in the multiarch one).
  set(CMAKE_CXX_FLAGS_INIT "-idirafter ${ARCHOURS_CROSS_UNPACKED}/usr/include/${ARCHOURS_CROSS_MULTIARCH} -idirafter ${ARCHOURS_CROSS_UNPACKED}/usr/include")
endif()

# How the target's programs run here: natively where the kernel runs them
# (the target's own dynamic loader, started as a program, tells; a binfmt
# entry for the target would mean an emulator behind it, so none may be
# registered), else under qemu-user. ARCHOURS_CROSS_RUN=qemu forces qemu.
set(ARCHOURS_CROSS_RUN "" CACHE STRING "How the target's programs run here: native or qemu (empty: native where possible)")
set(run_natively FALSE)
if(ARCHOURS_CROSS_NATIVE AND NOT ARCHOURS_CROSS_RUN STREQUAL "qemu")
  set(binfmt_entries "")
  foreach(entry qemu-i386 qemu-i486)
    if(EXISTS /proc/sys/fs/binfmt_misc/${entry})
      list(APPEND binfmt_entries ${entry})
    endif()
  endforeach()
  execute_process(COMMAND ${ARCHOURS_CROSS_ROOT}/${ARCHOURS_CROSS_NATIVE} --version
    RESULT_VARIABLE native_result OUTPUT_QUIET ERROR_QUIET)
  if(native_result EQUAL 0 AND NOT binfmt_entries)
    set(run_natively TRUE)
  endif()
endif()
if(ARCHOURS_CROSS_RUN STREQUAL "native" AND NOT run_natively)
  message(FATAL_ERROR "ARCHOURS_CROSS_RUN=native, but this machine does not run ${ARCHOURS_CROSS_TRIPLE} programs")
endif()

if(run_natively)
  # Nothing between: the tests and run-on-target start the programs as
  # they are, with the loader and C library of the :ARCH packages.
  unset(CMAKE_CROSSCOMPILING_EMULATOR)
else()
  # Test programs, test discovery and the program under test all run
  # through this. -L makes qemu take the dynamic loader from the cross
  # root; the C library must then come from there too, ahead of the
  # multiarch one that the :ARCH packages bring (another build of it): with
  # the two mixed, fork() hangs in the child.
  # The unpacked libraries are nowhere the loader looks: after the C library.
  set(library_path ${ARCHOURS_CROSS_ROOT}/lib)
  if(ARCHOURS_CROSS_UNPACKED)
    string(APPEND library_path ":${ARCHOURS_CROSS_UNPACKED}/usr/lib/${ARCHOURS_CROSS_MULTIARCH}")
  endif()
  find_program(ARCHOURS_QEMU ${ARCHOURS_CROSS_QEMU} REQUIRED)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ARCHOURS_QEMU} -L ${ARCHOURS_CROSS_ROOT} -E LD_LIBRARY_PATH=${library_path})
endif()
