/*
 * Turns a line of whitespace-separated tokens into controller state. Each token either sets a
 * stick axis, adds a button bit or is dropped, and the caller's values stay as they were where no
 * token touches them.
 */
#include "main/scripted_input.h"

#include <array>
#include <cstdlib>
#include <string>
#include <utility>

namespace vantor {

namespace {

constexpr std::size_t max_token_length = 31;

constexpr std::array<std::pair<std::string_view, std::uint16_t>, 14> button_tokens{{
    {"A", 0x8000},
    {"B", 0x4000},
    {"Z", 0x2000},
    {"START", 0x1000},
    {"DU", 0x0800},
    {"DD", 0x0400},
    {"DL", 0x0200},
    {"DR", 0x0100},
    {"L", 0x0020},
    {"R", 0x0010},
    {"CU", 0x0008},
    {"CD", 0x0004},
    {"CL", 0x0002},
    {"CR", 0x0001},
}};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// "<prefix><number>": the number when the token starts with the prefix and a number follows it
// (trailing characters allowed, as a scanf pattern allows them).
bool parse_prefixed_number(const std::string& token, std::string_view prefix, float* value) {
    // A token shorter than the prefix compares unequal here, so the pointer below stays within the
    // string.
    if (token.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    const char* start = token.c_str() + prefix.size();
    char* end = nullptr;
    const float parsed = std::strtof(start, &end);
    // strtof leaves end at start when it finds no number: "x=" fails, while "x=0.5abc" gives 0.5.
    if (end == start) {
        return false;
    }
    if (value != nullptr) {
        *value = parsed;
    }
    return true;
}

void apply_token(const std::string& token, std::uint16_t* buttons, float* x, float* y) {
    for (std::string_view ignored : {"rx=", "ry=", "mx=", "my="}) {
        if (parse_prefixed_number(token, ignored, nullptr)) {
            return;
        }
    }
    // A later token replaces an earlier one: "x=1 x=0.5" leaves 0.5.
    if (parse_prefixed_number(token, "x=", x) || parse_prefixed_number(token, "y=", y)) {
        return;
    }
    // Names must match whole and in upper case. Bits add up, so "A START" on zero gives 0x9000.
    for (const auto& [name, bit] : button_tokens) {
        if (token == name) {
            *buttons = static_cast<std::uint16_t>(*buttons | bit);
            return;
        }
    }
}

}  // namespace

void apply_scripted_input(std::string_view text, std::uint16_t* buttons, float* x, float* y) {
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && is_space(text[at])) {
            ++at;
        }
        std::string token;
        // A longer word is cut, not skipped: 33 characters become a token of 31 and one of 2.
        while (at < text.size() && !is_space(text[at]) && token.size() < max_token_length) {
            token.push_back(text[at++]);
        }
        if (!token.empty()) {
            apply_token(token, buttons, x, y);
        }
    }
}

}  // namespace vantor
