# Run by CPack on its staging folder, before the package is made.
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
message(STATUS "staging in ${root}")
