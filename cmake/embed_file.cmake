# Builds a C++ source that holds a file's bytes, for resources on platforms without a
# resource section. Used at build time:
#   cmake -DINPUT=file -DOUTPUT=file.cpp -DSYMBOL=name [-DRESOURCE=NAME] -P embed_file.cmake
# The source defines `const unsigned char SYMBOL[]` and `const std::size_t SYMBOL_size`
# (a zero byte is appended, not counted, so text can be read as a C string); with
# RESOURCE it also registers the bytes under that name with vcl (EmbeddedResource).
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hexLength)
math(EXPR size "${hexLength} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n    " bytes "${bytes}")
set(registration "")
if(RESOURCE)
  set(registration "\n#include <vcl.h>\nnamespace {\nconst vcl::EmbeddedResource registered(\"${RESOURCE}\", ${SYMBOL}, ${SYMBOL}_size);\n}\n")
endif()
file(WRITE "${OUTPUT}.tmp" "// Generated from ${INPUT}; do not edit.\n#include <cstddef>\n\nextern const unsigned char ${SYMBOL}[];\nextern const std::size_t ${SYMBOL}_size;\nconst unsigned char ${SYMBOL}[] = {\n    ${bytes}0x00};\nconst std::size_t ${SYMBOL}_size = ${size};\n${registration}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
