# Compiles a file's bytes into a target.
#
#   include(${PROJECT_SOURCE_DIR}/cmake/embed.cmake)
#   zarnu_embed_file(<target> <symbol> <file>)
#
# At build time (and again whenever <file> changes) this writes
# <binary dir>/embedded/<symbol>.cpp and adds it to <target>. The source defines
#
#   extern const unsigned char <symbol>[];   // the bytes, then one extra 0 byte
#   extern const std::size_t <symbol>_size;  // the file's length, without that 0
#
# in the global namespace; code that reads the bytes declares those two names
# itself (`extern const unsigned char <symbol>[];` ...). A relative <file> is
# taken from the calling folder. The trailing 0 lets text files be read as C
# strings and keeps the array non-empty for an empty file.
#
# The same file, run with `cmake -P` and the ZARNU_EMBED_* variables, is the
# generator that the build step calls.

if(CMAKE_SCRIPT_MODE_FILE AND DEFINED ZARNU_EMBED_INPUT)
  file(READ "${ZARNU_EMBED_INPUT}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  # Sixteen bytes a line keeps the generated source readable in an editor.
  string(REGEX REPLACE "([0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f])"
         "\\1\n" hex "${hex}")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  file(WRITE "${ZARNU_EMBED_OUTPUT}.tmp"
       "// Generated from ${ZARNU_EMBED_INPUT} by cmake/embed.cmake; do not edit.\n"
       "#include <cstddef>\n"
       "extern const unsigned char ${ZARNU_EMBED_SYMBOL}[];\n"
       "extern const std::size_t ${ZARNU_EMBED_SYMBOL}_size;\n"
       "const unsigned char ${ZARNU_EMBED_SYMBOL}[] = {\n${bytes}0x00};\n"
       "const std::size_t ${ZARNU_EMBED_SYMBOL}_size = ${size};\n")
  file(RENAME "${ZARNU_EMBED_OUTPUT}.tmp" "${ZARNU_EMBED_OUTPUT}")
  return()
endif()

set(ZARNU_EMBED_GENERATOR "${CMAKE_CURRENT_LIST_FILE}")

function(zarnu_embed_file target symbol file)
  get_filename_component(input "${file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  set(output "${CMAKE_CURRENT_BINARY_DIR}/embedded/${symbol}.cpp")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" -DZARNU_EMBED_INPUT=${input} -DZARNU_EMBED_OUTPUT=${output}
            -DZARNU_EMBED_SYMBOL=${symbol} -P "${ZARNU_EMBED_GENERATOR}"
    DEPENDS "${input}" "${ZARNU_EMBED_GENERATOR}"
    COMMENT "Embedding ${file} as ${symbol}"
    VERBATIM)
  target_sources(${target} PRIVATE "${output}")
endfunction()
