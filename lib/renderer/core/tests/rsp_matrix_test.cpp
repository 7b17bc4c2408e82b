#include "zorv/rsp_matrix.h"

#include <gtest/gtest.h>

#include "testsupport/rdram.h"

namespace Zorv {
namespace {

TEST(RSPMatrix, decodes_integer_and_fraction_halves_in_console_order) {
    constexpr uint32_t address = 0x80000100u;
    testsupport::Rdram rdram(0x1000);
    for (uint32_t k = 0; k < 16; k++) {
        rdram.write_u16(address + 2 * k, static_cast<uint16_t>(static_cast<int16_t>(k) - 8));
        rdram.write_u16(address + 32 + 2 * k, static_cast<uint16_t>(k * 0x1000));
    }
    const Matrix4x4 m = decodeFixedMatrix(rdram.base() + (address - testsupport::kseg0_base));
    for (int k = 0; k < 16; k++) {
        // A signed integer half plus an unsigned fraction: -8 + 0 / 16, -7 + 1 / 16, ...
        EXPECT_EQ(m[k / 4][k % 4], static_cast<float>(k - 8) + static_cast<float>(k) / 16.0f) << k;
    }
}

TEST(RSPMatrix, replacing_one_half_keeps_the_other) {
    Matrix4x4 m;
    m[1][2] = 1.5f;
    EXPECT_EQ(setMatrixFractionPart(m, 1, 2, 0x4000), 1.25f);
    EXPECT_EQ(m[1][2], 1.25f);

    // The fraction half of -0.25 is 0xC000.
    m[3][0] = -0.25f;
    EXPECT_EQ(setMatrixIntegerPart(m, 3, 0, 2), 2.75f);
    EXPECT_EQ(m[3][0], 2.75f);

    // A negative integer half, and excess below 2^-16 truncated away first.
    m[0][0] = 0.5f + 1.0f / 262144.0f;
    EXPECT_EQ(setMatrixIntegerPart(m, 0, 0, -3), -2.5f);
    // Only the low 16 bits of a fraction count.
    m[0][1] = 7.0f;
    EXPECT_EQ(setMatrixFractionPart(m, 0, 1, 0x18000), 7.5f);
}

}  // namespace
}  // namespace Zorv
