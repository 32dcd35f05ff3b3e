# The pages a user of an installed program or a download reads: the README,
# and the pages it links that are a user's (the forms for scripts, the
# terminals, the screen's picture) in docs/ beside it, so that its links
# resolve there. A link to a page of the builders', which no download holds,
# becomes the page's name in the sources.
set(ARCHOURS_USER_PAGES docs/scripts.md docs/terminals.md docs/typical-run.svg)
set(builders_pages architecture building platforms releasing speed testing web windows)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/README.md)
file(READ ${PROJECT_SOURCE_DIR}/README.md readme)
foreach(page ${builders_pages})
  string(REPLACE "[docs/${page}.md](docs/${page}.md)" "`docs/${page}.md` in the sources" readme "${readme}")
endforeach()
file(WRITE ${PROJECT_BINARY_DIR}/user-docs/README.md "${readme}")
install(FILES ${PROJECT_BINARY_DIR}/user-docs/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${ARCHOURS_USER_PAGES} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
