/*
 * Pins the colour and depth conversions to hand-worked values, with every unpacked channel a float
 * from 0 to 1.
 */
#include "zorv/color.h"

#include <gtest/gtest.h>

namespace Zorv {
namespace {

void expectColor(const Vector4& color, float r, float g, float b, float a) {
    EXPECT_FLOAT_EQ(color.x, r);
    EXPECT_FLOAT_EQ(color.y, g);
    EXPECT_FLOAT_EQ(color.z, b);
    EXPECT_FLOAT_EQ(color.w, a);
}

TEST(Color, rgba16_widens_each_channel_and_takes_alpha_from_bit_0) {
    expectColor(Color::unpackRGBA16(0xFFFF), 1.0f, 1.0f, 1.0f, 1.0f);
    expectColor(Color::unpackRGBA16(0xF800), 1.0f, 0.0f, 0.0f, 0.0f);
    // Green 0b10000 widens to 0b10000100.
    expectColor(Color::unpackRGBA16(0x0400), 0.0f, 132.0f / 255.0f, 0.0f, 0.0f);
}

TEST(Color, rgba8_rounds_a_half_down_and_more_than_a_half_up) {
    // 0.5 * 255 is 127.5 and must give 127 (0x7F); 0.51 * 255 is 130.05 and gives 130 (0x82). Red
    // sits in the top byte of the packed word.
    EXPECT_EQ(Color::packRGBA8({0.5f, 0.0f, 1.0f, 1.0f}), 0x7F00FFFFu);
    EXPECT_EQ(Color::packRGBA8({0.51f, 0.0f, 0.0f, 0.0f}), 0x82000000u);
    // Out of range clamps.
    EXPECT_EQ(Color::packRGBA8({2.0f, -1.0f, 0.0f, 1.0f}), 0xFF0000FFu);
    // Each byte must survive the trip through float and back unchanged.
    EXPECT_EQ(Color::packRGBA8(Color::unpackRGBA32(0x12345678u)), 0x12345678u);
}

TEST(Color, depth16_covers_the_18_bit_range) {
    EXPECT_EQ(Color::decodeDepth16(0xFFFC), 1.0f);
    EXPECT_EQ(Color::decodeDepth16(0xFFFF), 1.0f);  // the low bits are not depth
    EXPECT_EQ(Color::decodeDepth16(0x2000), 131072.0f / 262143.0f);
    EXPECT_EQ(Color::decodeDepth16(0), 0.0f);
}

}  // namespace
}  // namespace Zorv
