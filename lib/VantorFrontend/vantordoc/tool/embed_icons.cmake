# Draws the UI's SVG icons with rsvg-convert and writes them, with their SVG text, as C++ data for a
# build that has no SVG library (Windows): one EmbeddedIcon per file, drawn 256 pixels on its longer
# side, with its own size read from a drawing at that size.
#   cmake -DRSVG_CONVERT=<program> -DASSET_DIR=<folder> -DICONS=<files;...> -DWORK=<folder> -DOUTPUT=<file> -P embed_icons.cmake
file(MAKE_DIRECTORY "${WORK}")

# The bytes of a file as a C++ initialiser list of hex bytes.
function(hex_bytes file out)
  file(READ "${file}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  set(${out} "${bytes}" PARENT_SCOPE)
endfunction()

# A PNG's width or height: big-endian words at offsets 16 and 20 of its header.
function(png_word file offset out)
  file(READ "${file}" hex HEX OFFSET ${offset} LIMIT 4)
  math(EXPR value "0x${hex}")
  set(${out} ${value} PARENT_SCOPE)
endfunction()

set(text "// Made by embed_icons.cmake from the assets' icons; do not edit.\n")
foreach(icon ${ICONS})
  string(MAKE_C_IDENTIFIER "${icon}" name)
  set(natural "${WORK}/${name}.natural.png")
  set(large "${WORK}/${name}.png")
  execute_process(COMMAND "${RSVG_CONVERT}" -o "${natural}" "${ASSET_DIR}/${icon}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "rsvg-convert could not draw ${icon}")
  endif()
  png_word("${natural}" 16 width)
  png_word("${natural}" 20 height)
  if(width GREATER_EQUAL height)
    set(size -w 256)
  else()
    set(size -h 256)
  endif()
  execute_process(COMMAND "${RSVG_CONVERT}" ${size} --keep-aspect-ratio -o "${large}" "${ASSET_DIR}/${icon}"
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "rsvg-convert could not draw ${icon}")
  endif()
  hex_bytes("${ASSET_DIR}/${icon}" svg)
  hex_bytes("${large}" png)
  string(APPEND text "constexpr std::uint8_t ${name}_svg[] = {${svg}};\n")
  string(APPEND text "constexpr std::uint8_t ${name}_png[] = {${png}};\n")
  list(APPEND entries "    {\"${icon}\", ${name}_svg, ${name}_png, ${width}, ${height}},\n")
endforeach()
string(APPEND text "constexpr EmbeddedIcon embedded_icons[] = {\n")
foreach(entry ${entries})
  string(APPEND text "${entry}")
endforeach()
string(APPEND text "};\n")
file(WRITE "${OUTPUT}.tmp" "${text}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
