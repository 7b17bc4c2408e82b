/*
 * Converts text between UTF-8, UTF-16 and the native form of file paths, and turns raw bytes into
 * printable ASCII for logs. Both Unicode directions work one code point at a time, and malformed
 * input throws conversion_error, except in path_text, which puts U+FFFD for an unpaired surrogate.
 * The path functions choose by the size of the path's character type at compile time: two-byte
 * paths are converted, others are passed through as bytes without a check.
 */
#include "platform/utf.h"

#include <cstdint>

namespace platform {

namespace {

bool is_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

constexpr char32_t replacement_character = 0xFFFD;

// Does no checking: callers pass a code that is no surrogate and at most 0x10FFFF. For example,
// 0x20AC takes the three-byte branch and gives E2 82 AC.
void append_utf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// Strict, or with each unpaired surrogate as U+FFFD.
std::string utf16_to_utf8(std::u16string_view text, bool lossy) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t code = text[i];
        const bool high = code >= 0xD800 && code <= 0xDBFF;
        // The bounds test comes before the read of the next unit, so a high surrogate that ends
        // the text counts as unpaired.
        const bool paired = high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
        if (paired) {
            // Each half carries ten bits above 0x10000: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
            // 0x1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (is_surrogate(code)) {
            if (!lossy) {
                throw conversion_error(std::string{"unpaired UTF-16 "} + (high ? "high" : "low") +
                                       " surrogate at index " + std::to_string(i));
            }
            code = replacement_character;
        }
        append_utf8(out, code);
    }
    return out;
}

// A path's own form, UTF-16 on Windows and bytes elsewhere, as UTF-8: strict, or with each unpaired
// surrogate as U+FFFD.
template <typename Native>
std::string native_text(const Native& native, bool lossy) {
    if constexpr (sizeof(typename Native::value_type) == sizeof(char16_t)) {
        return utf16_to_utf8(std::u16string_view{reinterpret_cast<const char16_t*>(native.data()), native.size()},
                             lossy);
    } else {
        return native;
    }
}

// UTF-8 in a path's own form (strict on Windows).
template <typename Native>
Native native_form(std::string_view text) {
    if constexpr (sizeof(typename Native::value_type) == sizeof(char16_t)) {
        const std::u16string wide = utf8_to_utf16(text);
        return Native(wide.begin(), wide.end());
    } else {
        return Native(text);
    }
}

}  // namespace

std::u16string utf8_to_utf16(std::string_view text) {
    std::u16string out;
    // Enough for the whole result: one to three bytes become one unit, and four bytes become two.
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t extra;
        char32_t code;
        char32_t minimum;
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            // minimum is the smallest code that needs this length; a smaller one was encoded with
            // more bytes than necessary and is refused below.
            extra = 1, code = lead & 0x1F, minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, code = lead & 0x0F, minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, code = lead & 0x07, minimum = 0x10000;
        } else {
            throw conversion_error("invalid UTF-8 lead byte at offset " + std::to_string(i));
        }
        // Checked before the continuation bytes are read. E2 82 at the end leaves two bytes where
        // extra is 2, so it throws.
        if (text.size() - i <= extra) {
            throw conversion_error("truncated UTF-8 sequence at offset " + std::to_string(i));
        }
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                throw conversion_error("invalid UTF-8 continuation byte at offset " + std::to_string(i + k));
            }
            code = (code << 6) | (next & 0x3F);
        }
        // C0 80 passes the byte tests but decodes to 0, below its minimum of 0x80. ED A0 80
        // decodes to the surrogate 0xD800. Both throw.
        if (code < minimum || code > 0x10FFFF || is_surrogate(code)) {
            throw conversion_error("invalid UTF-8 code point at offset " + std::to_string(i));
        }
        if (code >= 0x10000) {
            code -= 0x10000;
            // The reverse of the joining above: 0x1F600 less 0x10000 is 0xF600, which splits into
            // D83D and DE00.
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
        i += extra + 1;
    }
    return out;
}

std::string utf16_to_utf8(std::u16string_view text) { return utf16_to_utf8(text, false); }

// Bytes outside printable ASCII become a hex escape, so a line feed comes out as \x0A and cannot
// break a log line.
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

std::filesystem::path utf8_to_path(std::string_view text) {
    return std::filesystem::path{native_form<std::filesystem::path::string_type>(text)};
}

// Throws on an unpaired surrogate in a UTF-16 path; path_text accepts the same path but its result
// may not lead back to the file.
std::string path_to_utf8(const std::filesystem::path& path) { return native_text(path.native(), false); }

std::string path_text(const std::filesystem::path& path) { return native_text(path.native(), true); }

}  // namespace platform
