/*
 * Checks how a line of text becomes controller state: button tokens add bits to those already set,
 * while x= and y= replace the stick values. Each test sends its text through apply, which works on
 * its own copy of a Pad and returns the result to compare.
 */
#include "main/scripted_input.h"

#include <gtest/gtest.h>

#include <string>

namespace vantor {
namespace {

struct Pad {
    std::uint16_t buttons = 0;
    float x = 0.25f;
    float y = 0.5f;
};

// The default stick values are nonzero and differ, so a token that wrongly cleared or swapped them
// would show.
Pad apply(std::string_view text, Pad pad = {}) {
    apply_scripted_input(text, &pad.buttons, &pad.x, &pad.y);
    return pad;
}

TEST(ScriptedInput, buttons_add_to_the_mapping_and_the_stick_is_replaced) {
    // A gives 0x8000 and START 0x1000, which join the 0x0001 already held; rx=3 comes last and
    // must not overwrite x.
    const Pad pad = apply("A START\nx=80  y=-80\trx=3", Pad{0x0001, 0.25f, 0.5f});
    EXPECT_EQ(pad.buttons, 0x9001);
    EXPECT_FLOAT_EQ(pad.x, 80.0f);
    EXPECT_FLOAT_EQ(pad.y, -80.0f);
}

TEST(ScriptedInput, each_button_token_sets_its_bit) {
    struct Case {
        const char* token;
        std::uint16_t bit;
    };
    for (const Case& c :
         {Case{"A", 0x8000}, Case{"B", 0x4000}, Case{"Z", 0x2000}, Case{"START", 0x1000}, Case{"DU", 0x0800},
          Case{"DD", 0x0400}, Case{"DL", 0x0200}, Case{"DR", 0x0100}, Case{"L", 0x0020}, Case{"R", 0x0010},
          Case{"CU", 0x0008}, Case{"CD", 0x0004}, Case{"CL", 0x0002}, Case{"CR", 0x0001}}) {
        EXPECT_EQ(apply(c.token).buttons, c.bit) << c.token;
    }
}

TEST(ScriptedInput, unknown_and_ignored_tokens_change_nothing) {
    for (const char* text : {"STARTX", "a", "rx=3", "ry=-1", "mx=2", "my=9", "x=", "y=abc", "", "   "}) {
        const Pad pad = apply(text);
        EXPECT_EQ(pad.buttons, 0) << text;
        EXPECT_FLOAT_EQ(pad.x, 0.25f) << text;
        EXPECT_FLOAT_EQ(pad.y, 0.5f) << text;
    }
}

TEST(ScriptedInput, a_token_longer_than_31_characters_is_read_in_pieces) {
    // The first 31 characters are no token; the rest, "START", is one.
    const std::string text = std::string(31, 'Q') + "START";
    EXPECT_EQ(apply(text).buttons, 0x1000);
}

}  // namespace
}  // namespace vantor
