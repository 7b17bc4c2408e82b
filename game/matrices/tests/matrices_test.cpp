// The matrix library on a poisoned console memory: the fixed-point layout and its conversions,
// the builders against double-precision references, aliasing of products and the perspective
// normalisation value.

#include "game/matrices.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "game/addresses.h"
#include "game/system_library.h"
#include "testsupport/game_harness.h"

namespace {

using Matrix = std::array<std::array<double, 4>, 4>;

// Every matrix takes 64 bytes in either form: 16 words as floats, or 32 bytes of integer halves
// followed by 32 bytes of fractions when fixed. Spacing the buffers 0x100 apart keeps them from
// overlapping, so a builder's output can be compared with another buffer's contents.
constexpr std::uint32_t float_a = 0x80200000;
constexpr std::uint32_t float_b = 0x80200100;
constexpr std::uint32_t fixed_a = 0x80200200;
constexpr std::uint32_t fixed_b = 0x80200300;
constexpr std::uint32_t fixed_c = 0x80200400;
constexpr std::uint32_t scratch = 0x80200500;

// Calls take their arguments as 32-bit words, so a float has to be passed as its bit pattern; an
// ordinary conversion would turn 0.5f into the integer 0.
std::uint32_t bits(float value) { return std::bit_cast<std::uint32_t>(value); }

// Reference product in double precision. Points are row vectors here, so in multiply(a, b) the
// transform a acts first and b second.
Matrix multiply(const Matrix& a, const Matrix& b) {
    Matrix out{};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            for (int k = 0; k < 4; ++k) {
                out[r][c] += a[r][k] * b[k][c];
            }
        }
    }
    return out;
}

// Row-vector rotations (points multiply on the left), angles in radians.
Matrix rotation_about_x(double a) {
    return {{{1, 0, 0, 0}, {0, std::cos(a), std::sin(a), 0}, {0, -std::sin(a), std::cos(a), 0}, {0, 0, 0, 1}}};
}
Matrix rotation_about_y(double a) {
    return {{{std::cos(a), 0, -std::sin(a), 0}, {0, 1, 0, 0}, {std::sin(a), 0, std::cos(a), 0}, {0, 0, 0, 1}}};
}
Matrix rotation_about_z(double a) {
    return {{{std::cos(a), std::sin(a), 0, 0}, {-std::sin(a), std::cos(a), 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
}

class Matrices : public testsupport::GameCodeTest {
protected:
    // The builders call sine, cosine and square root by console address and read their
    // degree-to-radian factors from game data, so both must be in place before a test calls one.
    Matrices() {
        bind(game::address::game_sinf, game_sinf);
        bind(game::address::game_cosf, game_cosf);
        bind(game::address::game_sqrtf, game_sqrtf);
        rdram.write_f32(game::axis_rotation_factor_data_f32_800AD640.address, std::numbers::pi_v<float> / 180.0f);
        rdram.write_f32(game::rpy_rotation_factor_data_f32_800AD650.address, std::numbers::pi_v<float> / 180.0f);
        // The perspective factor is a double, unlike the two rotation factors above; a float
        // written here would fill only half of the eight bytes read.
        rdram.write_f64(game::perspective_factor_data_f64_800AD660.address, std::numbers::pi / 180.0);
    }

    void write_matrix(std::uint32_t address, const std::array<float, 16>& values) {
        for (std::uint32_t i = 0; i < 16; ++i) {
            rdram.write_f32(address + 4 * i, values[i]);
        }
    }
    // Widening float to double is exact, so comparisons see the stored value itself. Word 14 lands
    // at row 3, column 2.
    Matrix read_matrix(std::uint32_t address) const {
        Matrix out{};
        for (std::uint32_t i = 0; i < 16; ++i) {
            out[i / 4][i % 4] = rdram.read_f32(address + 4 * i);
        }
        return out;
    }
    // Raw contents of one matrix in either form. Comparing bytes is stricter than comparing
    // floats: it tells -0.0 from 0.0.
    std::vector<std::uint8_t> bytes(std::uint32_t address) const { return rdram.read_bytes(address, 64); }

    // Integer and fraction halfwords of fixed element i.
    std::uint16_t integer_half(std::uint32_t fixed, std::uint32_t i) const { return rdram.read_u16(fixed + 2 * i); }
    // The fractions start after all sixteen integer halves, 32 bytes in: element 5 has its integer
    // at +10 and its fraction at +42.
    std::uint16_t fraction_half(std::uint32_t fixed, std::uint32_t i) const {
        return rdram.read_u16(fixed + 32 + 2 * i);
    }

    // The tolerance is absolute for expected values up to 1 in magnitude and relative above that:
    // 2e-6 allows 2e-4 around an expected 100. A tolerance of 0 demands equal values, though -0.0
    // still matches 0.0.
    void expect_near(const Matrix& actual, const Matrix& expected, double tolerance) {
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                EXPECT_NEAR(actual[r][c], expected[r][c], tolerance * std::max(1.0, std::fabs(expected[r][c])))
                    << "element " << r << "," << c;
            }
        }
    }
};

// The two halves form one signed 16.16 word, so the integer half of a negative number is its
// floor: -2.75 is -3 + 0.25, giving 0xFFFD and 0x4000. NaN and values outside the range give
// 0x80000000, the same word as an exact -32768. Half a unit, 2^-17, becomes zero for either sign.
TEST_F(Matrices, float_to_fixed_splits_each_element_into_integer_and_fraction_halves) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float value;
        std::uint16_t integer;
        std::uint16_t fraction;
    } cases[16] = {
        {1.0f, 0x0001, 0x0000},         {-0.5f, 0xFFFF, 0x8000},     {32768.0f, 0x8000, 0x0000},
        {nan, 0x8000, 0x0000},          {-32768.0f, 0x8000, 0x0000}, {1e10f, 0x8000, 0x0000},
        {-1e10f, 0x8000, 0x0000},       {1.5f, 0x0001, 0x8000},      {-1.0f / 65536, 0xFFFF, 0xFFFF},
        {0x1p-17f, 0x0000, 0x0000},     {-0x1p-17f, 0x0000, 0x0000}, {32767.998046875f, 0x7FFF, 0xFF80},
        {-2.75f, 0xFFFD, 0x4000},       {0.0f, 0x0000, 0x0000},      {-0.0f, 0x0000, 0x0000},
        {100.0078125f, 0x0064, 0x0200},
    };
    std::array<float, 16> values{};
    for (std::size_t i = 0; i < 16; ++i) {
        values[i] = cases[i].value;
    }
    write_matrix(float_a, values);
    call(float_to_fixed_matrix, {float_a, fixed_a});
    for (std::uint32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(integer_half(fixed_a, i), cases[i].integer) << "element " << i << " = " << cases[i].value;
        EXPECT_EQ(fraction_half(fixed_a, i), cases[i].fraction) << "element " << i << " = " << cases[i].value;
    }
}

// A float holds 24 significant bits. 0x01000001 is 16777217, midway between 16777216 and 16777218,
// and goes to the even neighbour, 256.0. 0x01000003 is also a tie, but its even neighbour lies
// above, at 16777220 / 65536. 0x7FFFFFFF rounds up to 32768.0, which no longer fits the fixed
// form.
TEST_F(Matrices, fixed_to_float_rounds_wide_values_to_nearest_even_and_returns_exact_ones_unchanged) {
    // 16.16 values as words; the first two need 25 significant bits.
    const struct {
        std::uint32_t fixed;
        float expected;
    } cases[] = {
        {0x01000001, 256.0f},          {0x01000003, 256.00006103515625f},
        {0xFFFF8000, -0.5f},           {0x00010000, 1.0f},
        {0x80000000, -32768.0f},       {0x7FFFFFFF, 32768.0f},
        {0x00000001, 1.0f / 65536.0f}, {0x00648000, 100.5f},
    };
    for (std::uint32_t i = 0; i < 16; ++i) {
        // Eight cases fill sixteen elements, so each case is checked at element i and again at i +
        // 8.
        const auto& c = cases[i % std::size(cases)];
        rdram.write_u16(fixed_a + 2 * i, static_cast<std::uint16_t>(c.fixed >> 16));
        rdram.write_u16(fixed_a + 32 + 2 * i, static_cast<std::uint16_t>(c.fixed));
    }
    call(fixed_to_float_matrix, {float_a, fixed_a});
    for (std::uint32_t i = 0; i < 16; ++i) {
        const auto& c = cases[i % std::size(cases)];
        EXPECT_EQ(rdram.read_u32(float_a + 4 * i), bits(c.expected)) << std::hex << c.fixed;
    }

    // Values the fixed form holds exactly come back bit for bit.
    const std::array<float, 16> exact{1.0f,         -0.5f, 1.25f, -32768.0f, 32767.0f, 0.0f,     3.0f / 65536, -7.125f,
                                      100.0078125f, 2.0f,  -2.0f, 0.5f,      255.75f,  -255.75f, 1.0f / 65536, 12.5f};
    // These are in-range multiples of 1/65536 that fit a float's 24 bits, so neither conversion
    // rounds. Negative zero is left out because an integer zero has no sign and would come back as
    // +0.0.
    write_matrix(float_b, exact);
    call(float_to_fixed_matrix, {float_b, fixed_b});
    call(fixed_to_float_matrix, {float_a, fixed_b});
    EXPECT_EQ(bytes(float_a), bytes(float_b));
}

TEST_F(Matrices, builders_agree_with_double_precision_references) {
    constexpr double degrees = std::numbers::pi / 180.0;
    constexpr double tolerance = 2e-6;

    // Scale and translation only place their arguments in the matrix, so these checks use a
    // tolerance of 0.
    call(make_scale_matrix_float, {float_a, bits(2.0f), bits(-3.0f), bits(0.5f)});
    expect_near(read_matrix(float_a), {{{2, 0, 0, 0}, {0, -3, 0, 0}, {0, 0, 0.5, 0}, {0, 0, 0, 1}}}, 0);

    call(make_translate_matrix_float, {float_a, bits(5.0f), bits(-6.0f), bits(7.5f)});
    expect_near(read_matrix(float_a), {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {5, -6, 7.5, 1}}}, 0);

    {
        // 40 degrees about (1, 2, 3), given unnormalised: R = cI + s[k]x + (1 - c)kk^T, transposed.
        const double n = std::sqrt(14.0);
        // The reference formula needs a unit axis, while the builder is given the raw (1, 2, 3)
        // and has to normalise it itself.
        const double k[3] = {1 / n, 2 / n, 3 / n};
        const double a = 40 * degrees;
        const double c = std::cos(a), s = std::sin(a);
        const double cross[3][3] = {{0, -k[2], k[1]}, {k[2], 0, -k[0]}, {-k[1], k[0], 0}};
        Matrix expected{{{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}}};
        for (int r = 0; r < 3; ++r) {
            for (int col = 0; col < 3; ++col) {
                // The formula is for column vectors; storing to [col][r] turns it into the
                // row-vector form. For a pure z axis, element [0][1] becomes +sin, as in
                // rotation_about_z.
                expected[col][r] = (r == col ? c : 0) + s * cross[r][col] + (1 - c) * k[r] * k[col];
            }
        }
        call(make_rotate_matrix_float, {float_a, bits(40.0f), bits(1.0f), bits(2.0f), bits(3.0f)});
        expect_near(read_matrix(float_a), expected, tolerance);
        // The builder also leaves its factor in a separate global. The expected value is the same
        // float division the fixture stores, so exact equality holds.
        EXPECT_EQ(rdram.read_f32(game::axis_rotation_factor_f32_801A1140.address), std::numbers::pi_v<float> / 180);
    }

    // Roll about x, then pitch about y, then yaw about z.
    call(make_rpy_rotate_matrix_float, {float_a, bits(10.0f), bits(-25.0f), bits(70.0f)});
    expect_near(read_matrix(float_a),
                multiply(multiply(rotation_about_x(10 * degrees), rotation_about_y(-25 * degrees)),
                         rotation_about_z(70 * degrees)),
                tolerance);

    {
        // The field of view is 60 degrees and the formula takes the cotangent of half of it, so f
        // is about 1.732.
        const double f = 1 / std::tan(30 * degrees);
        const double scale = 0.5;
        // With near 10 and far 1000 the depth row uses (near + far) / (near - far) = 1010 / -990,
        // and the row below it 2 * near * far / (near - far). The scale multiplies every nonzero
        // element, including the -1 that copies -z into w, so it cancels in the divide by w.
        const Matrix expected{{{scale * f / (4.0 / 3), 0, 0, 0},
                               {0, scale * f, 0, 0},
                               {0, 0, scale * 1010 / -990.0, -scale},
                               {0, 0, scale * 2 * 10 * 1000 / -990.0, 0}}};
        call_args(make_perspective_matrix_float,
                  {float_a, 0, bits(60.0f), bits(4.0f / 3), bits(10.0f), bits(1000.0f), bits(0.5f)});
        expect_near(read_matrix(float_a), expected, tolerance);
    }

    {
        // The view maps the eye to the origin and the target onto the negative z axis, with up in +y.
        const double eye[3] = {10, 20, 30}, target[3] = {-5, 2, 8}, up[3] = {0, 1, 0};
        call_args(make_lookat_matrix_float, {float_a, bits(10.0f), bits(20.0f), bits(30.0f), bits(-5.0f), bits(2.0f),
                                             bits(8.0f), bits(0.0f), bits(1.0f), bits(0.0f)});
        const Matrix m = read_matrix(float_a);
        // Transforms a row vector with w = 1, which is why row 3, the translation, is added
        // unweighted.
        const auto transform = [&](const double(&p)[3], int column) {
            return p[0] * m[0][column] + p[1] * m[1][column] + p[2] * m[2][column] + m[3][column];
        };
        // Eye minus target is (15, 18, 22), so the target should appear at z = -sqrt(1033), about
        // -32.14.
        const double distance = std::sqrt(15.0 * 15 + 18 * 18 + 22 * 22);
        for (int column = 0; column < 3; ++column) {
            // Products in the tens nearly cancel here, which magnifies the rounding of the stored
            // floats, so the bound is wider than the 2e-6 used elsewhere.
            EXPECT_NEAR(transform(eye, column), 0.0, 1e-4);
            EXPECT_NEAR(transform(target, column), column == 2 ? -distance : 0.0, 1e-4);
        }
        // Up is a direction, so the translation row is left out. The camera looks downwards, which
        // tilts its y axis away from world up, so only the sign is checked.
        const double up_y = up[0] * m[0][1] + up[1] * m[1][1] + up[2] * m[2][1];
        EXPECT_GT(up_y, 0.0);
        for (int a = 0; a < 3; ++a) {
            for (int b = 0; b < 3; ++b) {
                // Dot products of the columns: 1 with themselves and 0 with each other shows a
                // pure rotation without scale or shear.
                const double dot = m[0][a] * m[0][b] + m[1][a] * m[1][b] + m[2][a] * m[2][b];
                EXPECT_NEAR(dot, a == b ? 1.0 : 0.0, tolerance) << a << "," << b;
            }
        }
        EXPECT_EQ(m[3][3], 1.0);
        EXPECT_EQ(m[0][3], 0.0);
    }
}

TEST_F(Matrices, every_fixed_builder_is_its_float_twin_converted) {
    const struct {
        vantor::GameFunction* fixed;
        vantor::GameFunction* twin;
        // The arguments after the destination, which are identical for both builders of a pair.
        std::vector<std::uint32_t> rest;
    } cases[] = {
        {make_scale_matrix, make_scale_matrix_float, {bits(1.5f), bits(-2.0f), bits(3.25f)}},
        {make_translate_matrix, make_translate_matrix_float, {bits(100.5f), bits(-40000.0f), bits(0.125f)}},
        {make_rotate_matrix, make_rotate_matrix_float, {bits(33.0f), bits(0.0f), bits(1.0f), bits(1.0f)}},
        {make_rpy_rotate_matrix, make_rpy_rotate_matrix_float, {bits(5.0f), bits(15.0f), bits(-45.0f)}},
        {make_perspective_matrix,
         make_perspective_matrix_float,
         {scratch, bits(45.0f), bits(1.5f), bits(1.0f), bits(5000.0f), bits(1.0f)}},
        {make_lookat_matrix,
         make_lookat_matrix_float,
         {bits(0.0f), bits(50.0f), bits(-100.0f), bits(0.0f), bits(0.0f), bits(0.0f), bits(0.0f), bits(1.0f),
          bits(0.0f)}},
    };
    for (const auto& c : cases) {
        std::vector<std::uint32_t> args{fixed_a};
        // The destination comes first; only that word changes between the two calls.
        args.insert(args.end(), c.rest.begin(), c.rest.end());
        call_args(c.fixed, args);
        args[0] = float_a;
        call_args(c.twin, args);
        // Converting the twin's result gives the bytes the fixed builder must match exactly,
        // out-of-range elements included: the translation of -40000 does not fit and must become
        // 0x80000000 in both.
        call(float_to_fixed_matrix, {float_a, fixed_b});
        EXPECT_EQ(bytes(fixed_a), bytes(fixed_b)) << "builder " << (&c - cases);
    }
    // Identity has no pair in the table, so it is checked directly. Elements 0, 5, 10 and 15, the
    // multiples of 5, are the diagonal.
    call(make_identity_matrix, {fixed_a});
    for (std::uint32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(integer_half(fixed_a, i), i % 5 == 0 ? 1 : 0);
        EXPECT_EQ(fraction_half(fixed_a, i), 0);
    }
}

TEST_F(Matrices, rotation_normalises_its_axis_in_the_argument_words_and_a_zero_axis_fixes_to_0x8000) {
    // The axis (0, 0, 2) has length 2, so its normalised z is 1.0, and that replaces the 2.0 in
    // the argument's stack word.
    call(make_rotate_matrix_float, {float_a, bits(90.0f), bits(0.0f), bits(0.0f), bits(2.0f)});
    // The harness's call puts the fifth argument at its sp + 0x10, 8 bytes below the stack top.
    EXPECT_EQ(rdram.read_f32(testsupport::harness_stack_top - 8), 1.0f);

    call(make_rotate_matrix, {fixed_a, bits(30.0f), bits(0.0f), bits(0.0f), bits(0.0f)});
    for (std::uint32_t i = 0; i < 16; ++i) {
        // Only the upper-left 3x3 block depends on the axis. Those nine elements get the pair that
        // NaN converts to, while the last row and column keep their identity values.
        const bool uses_axis = i / 4 < 3 && i % 4 < 3;
        EXPECT_EQ(integer_half(fixed_a, i), uses_axis ? 0x8000 : (i == 15 ? 1 : 0)) << i;
        EXPECT_EQ(fraction_half(fixed_a, i), 0) << i;
    }
}

TEST_F(Matrices, products_whose_result_aliases_an_input_equal_the_separate_product) {
    call(make_rpy_rotate_matrix, {fixed_a, bits(12.0f), bits(34.0f), bits(56.0f)});
    call(make_perspective_matrix, {fixed_b, 0, bits(50.0f), bits(1.25f), bits(2.0f), bits(300.0f), bits(1.0f)});
    // Copies of both inputs, needed because each aliased call below overwrites one of them.
    const std::vector<std::uint8_t> m = bytes(fixed_a), n = bytes(fixed_b);
    call(concat_matrices_fixed, {fixed_a, fixed_b, fixed_c});
    const std::vector<std::uint8_t> product = bytes(fixed_c);

    call(concat_matrices_fixed, {fixed_a, fixed_b, fixed_a});
    EXPECT_EQ(bytes(fixed_a), product);
    // The first aliased product replaced fixed_a, so it must be restored before it can serve as an
    // input again.
    rdram.write_bytes(fixed_a, m.data(), m.size());
    call(concat_matrices_fixed, {fixed_a, fixed_b, fixed_b});
    EXPECT_EQ(bytes(fixed_b), product);
    rdram.write_bytes(fixed_b, n.data(), n.size());

    // The same for float matrices, whose product is m * n.
    write_matrix(float_a, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    write_matrix(float_b, {2, 0, 1, 0, 0, 3, 0, 1, 1, 0, -1, 0, 0.5, 0, 0, 2});
    // Computed before the call, since the product is written over float_a.
    const Matrix expected = multiply(read_matrix(float_a), read_matrix(float_b));
    call(concat_matrices_float, {float_a, float_b, float_a});
    // All entries are small multiples of 0.5, so the float sums are exact and no tolerance is
    // needed.
    expect_near(read_matrix(float_a), expected, 0);
}

TEST_F(Matrices, transform_of_a_point_by_the_fixed_form_equals_the_float_transform_of_its_conversion) {
    call(make_rotate_matrix, {fixed_a, bits(20.0f), bits(0.0f), bits(1.0f), bits(0.0f)});
    call(fixed_to_float_matrix, {float_a, fixed_a});
    rdram.write_f32(float_a + 4 * 12, 10.0f);  // a translation in row 3
    // The rotation came from fixed form, so its elements convert back without rounding, and 10.0
    // is exact too. Both forms now hold the same matrix, which the bitwise comparison below relies
    // on.
    call(float_to_fixed_matrix, {float_a, fixed_a});
    const std::uint32_t out = scratch;
    call_args(transform_point_fixed, {fixed_a, bits(1.0f), bits(2.0f), bits(3.0f), out, out + 4, out + 8});
    call_args(transform_point_float, {float_a, bits(1.0f), bits(2.0f), bits(3.0f), out + 12, out + 16, out + 20});
    const Matrix m = read_matrix(float_a);
    for (std::uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(rdram.read_u32(out + 4 * i), rdram.read_u32(out + 12 + 4 * i)) << i;
        // Agreement alone would miss an error shared by both routines, so the result is also
        // checked against the row-vector formula, including the translation of 10 in x.
        EXPECT_NEAR(rdram.read_f32(out + 4 * i), 1 * m[0][i] + 2 * m[1][i] + 3 * m[2][i] + m[3][i], 1e-5);
    }
}

// A sum of at most 2, or NaN, gives 0xFFFF. Otherwise the value is 131072 / (near + far),
// truncated: 1 + 1.5 gives 52428 from 52428.8, and 10 + 1000 gives 129. A quotient that would
// truncate to 0, as for 200000, is raised to 1.
TEST_F(Matrices, perspective_normalisation_follows_the_sum_of_near_and_far) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float near_plane, far_plane;
        std::uint16_t expected;
    } cases[] = {
        {1.0f, 1.0f, 0xFFFF}, {0.5f, 1.5f, 0xFFFF},  {-100.0f, 10.0f, 0xFFFF},
        {1.0f, 1.5f, 52428},  {10.0f, 1000.0f, 129}, {1e5f, 1e5f, 1},
        {nan, 10.0f, 0xFFFF}, {1.0f, 65535.0f, 2},   {1.0f, 3.0f, 0x8000},
    };
    for (const auto& c : cases) {
        // Poisoned again for each case, so a value left by the previous one cannot pass for a
        // fresh write.
        rdram.write_u32(scratch, testsupport::poison_word);
        call_args(make_perspective_matrix_float,
                  {float_a, scratch, bits(60.0f), bits(1.0f), bits(c.near_plane), bits(c.far_plane), bits(1.0f)});
        EXPECT_EQ(rdram.read_u16(scratch), c.expected) << c.near_plane << " + " << c.far_plane;
        EXPECT_EQ(rdram.read_u16(scratch + 2), 0xF00D) << "only the halfword is written";
    }
    // Snapshot of the bottom of RDRAM, to show that passing 0 as the normalisation address leaves
    // it untouched.
    const std::vector<std::uint8_t> low = rdram.read_bytes(0x80000000, 16);
    call_args(make_perspective_matrix, {fixed_a, 0, bits(60.0f), bits(1.0f), bits(1.0f), bits(1.0f), bits(1.0f)});
    EXPECT_EQ(rdram.read_bytes(0x80000000, 16), low);
}

}  // namespace
