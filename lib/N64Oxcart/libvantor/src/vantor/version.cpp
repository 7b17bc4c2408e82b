/*
 * Turns version text of the form major.minor.patch plus an optional label into a Version and back.
 * Parsing splits at the first two dots and has parse_number check the three parts; to_string joins
 * them again, the label with its leading sign.
 */
#include "vantor/version.h"

#include <optional>

namespace vantor {

namespace {

constexpr std::uint32_t max_version_number = 65535;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A non-empty run of digits no larger than 65535.
std::optional<std::int32_t> parse_number(std::string_view digits) {
    if (digits.empty()) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (const char c : digits) {
        if (!is_digit(c)) {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        // Checked after each digit, so the next step is at most 65535 * 10 + 9 and cannot
        // overflow, however long the run.
        if (value > max_version_number) {
            return std::nullopt;
        }
    }
    return static_cast<std::int32_t>(value);
}

}  // namespace

bool Version::from_string(std::string_view text, Version& out) {
    const std::size_t first_dot = text.find('.');
    if (first_dot == std::string_view::npos) {
        return false;
    }
    const std::size_t second_dot = text.find('.', first_dot + 1);
    if (second_dot == std::string_view::npos) {
        return false;
    }

    const auto major = parse_number(text.substr(0, first_dot));
    const auto minor = parse_number(text.substr(first_dot + 1, second_dot - first_dot - 1));
    const std::string_view rest = text.substr(second_dot + 1);
    std::size_t patch_length = 0;
    while (patch_length < rest.size() && is_digit(rest[patch_length])) {
        ++patch_length;
    }
    // "1.2.3-dev" gives 3 here and the label "-dev"; "1.2." leaves an empty run and fails.
    const auto patch = parse_number(rest.substr(0, patch_length));
    if (!major || !minor || !patch) {
        return false;
    }

    const std::string_view label = rest.substr(patch_length);
    if (!label.empty() && label.front() != '-' && label.front() != '+') {
        return false;
    }
    // Assigned only now, so a failed parse leaves out untouched.
    out = Version{*major, *minor, *patch, std::string{label}};
    return true;
}

std::string Version::to_string() const {
    return std::to_string(major) + '.' + std::to_string(minor) + '.' + std::to_string(patch) + label;
}

}  // namespace vantor
