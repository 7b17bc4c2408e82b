#pragma once

// Texts that come from outside files (their bytes, or values and keys read from them), made fit
// for a line of the log: the log stays plain text whatever a file holds.

#include <string>
#include <string_view>

namespace vantor {

// Printable ASCII as it is, every other byte (control characters, bytes of UTF-8 sequences and
// of anything that is not text) as \xNN.
std::string log_text(std::string_view bytes);

}  // namespace vantor
