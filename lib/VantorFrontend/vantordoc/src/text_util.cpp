/*
 * Scans text in place: one function cuts a list into parts at a separator, the other reads a
 * decimal number at the start of a string and reports how many characters it took. The parts are
 * views into the caller's text, so that text must outlive them.
 */
#include "text_util.h"

#include <charconv>

namespace vantordoc::text {

std::vector<std::string_view> split_outside_brackets(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    int depth = 0;
    char quote = 0;
    std::size_t start = 0;
    auto flush = [&](std::size_t end) {
        std::string_view part = trim(text.substr(start, end - start));
        if (!part.empty()) parts.push_back(part);
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            // A backslash takes the next character with it, so an escaped quote does not end the
            // quoted stretch.
            if (c == '\\' && i + 1 < text.size()) {
                ++i;
            } else if (c == quote) {
                quote = 0;
            }
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            // A stray ')' leaves the depth at zero, so later separators still split.
            if (depth > 0) --depth;
        } else if (depth == 0 && (separator == ' ' ? is_space(c) : c == separator)) {
            flush(i);
            start = i + 1;
        }
    }
    flush(text.size());
    return parts;
}

bool read_number(std::string_view text, float& value, std::size_t& used) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t digits_start = i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    std::size_t digits = i - digits_start;
    if (i < text.size() && text[i] == '.') {
        const std::size_t fraction_start = ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
        if (i == fraction_start) {
            --i;  // "1." is the number 1 followed by a dot
        } else {
            digits += i - fraction_start;
        }
    }
    if (digits == 0) {
        used = 0;
        return false;
    }
    // from_chars does not take a leading '+'.
    const std::size_t skip = text[0] == '+' ? 1 : 0;
    // The range ends at i, so no exponent is read: "1e5" gives 1 with one character used.
    const auto result = std::from_chars(text.data() + skip, text.data() + i, value);
    if (result.ec != std::errc{}) {
        used = 0;
        return false;
    }
    // The sign counts towards the length: "+2.5px" gives 2.5 and 4.
    used = i;
    return true;
}

}  // namespace vantordoc::text
