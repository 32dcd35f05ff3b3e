# Run by CPack on its staging folder before the package is made: the program
# stripped as Debian strips it, and the files Debian wants beside the
# installed ones. gzip -9n: best compression, and no name or time stamp
# inside, so that the same page gives the same bytes.
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc "${root}/share/doc/archours")
find_program(GZIP gzip REQUIRED)

function(compress file)
  execute_process(COMMAND ${GZIP} -9nf "${file}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip -9n ${file} failed")
  endif()
endfunction()

execute_process(COMMAND "${CPACK_ARCHOURS_STRIP}" --remove-section=.comment --remove-section=.note
  "${root}/bin/archours" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${CPACK_ARCHOURS_STRIP} --remove-section=.comment ${root}/bin/archours failed")
endif()
compress("${root}/share/man/man1/archours.1")
file(COPY_FILE "${CPACK_ARCHOURS_PACKAGING_DIR}/changelog" "${doc}/changelog")
compress("${doc}/changelog")
file(COPY_FILE "${CPACK_ARCHOURS_PACKAGING_DIR}/copyright" "${doc}/copyright")
file(CHMOD "${root}/share/man/man1/archours.1.gz" "${doc}/changelog.gz" "${doc}/copyright"
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
