#include "platform/json_depth.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

std::string nested(std::size_t depth, std::string_view inside = "") {
    return std::string(depth, '[') + std::string{inside} + std::string(depth, ']');
}

TEST(JsonDepth, counts_the_arrays_and_objects_of_the_first_value_only) {
    struct Case {
        std::string text;
        bool too_deep;
    };
    const Case cases[] = {
        {"", false},
        {"12", false},
        {"\"[[[[\"", false},
        {nested(3), false},
        {nested(4), true},
        {"{\"a\": [{\"b\": []}]}", true},
        {"\xEF\xBB\xBF" + nested(4), true},
        // Brackets inside strings, escaped quotes and backslashes included, open nothing.
        {"[\"[[[\\\"[[[\", \"\\\\\", [\"]]]\"]]", false},
        {"[[\"\\\\\"[[]]]]", true},
        // What follows the first value is ignored, as the readers ignore it.
        {nested(3) + nested(9), false},
        // An unclosed document is counted by its brackets all the same.
        {std::string(4, '['), true},
        {std::string(3, '{'), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(json_nests_deeper_than(c.text, 3), c.too_deep) << c.text;
    }
}

TEST(JsonDepth, the_program_wide_limit_takes_sixty_four_levels_and_refuses_a_hundred_thousand) {
    EXPECT_FALSE(json_nests_deeper_than("{\"main_volume\": " + nested(63, "1") + "}"));
    EXPECT_TRUE(json_nests_deeper_than("{\"main_volume\": " + nested(64, "1") + "}"));
    EXPECT_TRUE(json_nests_deeper_than("{\"main_volume\": " + nested(100'000) + "}"));
}

}  // namespace
}  // namespace platform
