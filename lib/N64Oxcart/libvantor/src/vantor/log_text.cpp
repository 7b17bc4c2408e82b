/*
 * Copies printable ASCII unchanged and spells each other byte as \x and two uppercase hex digits,
 * so a newline becomes \x0A.
 */
#include "vantor/log_text.h"

namespace vantor {

std::string log_text(std::string_view bytes) {
    constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            out += c;
        } else {
            out += "\\x";
            out += digits[byte >> 4];
            out += digits[byte & 0xF];
        }
    }
    return out;
}

}  // namespace vantor
