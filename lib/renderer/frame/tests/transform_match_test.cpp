#include "zorv/transform_match.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "frame_match_fixture.h"

namespace Zorv {
namespace {

using testing::translated;
using testing::turned;

float rowLength(const Matrix4x4& m, int r) { return std::sqrt(m[r][0] * m[r][0] + m[r][1] * m[r][1] + m[r][2] * m[r][2]); }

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
    // Turned, scaled, skewed, mirrored and singular pairs under every rotation mode, in a count
    // that leaves a batch of four unfilled.
    const auto general = [](int k, float phase) {
        Matrix4x4 m = translated(k, 2, 3);
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 3; c++) m[r][c] = std::sin(k * 1.37f + r * 2.11f + c * 0.73f + phase) + (r == c ? 1.5f : 0.0f);
        return m;
    };
    std::vector<Matrix4x4> previous, current;
    std::vector<uint8_t> modes;
    for (int k = 0; k < 11; k++) {
        Matrix4x4 p = general(k, 0.0f);
        Matrix4x4 c = general(k, 0.05f * k);
        if (k == 3)
            for (float& value : c.m[2]) value = -value;
        if (k == 7) p[1][0] = p[0][0], p[1][1] = p[0][1], p[1][2] = p[0][2];
        // Moves small and large, along the last movement and against it.
        c[3][0] += 0.5f * k;
        c[3][1] -= 0.25f * k * k;
        previous.push_back(p);
        current.push_back(c);
        modes.push_back(k % 4 == 1 ? static_cast<uint8_t>(k % 3) : 2);
    }
    std::vector<TransformMatch> batched(previous.size()), single(previous.size());
    std::vector<MatchDecision> decisions;
    for (size_t i = 0; i < previous.size(); i++) {
        const uint8_t scale = static_cast<uint8_t>(i % 3), skew = static_cast<uint8_t>((i + 1) % 3);
        const uint8_t position = static_cast<uint8_t>(i % 5 == 2 ? i % 2 : 2);
        const Vector4 last{0.4f * i, i % 2 == 0 ? 1.0f : -1.0f, 0.0f, 0.0f};
        batched[i].lastTranslationDelta = single[i].lastTranslationDelta = last;
        decisions.push_back({&batched[i], &previous[i], &current[i], modes[i], scale, skew, position});
        single[i].decideTranslation(previous[i], current[i], position);
        single[i].decideRotation(previous[i], current[i], modes[i], scale, skew);
    }
    decideTranslations(decisions.data(), decisions.size());
    decideRotations(decisions.data(), decisions.size());
    for (size_t i = 0; i < previous.size(); i++) {
        EXPECT_EQ(batched[i].interpolateTranslation, single[i].interpolateTranslation) << i;
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(std::bit_cast<uint32_t>(batched[i].lastTranslationDelta[k]),
                      std::bit_cast<uint32_t>(single[i].lastTranslationDelta[k]))
                << i;
        EXPECT_EQ(std::bit_cast<uint32_t>(batched[i].rotationAngle), std::bit_cast<uint32_t>(single[i].rotationAngle)) << i;
        EXPECT_EQ(batched[i].interpolateRotation, single[i].interpolateRotation) << i;
        EXPECT_EQ(batched[i].interpolateScale, single[i].interpolateScale) << i;
        EXPECT_EQ(batched[i].interpolateSkew, single[i].interpolateSkew) << i;
    }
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
    const TransformDistance d = Math::transformDistance(translated(13), halfScale, translated(10), Matrix4x4::identity(), &older);
    EXPECT_TRUE(d.valid);
    EXPECT_FLOAT_EQ(d.translationDistance, 1.0f);
    EXPECT_FLOAT_EQ(d.rotationDifference, 0.0f);
    EXPECT_FLOAT_EQ(d.projectedDistance, 10.0f - 6.5f);
}

}  // namespace
}  // namespace Zorv
