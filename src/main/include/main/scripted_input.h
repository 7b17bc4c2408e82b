#pragma once

// "VX_INPUT": a text file of tokens applied on top of port 0's input at every read, so that a
// test or a recording can hold buttons and set the stick without a controller.

#include <cstdint>
#include <string_view>

namespace vantor {

// Applies the whitespace-separated tokens of `text`: "x=<number>" and "y=<number>" set the stick,
// button names ("A", "START", "DU", "CR", ...) add their bits, "rx=", "ry=", "mx=" and "my="
// are accepted and ignored, anything else is ignored. Tokens longer than 31 characters are read
// in pieces of 31, as the file reader always did.
void apply_scripted_input(std::string_view text, std::uint16_t* buttons, float* x, float* y);

}  // namespace vantor
