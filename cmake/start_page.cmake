# The values that are linked into the executable rather than compiled into the
# core: the panel address, the update service and the embedded start page. They
# sit in a library of their own, each group in an object of its own, so an
# executable that defines a group's symbols in its own sources (the end-to-end
# build, tests/e2e/shell.cmake) uses those instead.
#
# The start page is boot/index.html with the panel address filled in,
# brotli-compressed at build time by tools/brotli_pack.cpp and embedded as
# `zarnu_start_page_br` (see cmake/embed.cmake).

add_executable(zarnu_brotli_pack ${PROJECT_SOURCE_DIR}/tools/brotli_pack.cpp)
target_link_libraries(zarnu_brotli_pack PRIVATE PkgConfig::BROTLI)

configure_file(${PROJECT_SOURCE_DIR}/src/build_panel.cpp.in ${CMAKE_CURRENT_BINARY_DIR}/generated/build_panel.cpp @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/src/build_update.cpp.in ${CMAKE_CURRENT_BINARY_DIR}/generated/build_update.cpp @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/boot/index.html ${CMAKE_CURRENT_BINARY_DIR}/boot/index.html @ONLY)
add_custom_command(
  OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/boot/index.html.br
  COMMAND zarnu_brotli_pack ${CMAKE_CURRENT_BINARY_DIR}/boot/index.html ${CMAKE_CURRENT_BINARY_DIR}/boot/index.html.br
  DEPENDS zarnu_brotli_pack ${CMAKE_CURRENT_BINARY_DIR}/boot/index.html
  COMMENT "Compressing the start page"
  VERBATIM)

add_library(zarnu_build_values STATIC ${CMAKE_CURRENT_BINARY_DIR}/generated/build_panel.cpp
  ${CMAKE_CURRENT_BINARY_DIR}/generated/build_update.cpp)
target_include_directories(zarnu_build_values PUBLIC ${CMAKE_CURRENT_BINARY_DIR}/generated)
zarnu_embed_file(zarnu_build_values zarnu_start_page_br ${CMAKE_CURRENT_BINARY_DIR}/boot/index.html.br)
