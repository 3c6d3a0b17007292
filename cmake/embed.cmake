# quellor_embed(<target> <file> <symbol> [RESOURCE <name>]): compiles the bytes of
# <file> into <target> (see embed_file.cmake).
function(quellor_embed target input symbol)
  cmake_parse_arguments(ARG "" "RESOURCE" "" ${ARGN})
  get_filename_component(input "${input}" ABSOLUTE)
  set(output "${CMAKE_CURRENT_BINARY_DIR}/embedded_${symbol}.cpp")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DSYMBOL=${symbol}
            -DRESOURCE=${ARG_RESOURCE} -P ${PROJECT_SOURCE_DIR}/cmake/embed_file.cmake
    DEPENDS "${input}" "${PROJECT_SOURCE_DIR}/cmake/embed_file.cmake"
    COMMENT "Embedding ${input}"
    VERBATIM)
  target_sources(${target} PRIVATE "${output}")
endfunction()
