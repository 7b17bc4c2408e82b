#pragma once

// The program's version, and the parser shared by the start-up check and the mods' manifests.

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace vantor {

struct Version {
    std::int32_t major = 0;  // each number 0..65535
    std::int32_t minor = 0;
    std::int32_t patch = 0;
    std::string label;  // keeps its leading '-' or '+'; empty when none

    // "major.minor.patch" with an optional label starting with '-' or '+', e.g. "1.2.3-beta".
    // False (and `out` untouched) for anything else, or a number above 65535.
    static bool from_string(std::string_view text, Version& out);

    // "major.minor.patch" followed by the label.
    std::string to_string() const;

    friend bool operator==(const Version&, const Version&) = default;
};

// Orders by major, then minor, then patch, as numbers (1.10.0 is above 1.2.0); labels do not count.
inline std::strong_ordering compare_numbers(const Version& a, const Version& b) {
    if (const auto order = a.major <=> b.major; order != 0) {
        return order;
    }
    if (const auto order = a.minor <=> b.minor; order != 0) {
        return order;
    }
    return a.patch <=> b.patch;
}

}  // namespace vantor
