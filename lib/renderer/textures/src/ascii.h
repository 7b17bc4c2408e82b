#pragma once

#include <string>
#include <string_view>

namespace Zorv {

// Lower case for ASCII letters only: pack names are compared as bytes, never by locale.
inline std::string toLowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

}  // namespace Zorv
