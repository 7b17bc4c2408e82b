# Writes text files as C++ data: one `{"<file name>", std::string_view(...)}` initialiser per file, in
# the order given, for a table the including source declares. The bytes go as hex, so that no text
# can end a literal early.
#   cmake -DOUTPUT=<file> -DFILES=<files;...> -P embed_text.cmake
set(text "// Made by embed_text.cmake; do not edit.\n")
foreach(file ${FILES})
  get_filename_component(name "${file}" NAME)
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
  string(APPEND text "{\"${name}\", std::string_view(\"${escaped}\", ${size})},\n")
endforeach()
file(WRITE "${OUTPUT}" "${text}")
