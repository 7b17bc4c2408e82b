#include "vantor/json_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "testsupport/temp_dir.h"

namespace {

using nlohmann::json;

TEST(Utf8Replacement, keeps_well_formed_text_and_replaces_each_maximal_bad_part_once) {
    struct Case {
        std::string in;
        std::string out;
    };
    const std::string fffd = "\xEF\xBF\xBD";
    const Case cases[] = {
        {"plain ASCII", "plain ASCII"},
        {"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8F\x81", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8F\x81"},
        {"a\xFF" "b", "a" + fffd + "b"},                         // never a lead byte
        {"\xC0\xAF", fffd + fffd},                                 // overlong: two bad bytes
        {"\xED\xA0\x80", fffd + fffd + fffd},                      // a surrogate
        {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},           // past U+10FFFF
        {"\xE2\x82", fffd},                                        // cut short at the end
        {"\xE2\x82x", fffd + "x"},                                 // cut short by ASCII
        {"\xF0\x9F\x8F", fffd},
        {"\x80\x80", fffd + fffd},                                 // lone continuation bytes
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vantor::replace_invalid_utf8(c.in), c.out) << c.in;
    }
}

TEST(JsonText, parses_one_value_and_says_why_it_cannot) {
    json value;
    EXPECT_EQ(vantor::parse_json_text(R"({"a": 1} trailing text)", value), "");
    EXPECT_EQ(value, json({{"a", 1}}));
    EXPECT_EQ(vantor::parse_json_text("{\"name\": \"Pad \xFF\"}", value), "");
    EXPECT_EQ(value["name"], "Pad \xEF\xBF\xBD");

    EXPECT_EQ(vantor::parse_json_text("", value), "is empty");
    const std::string problem = vantor::parse_json_text("{\"a\": ", value);
    EXPECT_TRUE(problem.starts_with("is not valid JSON (parse error at line 1, column 7")) << problem;
    EXPECT_EQ(vantor::parse_json_text("// comment\n{}", value).substr(0, 17), "is not valid JSON");
}

TEST(JsonText, a_parse_error_quotes_the_files_own_bytes_escaped) {
    json value;
    const std::string problem = vantor::parse_json_text(std::string("\x89PNG\r\n\x1A\n\0\0", 10), value);
    EXPECT_TRUE(problem.starts_with("is not valid JSON (parse error at line 1, column 1: ")) << problem;
    EXPECT_NE(problem.find("last read: '\\x89'"), std::string::npos) << problem;
    EXPECT_TRUE(std::all_of(problem.begin(), problem.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) << problem;

    const std::string cut = vantor::parse_json_text("{\"name\": \"Pad \xFF\", ", value);
    EXPECT_NE(cut.find("last read: '\"Pad \\xFF'"), std::string::npos) << cut;
}

// The parser takes a NUL byte for the end of the text ("unexpected end of input"); a binary file
// is reported by the byte that makes it one.
TEST(JsonText, a_nul_byte_is_named_as_the_fault_where_it_ends_the_parse) {
    json value;
    EXPECT_EQ(vantor::parse_json_text(std::string(4, '\0'), value),
              "is not valid JSON (byte 1 is a NUL byte, which no JSON text holds)");
    EXPECT_EQ(vantor::parse_json_text(std::string("{\"a\": \0}", 8), value),
              "is not valid JSON (byte 7 is a NUL byte, which no JSON text holds)");
    // A value that ends before it is read whole; text after it is never looked at.
    EXPECT_EQ(vantor::parse_json_text(std::string("{}\0\0", 4), value), "");
    // A fault before the first NUL is the parser's own.
    const std::string elf = std::string{"\x7F"} + "ELF" + '\0';
    EXPECT_TRUE(vantor::parse_json_text(elf, value).starts_with("is not valid JSON (parse error"));
}

// A number literal beyond a double's range makes the parser refuse the whole text. A reader that
// asks gets it as an infinity of its sign, listed by its place as the text spells it; strings
// that spell such a number, and numbers too small for a double (0), stay as they are.
TEST(JsonText, numbers_beyond_a_doubles_range_are_infinities_where_the_reader_asks) {
    const std::string text = R"({"a": 1e400, "b": [1, -2.5E+999, {"c/d": 1e9999999999999999999}], )"
                             R"("s": "1e400 \" 1e400", "tiny": 1e-400, "e": 1.7976931348623157e308, "a~": -10e400})";
    json value;
    EXPECT_TRUE(vantor::parse_json_text(text, value).starts_with("is not valid JSON (number overflow parsing '1e400'"));

    vantor::OverflowedNumbers overflowed;
    ASSERT_EQ(vantor::parse_json_text(text, value, &overflowed), "");
    const double infinity = std::numeric_limits<double>::infinity();
    EXPECT_EQ(value, json({{"a", infinity},
                           {"b", {1, -infinity, {{"c/d", infinity}}}},
                           {"s", "1e400 \" 1e400"},
                           {"tiny", 0.0},
                           {"e", 1.7976931348623157e308},
                           {"a~", -infinity}}));
    EXPECT_EQ(overflowed, (vantor::OverflowedNumbers{{"/a", "1e400"},
                                                     {"/b/1", "-2.5E+999"},
                                                     {"/b/2/c~1d", "1e9999999999999999999"},
                                                     {"/a~0", "-10e400"}}));

    // A top-level one, and texts that only look like such numbers, which stay unusable.
    ASSERT_EQ(vantor::parse_json_text("-1e400", value, &overflowed), "");
    EXPECT_EQ(value, json(-infinity));
    EXPECT_EQ(overflowed, (vantor::OverflowedNumbers{{"", "-1e400"}}));
    for (const char* invalid : {"[1e400, 01]", "[1e4001e400]", "[1e400 2]", "{\"a\": 1e400"}) {
        EXPECT_TRUE(vantor::parse_json_text(invalid, value, &overflowed).starts_with("is not valid JSON (")) << invalid;
    }
}

// Far larger than any settings file: refused by its size, unread, and set aside by its name (its
// bytes are not copied); the backup is read instead.
TEST(JsonFile, a_file_larger_than_the_limit_is_refused_unread_and_set_aside) {
    testsupport::TempDir dir;
    const auto path = dir / "general.json";
    for (const std::uintmax_t size : {std::uintmax_t{vantor::max_json_file_size} + 1, std::uintmax_t{1} << 30}) {
        SCOPED_TRACE(size);
        dir.write_file("general.json", "{}");
        std::filesystem::resize_file(path, size);  // sparse where the file system allows
        dir.write_file("general.json.bak", R"({"from": "backup"})");
        std::filesystem::remove(dir / "general.json.broken1");

        json read;
        ::testing::internal::CaptureStderr();
        ASSERT_TRUE(vantor::read_json_file(path, "[test]", "using nothing", {}, read));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "[test] " + path.string() +
                      " is larger than the 16777216 bytes such a file may have; kept it as "
                      "general.json.broken1; read general.json.bak instead\n");
        EXPECT_EQ(read, json({{"from", "backup"}}));
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_EQ(std::filesystem::file_size(dir / "general.json.broken1"), size);
    }
    // At the limit it is read, and only its JSON decides.
    dir.write_file("general.json", std::string(vantor::max_json_file_size - 2, ' ') + "{}");
    json read;
    EXPECT_TRUE(vantor::read_json_file(path, "[test]", "using nothing", {}, read));
    EXPECT_EQ(read, json::object());
}

TEST(JsonFile, writes_texts_that_are_not_utf8_as_replacement_characters) {
    testsupport::TempDir dir;
    const auto path = dir / "controls.json";
    ASSERT_TRUE(vantor::write_json_file(path, json{{"serial", "\xFF"}}));
    EXPECT_EQ(testsupport::read_file(path), "{\n    \"serial\": \"\xEF\xBF\xBD\"\n}");

    json read;
    ASSERT_TRUE(vantor::read_json_file(path, "[test]", "using nothing", {}, read));
    EXPECT_EQ(read, json({{"serial", "\xEF\xBF\xBD"}}));
}

}  // namespace
