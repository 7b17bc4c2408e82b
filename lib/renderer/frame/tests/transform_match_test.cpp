#include "zorv/transform_match.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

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
