#include "platform/utf.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace platform {
namespace {

TEST(Utf, converts_both_ways) {
    struct Case {
        std::string utf8;
        std::u16string utf16;
    };
    const Case cases[] = {
        {"", u""},
        {"mods", u"mods"},
        {"\xC3\xA9", {0x00E9}},
        {"\xE2\x82\xAC", {0x20AC}},
        {"\xF0\x9F\x8E\xAE", {0xD83C, 0xDFAE}},  // a code point outside the basic plane
        {"\xF4\x8F\xBF\xBF", {0xDBFF, 0xDFFF}},  // U+10FFFF, the last one
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8_to_utf16(c.utf8), c.utf16) << c.utf8;
        EXPECT_EQ(utf16_to_utf8(c.utf16), c.utf8) << c.utf8;
    }
}

TEST(Utf, invalid_utf8_throws) {
    const std::string cases[] = {
        "\xC3",              // truncated
        "a\xE2\x82",         // truncated at the end
        "\x80",              // lone continuation byte
        "\xC3\x28",          // bad continuation byte
        "\xC0\xAF",          // overlong
        "\xED\xA0\x80",      // a surrogate code point
        "\xF4\x90\x80\x80",  // past U+10FFFF
        "\xFF",
    };
    for (const auto& text : cases) {
        EXPECT_THROW(utf8_to_utf16(text), conversion_error) << testing::PrintToString(text);
    }
}

TEST(Utf, unpaired_surrogates_throw) {
    EXPECT_THROW(utf16_to_utf8(std::u16string{0xD800}), conversion_error);
    EXPECT_THROW(utf16_to_utf8(std::u16string{0xDC00, u'a'}), conversion_error);
    EXPECT_THROW(utf16_to_utf8(std::u16string{0xD800, u'a'}), conversion_error);
}

TEST(LogText, keeps_printable_ascii_and_writes_every_other_byte_escaped) {
    EXPECT_EQ(log_text("plain \"text\" 1-2"), "plain \"text\" 1-2");
    EXPECT_EQ(log_text(std::string("\x89PNG\r\n\x1A\n\0\x7F", 10)), "\\x89PNG\\x0D\\x0A\\x1A\\x0A\\x00\\x7F");
    EXPECT_EQ(log_text("caf\xC3\xA9 C:\\mods"), "caf\\xC3\\xA9 C:\\mods");
}

constexpr bool wide_paths = sizeof(std::filesystem::path::value_type) == sizeof(char16_t);

// The system's own form of a name: UTF-16 on Windows, its UTF-8 bytes elsewhere.
template <typename Native = std::filesystem::path::string_type>
Native native_form(const std::string& utf8, const std::u16string& utf16) {
    if constexpr (sizeof(typename Native::value_type) == sizeof(char16_t)) {
        return Native(utf16.begin(), utf16.end());
    } else {
        return utf8;
    }
}

TEST(PathUtf8, names_the_same_file_as_the_system_and_comes_back_unchanged) {
    struct Case {
        std::string utf8;
        std::u16string utf16;
    };
    const Case cases[] = {
        {"mods/save.bin", u"mods/save.bin"},
        {"Spiele-Ñandú", u"Spiele-\u00D1and\u00FA"},
        {"試験/data", u"\u8A66\u9A13/data"},
        {"pad 🎮.json", u"pad \U0001F3AE.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        const std::filesystem::path path = utf8_to_path(c.utf8);
        EXPECT_EQ(path.native(), native_form(c.utf8, c.utf16));
        EXPECT_EQ(path_to_utf8(path), c.utf8);
    }
}

TEST(PathUtf8, on_windows_refuses_what_utf16_cannot_hold_and_on_posix_keeps_the_bytes) {
    if constexpr (wide_paths) {
        EXPECT_THROW(utf8_to_path("a\xFF"), conversion_error);
        EXPECT_THROW(utf8_to_path("\xC3"), conversion_error);
        EXPECT_THROW(path_to_utf8(std::filesystem::path{std::wstring{L'a', wchar_t(0xD800)}}), conversion_error);
    } else {
        // POSIX names are bytes: whatever they hold passes both ways.
        EXPECT_EQ(utf8_to_path("a\xFF"), std::filesystem::path{"a\xFF"});
        EXPECT_EQ(path_to_utf8(std::filesystem::path{"a\xFF\xC3"}), "a\xFF\xC3");
    }
}

// A name no strict conversion takes still reaches a message.
TEST(PathText, gives_a_name_of_either_system_whole_and_never_throws) {
    EXPECT_EQ(path_text(std::filesystem::path{u8"mods/caf\u00E9 \U0001F600"}), "mods/caf\xC3\xA9 \xF0\x9F\x98\x80");
    if constexpr (wide_paths) {
        // An unpaired surrogate, which Windows allows in a file name.
        const std::filesystem::path name{std::wstring{L'a', wchar_t(0xD800), L'b', wchar_t(0xDC00)}};
        const std::string replacement = "\xEF\xBF\xBD";
        EXPECT_EQ(path_text(name), "a" + replacement + "b" + replacement);
    } else {
        // Bytes that are not UTF-8, which POSIX allows.
        EXPECT_EQ(path_text(std::filesystem::path{"a\xFF\xC3"}), "a\xFF\xC3");
    }
}

}  // namespace
}  // namespace platform
