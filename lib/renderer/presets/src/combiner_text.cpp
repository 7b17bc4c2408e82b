/*
 * Turns the two packed combiner words into readable formulas of the form (A - B) * C + D, for
 * colour or alpha and for either cycle. The selector values are cut out of the words first, then
 * looked up as input names, then joined into text. Colour goes through one table per operand,
 * while alpha shares a single name list with two exceptions. Nothing is kept between calls.
 */
#include "zorv/combiner_text.h"

#include <array>
#include <string_view>

namespace Zorv {

namespace {

// `count` must stay below 32, as the mask shifts a 32-bit one by it. Four bits from bit 20 of
// 0x00500000 give 5.
uint32_t bits(uint32_t word, uint32_t first, uint32_t count) { return (word >> first) & ((1u << count) - 1); }

struct Selectors {
    uint32_t a, b, c, d;
};

// False selects the first cycle, true the second. Each field is as wide as its table below is long
// (4 bits for 16 entries, 5 for 32, 3 for 8), so the lookups need no range check.
Selectors colorSelectors(CombinerWords words, bool cycle) {
    if (!cycle) return {bits(words.w0, 20, 4), bits(words.w1, 28, 4), bits(words.w0, 15, 5), bits(words.w1, 15, 3)};
    return {bits(words.w0, 5, 4), bits(words.w1, 24, 4), bits(words.w0, 0, 5), bits(words.w1, 6, 3)};
}

// Three bits per field match the eight alpha names. The first cycle splits its fields between both
// words; the second takes all four from w1.
Selectors alphaSelectors(CombinerWords words, bool cycle) {
    if (!cycle) return {bits(words.w0, 12, 3), bits(words.w1, 12, 3), bits(words.w0, 9, 3), bits(words.w1, 9, 3)};
    return {bits(words.w1, 21, 3), bits(words.w1, 3, 3), bits(words.w1, 18, 3), bits(words.w1, 0, 3)};
}

// The colour input each selector value names, per operand (A and B have four bits, C five, D
// three): 6 to 20 are key centre and scale, the alpha inputs, noise, K4 and K5, one and zero.
constexpr std::array<uint8_t, 16> colorInputsA = {0, 1, 2, 3, 4, 5, 19, 16, 20, 20, 20, 20, 20, 20, 20, 20};
// Value 6 shows why the operands cannot share a table: it names one in A and D, key centre in B
// and key scale in C.
constexpr std::array<uint8_t, 16> colorInputsB = {0, 1, 2, 3, 4, 5, 6, 17, 20, 20, 20, 20, 20, 20, 20, 20};
constexpr std::array<uint8_t, 32> colorInputsC = {0,  1,  2,  3,  4,  5,  7,  8,  9,  10, 11, 12, 13, 14, 15, 18,
                                                  20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20};
constexpr std::array<uint8_t, 8> colorInputsD = {0, 1, 2, 3, 4, 5, 19, 20};

// Values 0 and 6 name other inputs in operand C, so `multiplier` must be true for C and false for
// A, B and D.
std::string alphaInputName(uint32_t value, bool multiplier) {
    static constexpr std::array<std::string_view, 8> names = {"A_COMBINED", "A_TEXEL0",      "A_TEXEL1", "A_PRIMITIVE",
                                                              "A_SHADE",    "A_ENVIRONMENT", "A_ONE",    "A_ZERO"};
    if (multiplier && value == 0) return "A_LOD_FRACTION";
    if (multiplier && value == 6) return "A_PRIM_LOD_FRAC";
    return std::string(names[value]);
}

// Keeping the raw value beside the name tells apart selectors that share an input: in A, 8 and 15
// read C_ZERO(8) and C_ZERO(15).
std::string operand(const std::string& name, uint32_t value) { return name + "(" + std::to_string(value) + ")"; }

std::string formula(const std::string& a, const std::string& b, const std::string& c, const std::string& d) {
    return "(" + a + " - " + b + ") * " + c + " + " + d;
}

}  // namespace

std::string colorCombinerInputName(uint32_t input) {
    static constexpr std::array<std::string_view, 21> names = {"C_COMBINED",
                                                               "C_TEXEL0",
                                                               "C_TEXEL1",
                                                               "C_PRIMITIVE",
                                                               "C_SHADE",
                                                               "C_ENVIRONMENT",
                                                               "C_KEY_CENTER",
                                                               "C_KEY_SCALE",
                                                               "C_COMBINED_ALPHA",
                                                               "C_TEXEL0_ALPHA",
                                                               "C_TEXEL1_ALPHA",
                                                               "C_PRIMITIVE_ALPHA",
                                                               "C_SHADE_ALPHA",
                                                               "C_ENV_ALPHA",
                                                               "C_LOD_FRACTION",
                                                               "C_PRIM_LOD_FRAC",
                                                               "C_NOISE",
                                                               "C_K4",
                                                               "C_K5",
                                                               "C_ONE",
                                                               "C_ZERO"};
    // A number past the table gets a fallback name instead of an out-of-range read.
    return std::string(input < names.size() ? names[input] : "C_UNKNOWN");
}

std::string colorCombinerText(CombinerWords words, bool cycle) {
    const Selectors s = colorSelectors(words, cycle);
    return formula(operand(colorCombinerInputName(colorInputsA[s.a]), s.a),
                   operand(colorCombinerInputName(colorInputsB[s.b]), s.b),
                   operand(colorCombinerInputName(colorInputsC[s.c]), s.c),
                   operand(colorCombinerInputName(colorInputsD[s.d]), s.d));
}

// With both words zero the third operand reads A_LOD_FRACTION(0) and the other three
// A_COMBINED(0).
std::string alphaCombinerText(CombinerWords words, bool cycle) {
    const Selectors s = alphaSelectors(words, cycle);
    return formula(operand(alphaInputName(s.a, false), s.a), operand(alphaInputName(s.b, false), s.b),
                   operand(alphaInputName(s.c, true), s.c), operand(alphaInputName(s.d, false), s.d));
}

}  // namespace Zorv
