/*
 * Checks version text in both directions: a table of texts runs through one parameterised test of
 * parsing, covering accepted and refused forms, and a separate test formats a version back to
 * text.
 */
#include "vantor/version.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

struct VersionCase {
    const char* text;
    std::optional<vantor::Version> expected;  // nullopt: the text must not parse
};

class VersionParsing : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionParsing, gives_the_numbers_and_label_or_refuses_the_text) {
    const VersionCase& c = GetParam();
    // No row expects this value, so a refused text that still overwrote part of the output shows
    // up: "1.2.99999999999" leaving 1 and 2 behind would no longer equal 7, 7, 7.
    const vantor::Version untouched{7, 7, 7, "-old"};
    vantor::Version out = untouched;
    const bool parsed = vantor::Version::from_string(c.text, out);
    ASSERT_EQ(parsed, c.expected.has_value()) << c.text;
    // For a refused text the expected value falls back to the sentinel, so failure must leave the
    // output as it was.
    EXPECT_EQ(out, c.expected.value_or(untouched)) << c.text;
}

// The rows pin the range of a number, with 65535 accepted and 65536 refused, and a label keeps its
// leading "-" or "+".
INSTANTIATE_TEST_SUITE_P(Table, VersionParsing,
                         ::testing::Values(VersionCase{"0.1.0", vantor::Version{0, 1, 0, ""}},
                                           VersionCase{"1.2.3-beta", vantor::Version{1, 2, 3, "-beta"}},
                                           VersionCase{"1.2.3+x", vantor::Version{1, 2, 3, "+x"}},
                                           VersionCase{"65535.0.0", vantor::Version{65535, 0, 0, ""}},
                                           VersionCase{"0.0.65535", vantor::Version{0, 0, 65535, ""}},
                                           VersionCase{"1.2.3x", std::nullopt}, VersionCase{"1.2.", std::nullopt},
                                           VersionCase{"1..3", std::nullopt}, VersionCase{".1.2", std::nullopt},
                                           VersionCase{"1.2", std::nullopt}, VersionCase{"65536.0.0", std::nullopt},
                                           VersionCase{"1.65536.0", std::nullopt},
                                           VersionCase{"1.2.99999999999", std::nullopt},
                                           VersionCase{"1.2.-beta", std::nullopt}, VersionCase{"", std::nullopt}));

// The label carries its own separator, so formatting adds none before it.
TEST(VersionText, puts_the_label_after_the_numbers) {
    EXPECT_EQ((vantor::Version{1, 20, 3, "-beta"}).to_string(), "1.20.3-beta");
}

}  // namespace
