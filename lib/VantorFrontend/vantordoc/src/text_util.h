#pragma once

// Small text helpers shared by the style sheet, value and markup parsers.

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace vantordoc::text {

inline bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

inline std::string_view trim(std::string_view text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

inline char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string to_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = lower(c);
    return out;
}

inline bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Splits at `separator` (or at whitespace when it is ' ') outside parentheses and quotes;
// parts are trimmed and empty parts dropped.
std::vector<std::string_view> split_outside_brackets(std::string_view text, char separator);

// A decimal number ([+-]digits[.digits]) at the start of `text`; its length in `used`, or 0.
bool read_number(std::string_view text, float& value, std::size_t& used);

}  // namespace vantordoc::text
