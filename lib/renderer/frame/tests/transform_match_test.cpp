#include "zorv/transform_match.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "frame_match_fixture.h"

namespace Zorv {
namespace {

using testing::translated;
using testing::turned;

float rowLength(const Matrix4x4& m, int r) {
    return std::sqrt(m[r][0] * m[r][0] + m[r][1] * m[r][1] + m[r][2] * m[r][2]);
}

TEST(TransformMatch, automatic_translation_follows_the_ratio_of_this_movement_to_the_last) {
    struct Case {
        std::optional<Vector4> lastDelta;  // none: no older record
        float delta;                       // along x
        bool interpolated;
    };
    const Case cases[] = {
        {Vector4{4, 0, 0, 0}, 4, true},    {Vector4{1, 0, 0, 0}, 500, false}, {Vector4{100, 0, 0, 0}, 500, true},
        {Vector4{-10, 0, 0, 0}, 4, false}, {std::nullopt, 4e-6f, true},       {std::nullopt, 1e-5f, false},
    };
    for (const Case& c : cases) {
        TransformMatch match;
        if (c.lastDelta) match.lastTranslationDelta = *c.lastDelta;
        match.decideTranslation(translated(10), translated(10 + c.delta), 2);
        EXPECT_EQ(match.interpolateTranslation, c.interpolated) << c.delta;
        EXPECT_FLOAT_EQ(match.lastTranslationDelta.x, (10 + c.delta) - 10);
    }
    TransformMatch fixed;
    fixed.lastTranslationDelta = {1, 2, 3, 0};
    fixed.decideTranslation(translated(0), translated(900), 1);
    EXPECT_EQ(fixed.interpolateTranslation, 1);
    EXPECT_FLOAT_EQ(length(fixed.lastTranslationDelta), 0.0f);
}

TEST(TransformMatch, modes_decide_rotation_scale_skew_and_perspective) {
    TransformMatch match;
    match.decideRotation(turned(0), turned(30), 2, 2, 0);
    EXPECT_EQ(match.interpolateRotation, 1);
    EXPECT_EQ(match.interpolateScale, 1);
    EXPECT_EQ(match.interpolateSkew, 0);
    EXPECT_NEAR(match.rotationAngle, 30.0f * 3.14159265f / 180.0f, 1e-4f);

    // Rounding can push the cosine of an unchanged rotation past 1; the angle stays a number.
    const Matrix4x4 odd = turned(123.456f) * translated(0.1f, 0.2f, 0.3f);
    match.decideRotation(odd, odd, 2, 0, 0);
    EXPECT_FALSE(std::isnan(match.rotationAngle));
    EXPECT_NEAR(match.rotationAngle, 0.0f, 1e-3f);

    match.decideRotation(turned(0), turned(30), 0, 1, 2);
    EXPECT_EQ(match.interpolateRotation, 0);
    EXPECT_EQ(match.rotationAngle, 0.0f);
    EXPECT_EQ(match.interpolateScale, 1);
    EXPECT_EQ(match.interpolateSkew, 0);

    for (const auto& [mode, interpolated] : {std::pair{0, false}, {1, true}, {2, false}}) {
        match.decidePerspective(turned(0), turned(0), static_cast<uint8_t>(mode));
        EXPECT_EQ(match.interpolatePerspective, interpolated) << mode;
    }
}

// Rotations about y: blending whole matrices shortens the rows, blending decompositions does not.
TEST(TransformMatch, decisions_in_batches_give_the_bits_of_one_by_one) {
    // Turned, scaled, skewed, mirrored and singular pairs under every mode, then, from 14 on, all in
    // mode 2 so that whole batches lie side by side, the edges: unturned and unmoved, a half turn,
    // a zero row, NaNs and infinities in the rows and in the movement, no movement after none
    // and after a NaN.
    const auto general = [](int k, float phase) {
        Matrix4x4 m = translated(k, 2, 3);
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 3; c++)
                m[r][c] = std::sin(k * 1.37f + r * 2.11f + c * 0.73f + phase) + (r == c ? 1.5f : 0.0f);
        return m;
    };
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float infinity = std::numeric_limits<float>::infinity();
    std::vector<Matrix4x4> previous, current;
    std::vector<uint8_t> modes, positions;
    for (int k = 0; k < 40; k++) {
        Matrix4x4 p = general(k, 0.0f);
        Matrix4x4 c = general(k, 0.05f * k);
        if (k == 3)
            for (float& value : c.m[2]) value = -value;
        if (k == 7) p[1][0] = p[0][0], p[1][1] = p[0][1], p[1][2] = p[0][2];
        // Moves small and large, along the last movement and against it.
        c[3][0] += 0.5f * k;
        c[3][1] -= 0.25f * k * k;
        if (k == 16) p = translated(1, 2, 3), c = translated(1.5f, 2, 3);
        if (k == 17) p = c = turned(123.456f) * translated(0.1f, 0.2f, 0.3f);
        if (k == 18) p = turned(10), c = turned(190);
        if (k == 19) p[2][0] = p[2][1] = p[2][2] = 0.0f;
        if (k == 20) c[1][1] = nan;
        if (k == 21) p[0][2] = infinity;
        if (k == 22) c[3][0] = infinity;
        if (k == 23) c[3][2] = nan;
        if (k == 24 || k == 25 || k == 26)
            for (int i = 0; i < 4; i++) c[3][i] = p[3][i];
        if (k == 26) c[3][0] += 5.2f;
        previous.push_back(p);
        current.push_back(c);
        modes.push_back(k < 14 && k % 4 == 1 ? static_cast<uint8_t>(k % 3) : 2);
        positions.push_back(k < 14 && k % 5 == 2 ? static_cast<uint8_t>(k % 2) : 2);
    }
    const auto lastDelta = [](size_t i) {
        if (i == 24) return Vector4{};
        if (i == 25 || i == 27) return Vector4{nan, 0.0f, 0.0f, 0.0f};
        // A ratio of 5.2 to the last movement, and over 10 to its length.
        if (i == 26) return Vector4{0.5f, 0.0f, 0.0f, 0.0f};
        return Vector4{0.4f * i, i % 2 == 0 ? 1.0f : -1.0f, 0.0f, 0.0f};
    };
    const auto scaleMode = [](size_t i) { return static_cast<uint8_t>(i % 3); };
    const auto skewMode = [](size_t i) { return static_cast<uint8_t>((i + 1) % 3); };
    std::vector<TransformMatch> single(previous.size());
    for (size_t i = 0; i < previous.size(); i++) {
        single[i].lastTranslationDelta = lastDelta(i);
        single[i].decideTranslation(previous[i], current[i], positions[i]);
        single[i].decideRotation(previous[i], current[i], modes[i], scaleMode(i), skewMode(i));
    }
    const auto bits = [](float value) { return std::bit_cast<uint32_t>(value); };
    // Counts that leave batches of eight gathered or side by side, of four, and single ones.
    for (const Math::BatchInstructions instructions : {Math::BatchInstructions::sse2, Math::BatchInstructions::avx2}) {
        if (!Math::hasBatchInstructions(instructions)) continue;
        for (const size_t count : {3, 9, 12, 17, 21, 26, 33, 40}) {
            std::vector<TransformMatch> batched(count);
            std::vector<MatchDecision> decisions;
            for (size_t i = 0; i < count; i++) {
                batched[i].lastTranslationDelta = lastDelta(i);
                decisions.push_back(
                    {&batched[i], &previous[i], &current[i], modes[i], scaleMode(i), skewMode(i), positions[i]});
            }
            decideTranslations(decisions.data(), decisions.size(), instructions);
            decideRotations(decisions.data(), decisions.size(), instructions);
            const auto where = [&](size_t i) {
                return ::testing::Message()
                       << i << " of " << count
                       << (instructions == Math::BatchInstructions::avx2 ? " with AVX2" : " with SSE2");
            };
            for (size_t i = 0; i < count; i++) {
                EXPECT_EQ(batched[i].interpolateTranslation, single[i].interpolateTranslation) << where(i);
                for (int k = 0; k < 4; k++)
                    EXPECT_EQ(bits(batched[i].lastTranslationDelta[k]), bits(single[i].lastTranslationDelta[k]))
                        << where(i);
                EXPECT_EQ(bits(batched[i].rotationAngle), bits(single[i].rotationAngle)) << where(i);
                EXPECT_EQ(batched[i].interpolateRotation, single[i].interpolateRotation) << where(i);
                EXPECT_EQ(batched[i].interpolateScale, single[i].interpolateScale) << where(i);
                EXPECT_EQ(batched[i].interpolateSkew, single[i].interpolateSkew) << where(i);
            }
        }
    }
    // The edges took the paths they stand for.
    EXPECT_EQ(bits(single[16].rotationAngle), bits(0.0f));
    EXPECT_TRUE(std::isnan(single[19].rotationAngle));
    EXPECT_TRUE(std::isnan(single[23].lastTranslationDelta.z));
    EXPECT_EQ(single[24].interpolateTranslation, 1);
    EXPECT_EQ(single[25].interpolateTranslation, 0);
    EXPECT_EQ(single[26].interpolateTranslation, 0);
}

// A movement exactly at a limit of the decision, and one ulp either side, decides alike in
// batches and one by one: "below" is strict in every form. Along x, so that the directions are
// exactly 1 and the ratio is the movement itself; the unturned and half-turned rotations sit at
// the ends of the cosine.
TEST(TransformMatch, movements_at_their_limits_decide_alike_in_batches_and_one_by_one) {
    const auto ulpBelow = [](float v) { return std::nextafter(v, 0.0f); };
    const auto ulpAbove = [](float v) { return std::nextafter(v, 2.0f * v); };
    struct Case {
        float delta, last;  // this movement and the last one, along x
        float turn;         // degrees
        bool interpolated;  // one by one
    };
    const Case cases[] = {
        // The ratio below 5, with its length over the last movement far past 10.
        {ulpBelow(5.0f), 0.25f, 0.0f, true},
        {5.0f, 0.25f, 0.02f, false},
        {ulpAbove(5.0f), 0.25f, 180.0f, false},
        // The ratio over the last movement's length below 10, with the ratio itself past 5.
        {10.0f, ulpAbove(1.0f), 0.01f, true},
        {10.0f, 1.0f, 0.0f, false},
        {10.0f, ulpBelow(1.0f), 0.03f, false},
    };
    constexpr size_t lanes = 8;  // each case fills a batch of eight, or two of four
    std::vector<Matrix4x4> previous, current;
    std::vector<TransformMatch> single;
    for (const Case& c : cases) {
        previous.push_back(translated(0.0f));
        current.push_back(turned(c.turn) * translated(c.delta));
        TransformMatch& match = single.emplace_back();
        match.lastTranslationDelta = {c.last, 0.0f, 0.0f, 0.0f};
        match.decideTranslation(previous.back(), current.back(), 2);
        match.decideRotation(previous.back(), current.back(), 2, 0, 0);
        EXPECT_EQ(match.interpolateTranslation, c.interpolated) << c.delta << " after " << c.last;
    }
    EXPECT_EQ(std::bit_cast<uint32_t>(single[4].rotationAngle), 0u) << "unturned";
    EXPECT_NEAR(single[2].rotationAngle, 3.14159265f, 1e-3f) << "half turned";

    const auto bits = [](float value) { return std::bit_cast<uint32_t>(value); };
    for (const Math::BatchInstructions instructions : {Math::BatchInstructions::sse2, Math::BatchInstructions::avx2}) {
        if (!Math::hasBatchInstructions(instructions)) continue;
        std::vector<TransformMatch> batched(std::size(cases) * lanes);
        std::vector<MatchDecision> decisions;
        for (size_t i = 0; i < batched.size(); i++) {
            const size_t c = i / lanes;
            batched[i].lastTranslationDelta = {cases[c].last, 0.0f, 0.0f, 0.0f};
            decisions.push_back({&batched[i], &previous[c], &current[c], 2, 0, 0, 2});
        }
        decideTranslations(decisions.data(), decisions.size(), instructions);
        decideRotations(decisions.data(), decisions.size(), instructions);
        const char* with = instructions == Math::BatchInstructions::avx2 ? " with AVX2" : " with SSE2";
        for (size_t i = 0; i < batched.size(); i++) {
            const Case& c = cases[i / lanes];
            const TransformMatch& expected = single[i / lanes];
            const auto where = [&] {
                return ::testing::Message() << c.delta << " after " << c.last << " in lane " << i % lanes << with;
            };
            EXPECT_EQ(batched[i].interpolateTranslation, expected.interpolateTranslation) << where();
            EXPECT_EQ(bits(batched[i].rotationAngle), bits(expected.rotationAngle)) << where();
        }
    }
    if (!Math::hasBatchInstructions(Math::BatchInstructions::avx2))
        GTEST_SKIP() << "SSE2 only: this build or this processor has no AVX2 batches";
}

TEST(TransformMatch, a_chain_blends_whole_matrices_first_then_decompositions_unless_decompose_is_off) {
    const Matrix4x4 a = turned(0), b = turned(90), c = turned(180);
    TransformMatch first;
    first.decideRotation(a, b, 1, 0, 0);
    first.pushDecomposition(b, 1);
    EXPECT_NEAR(rowLength(first.interpolate(0.5f, a, b, true), 0), std::sqrt(0.5f), 1e-5f);

    TransformMatch second;
    second.continueFrom(first);
    second.decideRotation(b, c, 1, 0, 0);
    second.pushDecomposition(c, 1);
    // A rotation part way from b to c: unit rows, turned between 90 and 180 degrees.
    const Matrix4x4 halfway = second.interpolate(0.5f, b, c, true);
    for (int r = 0; r < 3; r++) EXPECT_NEAR(rowLength(halfway, r), 1.0f, 1e-5f);
    const float degrees = std::atan2(halfway[2][0], halfway[0][0]) * 180.0f / 3.14159265f;
    EXPECT_GT(degrees, 100.0f);
    EXPECT_LT(degrees, 170.0f);

    TransformMatch third;
    third.continueFrom(second);
    third.pushDecomposition(b, 0);
    EXPECT_FALSE(third.decompositions[third.currentSlot].valid);
    EXPECT_NEAR(rowLength(third.interpolate(0.5f, c, b, true), 0), std::sqrt(0.5f), 1e-5f);
}

TEST(TransformMatch, distance_is_invalid_against_a_mirror_and_extrapolates_the_older_delta) {
    Matrix4x4 mirrored = translated(1);
    mirrored[0][0] = -1.0f;
    const TransformDistance invalid =
        Math::transformDistance(mirrored, Matrix4x4::identity(), translated(1), Matrix4x4::identity(), nullptr);
    EXPECT_FALSE(invalid.valid);
    EXPECT_EQ(invalid.translationDistance, 3.4028235e38f);
    EXPECT_EQ(invalid.rotationDifference, 3.4028235e38f);
    EXPECT_EQ(invalid.projectedDistance, 3.4028235e38f);

    TransformMatch older;
    older.lastTranslationDelta = {2, 0, 0, 0};
    Matrix4x4 halfScale = Matrix4x4::identity();
    halfScale[3][3] = 2.0f;  // w 2 halves the projected point
    const TransformDistance d =
        Math::transformDistance(translated(13), halfScale, translated(10), Matrix4x4::identity(), &older);
    EXPECT_TRUE(d.valid);
    EXPECT_FLOAT_EQ(d.translationDistance, 1.0f);
    EXPECT_FLOAT_EQ(d.rotationDifference, 0.0f);
    EXPECT_FLOAT_EQ(d.projectedDistance, 10.0f - 6.5f);
}

}  // namespace
}  // namespace Zorv
