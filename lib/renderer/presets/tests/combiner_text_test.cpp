/*
 * Checks the text that shows a colour or alpha combiner mode as a formula, (a - b) * c + d. Two
 * packed words and a cycle flag go in, and each operand comes out as an input name followed by its
 * raw selector number in brackets. The table mainly sets one field at a time, so a wrong shift or
 * name shows up in a single operand. The last test looks names up by input number, which is not
 * the selector number.
 */
#include "zorv/combiner_text.h"

#include <gtest/gtest.h>

namespace Zorv {
namespace {

// Places one selector value into its field; the other fields stay 0.
CombinerWords withField(bool inW0, uint32_t shift, uint32_t value) {
    // The value is not masked, so it must fit its field: 31 << 15 fills bits 15 to 19 and ends
    // just below the field at bit 20.
    return inW0 ? CombinerWords{value << shift, 0} : CombinerWords{0, value << shift};
}

TEST(CombinerText, ACycleZeroFormulaNamesEveryOperandWithItsSelector) {
    // w0 holds 1 at bit 20 and 4 at bit 15 (0x00100000 + 0x00020000); w1 holds 15 at bit 28 and 7
    // at bit 15 (0xF0000000 + 0x00038000).
    const CombinerWords words = {0x00120000, 0xF0038000};
    EXPECT_EQ(colorCombinerText(words, false), "(C_TEXEL0(1) - C_ZERO(15)) * C_SHADE(4) + C_ZERO(7)");

    // The command byte is not part of the mode.
    EXPECT_EQ(colorCombinerText({words.w0 | 0xFC000000, words.w1}, false), colorCombinerText(words, false));
    EXPECT_EQ(alphaCombinerText({words.w0 | 0xFC000000, words.w1}, true), alphaCombinerText(words, true));
}

TEST(CombinerText, SelectorsNameTheirOperandsInput) {
    struct Case {
        bool alpha;
        bool cycle;
        CombinerWords words;
        const char* text;
    };
    // One number names different inputs by position: for colour, 6 is C_ONE as the first or last
    // operand, C_KEY_CENTER as the second and C_KEY_SCALE as the third. Alpha's third operand has
    // no A_COMBINED at 0, so an all-zero alpha mode already shows A_LOD_FRACTION.
    const Case cases[] = {
        {false, false, withField(true, 15, 31), "(C_COMBINED(0) - C_COMBINED(0)) * C_ZERO(31) + C_COMBINED(0)"},
        {false, false, withField(true, 15, 15), "(C_COMBINED(0) - C_COMBINED(0)) * C_K5(15) + C_COMBINED(0)"},
        {false, false, withField(true, 15, 6), "(C_COMBINED(0) - C_COMBINED(0)) * C_KEY_SCALE(6) + C_COMBINED(0)"},
        {false, false, withField(true, 20, 7), "(C_NOISE(7) - C_COMBINED(0)) * C_COMBINED(0) + C_COMBINED(0)"},
        {false, false, withField(true, 20, 6), "(C_ONE(6) - C_COMBINED(0)) * C_COMBINED(0) + C_COMBINED(0)"},
        {false, false, withField(false, 28, 6), "(C_COMBINED(0) - C_KEY_CENTER(6)) * C_COMBINED(0) + C_COMBINED(0)"},
        {false, false, withField(false, 28, 7), "(C_COMBINED(0) - C_K4(7)) * C_COMBINED(0) + C_COMBINED(0)"},
        {false, false, withField(false, 15, 6), "(C_COMBINED(0) - C_COMBINED(0)) * C_COMBINED(0) + C_ONE(6)"},
        {false, true, withField(true, 5, 8), "(C_ZERO(8) - C_COMBINED(0)) * C_COMBINED(0) + C_COMBINED(0)"},
        {false, true, withField(true, 0, 13), "(C_COMBINED(0) - C_COMBINED(0)) * C_LOD_FRACTION(13) + C_COMBINED(0)"},
        {false, true, withField(false, 24, 5), "(C_COMBINED(0) - C_ENVIRONMENT(5)) * C_COMBINED(0) + C_COMBINED(0)"},
        {false, true, withField(false, 6, 7), "(C_COMBINED(0) - C_COMBINED(0)) * C_COMBINED(0) + C_ZERO(7)"},
        {true, false, {0, 0}, "(A_COMBINED(0) - A_COMBINED(0)) * A_LOD_FRACTION(0) + A_COMBINED(0)"},
        {true, false, withField(true, 9, 6), "(A_COMBINED(0) - A_COMBINED(0)) * A_PRIM_LOD_FRAC(6) + A_COMBINED(0)"},
        {true, false, withField(true, 12, 6), "(A_ONE(6) - A_COMBINED(0)) * A_LOD_FRACTION(0) + A_COMBINED(0)"},
        {true, false, withField(false, 9, 7), "(A_COMBINED(0) - A_COMBINED(0)) * A_LOD_FRACTION(0) + A_ZERO(7)"},
        // Cycle 1's alpha selectors all lie in w1; its w0 bits are colour selectors.
        {true,
         true,
         {0x00FFFFFF, (4u << 21) | (2u << 18) | (3u << 3) | 5u},
         "(A_SHADE(4) - A_PRIMITIVE(3)) * A_TEXEL1(2) + A_ENVIRONMENT(5)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.alpha ? alphaCombinerText(c.words, c.cycle) : colorCombinerText(c.words, c.cycle), c.text);
    }
}

TEST(CombinerText, InputNames) {
    // 20 is still a named input, while 21 falls back to C_UNKNOWN instead of failing.
    EXPECT_EQ(colorCombinerInputName(0), "C_COMBINED");
    EXPECT_EQ(colorCombinerInputName(11), "C_PRIMITIVE_ALPHA");
    EXPECT_EQ(colorCombinerInputName(20), "C_ZERO");
    EXPECT_EQ(colorCombinerInputName(21), "C_UNKNOWN");
}

}  // namespace
}  // namespace Zorv
