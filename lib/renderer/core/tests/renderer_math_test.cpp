/*
 * Tests the matrix and interpolation maths, where a point is a row vector on the left and
 * translation sits in row 3. The helpers at the top build transforms and projections from known
 * parts, and the tests check that the library reads them back: view and projection from a product,
 * planes and field of view from a projection, translation, orientation, scale and more from a
 * transform. Decomposed parts are then rebuilt, blended between two transforms, or computed in
 * batches, which must match the one-by-one results bit for bit.
 */
#include "zorv/renderer_math.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <ostream>
#include <utility>
#include <vector>

namespace Zorv {

// Like any GoogleTest printer, this has to live in the type's own namespace to be found.
void PrintTo(const Matrix4x4& m, std::ostream* out) {
    for (int r = 0; r < 4; r++) {
        *out << (r == 0 ? "[" : " ") << m[r][0] << " " << m[r][1] << " " << m[r][2] << " " << m[r][3]
             << (r == 3 ? "]" : ";");
    }
}

namespace {

using namespace Math;

::testing::AssertionResult near(const Matrix4x4& actual, const Matrix4x4& expected, float tolerance = 1e-5f) {
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            // Written as a negated <= so that a NaN, which fails that comparison, counts as a
            // mismatch.
            if (!(std::fabs(actual[r][c] - expected[r][c]) <= tolerance)) {
                return ::testing::AssertionFailure()
                       << "element [" << r << "][" << c << "] is " << actual[r][c] << ", expected " << expected[r][c];
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// Only the 3 by 3 part is taken; the last row and column stay those of the identity, so the result
// neither translates nor projects.
Matrix4x4 widened(const Matrix3x3& m) {
    Matrix4x4 result = Matrix4x4::identity();
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) result[r][c] = m[r][c];
    }
    return result;
}

Matrix4x4 scaling(Vector3 s) {
    Matrix4x4 m = Matrix4x4::identity();
    m[0][0] = s.x;
    m[1][1] = s.y;
    m[2][2] = s.z;
    return m;
}

// Row-vector convention: scale first, then rotation, then translation.
Matrix4x4 transform(Vector3 scale, float yaw, float pitch, Vector3 translation) {
    // Both rotations have determinant 1, so the determinant of the whole is the product of the
    // three scales, and a single negative scale gives a mirrored transform.
    return scaling(scale) * widened(rotationMatrixY(yaw)) * widened(rotationMatrixX(pitch)) *
           translationMatrix(translation);
}

// A projection looking down -z, with depth -1 at the near plane and 1 at the far one. p[2][3] = -1
// makes w equal to -z: at z = -nearPlane, the undivided depth comes to -nearPlane and w to
// nearPlane, hence -1. The elements not set here rely on a new Matrix4x4 being all zeros.
Matrix4x4 perspective(float fovY, float aspect, float nearPlane, float farPlane) {
    const float f = 1.0f / std::tan(fovY / 2.0f);
    Matrix4x4 p;
    p[0][0] = f / aspect;
    p[1][1] = f;
    p[2][2] = -(farPlane + nearPlane) / (farPlane - nearPlane);
    p[2][3] = -1.0f;
    p[3][2] = -2.0f * farPlane * nearPlane / (farPlane - nearPlane);
    return p;
}

TEST(Matrix, products_follow_the_row_vector_convention_and_inverses_undo_them) {
    const Matrix4x4 m = transform({2.0f, 3.0f, 0.5f}, 0.4f, -0.7f, {1.0f, -2.0f, 3.0f});
    // x is 1 * 1 + 1 * 5 = 6: the 1 in w is what picks up the translation row.
    const Vector4 moved = Vector4{1.0f, 0.0f, 0.0f, 1.0f} * translationMatrix({5.0f, 6.0f, 7.0f});
    EXPECT_EQ(moved.x, 6.0f);
    EXPECT_EQ(moved.z, 7.0f);
    EXPECT_TRUE(near(inverse(m) * m, Matrix4x4::identity()));
    EXPECT_TRUE(near(m * inverse(m), Matrix4x4::identity()));
    EXPECT_NEAR(determinant(m), 2.0f * 3.0f * 0.5f, 1e-5f);
    EXPECT_EQ(transpose(transpose(m)), m);
}

TEST(Math, matrix_helpers) {
    const Matrix3x3 y = rotationMatrixY(std::numbers::pi_v<float> / 2.0f);
    // A quarter turn about y takes the x axis to +z and the z axis to -x; the one about x below
    // takes y to -z.
    EXPECT_NEAR(y[0][2], 1.0f, 1e-6f);
    EXPECT_NEAR(y[2][0], -1.0f, 1e-6f);
    EXPECT_EQ(y[1][1], 1.0f);
    const Matrix3x3 x = rotationMatrixX(std::numbers::pi_v<float> / 2.0f);
    EXPECT_NEAR(x[1][2], -1.0f, 1e-6f);
    EXPECT_NEAR(x[2][1], 1.0f, 1e-6f);

    Matrix4x4 m = scaling({3.0f, 4.0f, 5.0f});
    // Row 0 becomes (3, 4, 0), of length 5, so normalising it gives 0.6 and 0.8. The 9 goes into
    // the translation row, outside the 3 by 3 part.
    m[0][1] = 4.0f;
    m[3][0] = 9.0f;
    const Matrix3x3 upper = upperLeft3x3(m);
    EXPECT_EQ(upper[0][1], 4.0f);
    EXPECT_EQ(upper[0][3], 0.0f);
    EXPECT_EQ(trace(upper), 12.0f);
    const Matrix3x3 unit = normalizeRows(upper);
    EXPECT_FLOAT_EQ(unit[0][0], 0.6f);
    EXPECT_FLOAT_EQ(unit[0][1], 0.8f);
    EXPECT_FLOAT_EQ(unit[2][2], 1.0f);

    const Matrix4x4 identity = Matrix4x4::identity();
    // The differences are summed: |1 - 2| + |1 - 0| = 2, where the largest alone would be 1.
    EXPECT_EQ(absoluteDifference(identity, scaling({2.0f, 0.0f, 1.0f})), 2.0f);
    EXPECT_EQ(lerpMatrix(identity, scaling({3.0f, 1.0f, 1.0f}), 0.25f)[0][0], 1.5f);
    EXPECT_TRUE(isIdentity(identity));
    EXPECT_FALSE(isIdentity(translationMatrix({0.0f, 1e-7f, 0.0f})));
}

TEST(Math, projection_kinds) {
    EXPECT_TRUE(isOrthographic(scaling({2.0f, 2.0f, -1.0f})));
    EXPECT_FALSE(isOrthographic(perspective(1.0f, 1.0f, 0.1f, 1000.0f)));
    // A w element within a small tolerance of 0 or of 1 does not count as non-unit; 0.5 and -1 do.
    const std::pair<float, bool> wCases[] = {{0.0f, false},  {1.0f, false},         {0.5f, true},
                                             {1e-7f, false}, {1.0f + 1e-7f, false}, {-1.0f, true}};
    for (const auto& [w, nonUnit] : wCases) {
        Matrix4x4 m;
        m[3][3] = w;
        EXPECT_EQ(hasNonUnitW(m), nonUnit) << w;
    }
}

TEST(Math, a_perspective_projection_reads_back_its_planes_and_field_of_view) {
    const float fov = 1.1f;
    const Matrix4x4 p = perspective(fov, 4.0f / 3.0f, 0.1f, 1000.0f);
    // The far plane needs the loose bound. It follows from p[2][2] + 1, about -0.0002 here, while
    // floats just beyond 1 are 1.2e-7 apart, some 0.06 % of that.
    EXPECT_NEAR(projectionNearPlane(p), 0.1f, 0.1f * 0.001f);
    EXPECT_NEAR(projectionFarPlane(p), 1000.0f, 1000.0f * 0.001f);
    EXPECT_NEAR(projectionFovY(p), fov, fov * 0.001f);

    // An orthographic projection from -1 to 1 gives the minimums.
    const Matrix4x4 ortho = scaling({1.0f, 1.0f, -1.0f});
    // The results have lower limits, and this matrix falls to them. A limit does not replace a
    // NaN, as the all-zero matrix shows.
    EXPECT_EQ(projectionNearPlane(ortho), 0.00001f);
    EXPECT_EQ(projectionFovY(ortho), 0.01f);
    EXPECT_TRUE(std::isnan(projectionNearPlane(Matrix4x4())));
}

TEST(Math, split_projection_gives_both_factors_back) {
    // A product alone leaves the scale open, since a factor can move from the view to the
    // projection, so this view has scale 1.
    const Matrix4x4 view = transform({1.0f, 1.0f, 1.0f}, 0.3f, 0.2f, {2.0f, -1.0f, -6.0f});
    const Matrix4x4 projection = perspective(0.9f, 16.0f / 9.0f, 0.5f, 400.0f);
    Matrix4x4 splitView, splitProjection;
    Math::splitProjection(view * projection, splitView, splitProjection);
    EXPECT_TRUE(near(splitView, view, 1e-4f));
    EXPECT_TRUE(near(splitProjection, projection, 1e-3f));
}

TEST(Math, a_matrix_that_does_not_split_gives_the_identity_and_itself) {
    // m_03 = 0 divides by zero: NaN where m_02 is 0 too, an infinity where it is not.
    Matrix4x4 infinite = perspective(1.0f, 1.0f, 1.0f, 10.0f);
    // This makes the infinity of the two cases, which a check for NaN alone would miss.
    infinite[0][2] = 0.5f;
    infinite[0][3] = 0.0f;
    for (const Matrix4x4& m : {Matrix4x4::identity(), infinite}) {
        // Starts as something other than the identity, to show that the function writes it.
        Matrix4x4 view = scaling({2.0f, 2.0f, 2.0f}), projection;
        Math::splitProjection(m, view, projection);
        EXPECT_EQ(view, Matrix4x4::identity());
        EXPECT_EQ(projection, m);
    }
}

TEST(Math, random_floats_follow_the_linear_congruential_step) {
    // From 0 the step leaves just the increment 1013904223, which is 0x3C6EF35F. The result is its
    // low 24 bits over 2^24; a float holds 24 bits exactly, so the value cannot round up to 1.
    uint32_t state = 0;
    EXPECT_EQ(nextRandomFloat(state), static_cast<float>(0x6EF35F) / 16777216.0f);
    EXPECT_EQ(state, 0x3C6EF35Fu);
    EXPECT_NEAR(static_cast<float>(0x6EF35F) / 16777216.0f, 0.4334010f, 1e-7f);
    const float next = nextRandomFloat(state);
    EXPECT_EQ(state, 0x3C6EF35Fu * 1664525u + 1013904223u);
    EXPECT_GE(next, 0.0f);
    EXPECT_LT(next, 1.0f);
}

TEST(Math, barycentric_coordinates_of_a_triangle) {
    const Vector4 a{1.0f, 1.0f, 0.0f, 0.0f}, b{5.0f, 1.0f, 0.0f, 0.0f}, c{1.0f, 3.0f, 0.0f, 0.0f};
    const Vector4 atA = barycentric2D(a, a, b, c), atB = barycentric2D(b, a, b, c), atC = barycentric2D(c, a, b, c);
    EXPECT_EQ(atA.x, 0.0f);
    EXPECT_EQ(atA.y, 0.0f);
    EXPECT_EQ(atB.x, 1.0f);
    EXPECT_EQ(atB.y, 0.0f);
    EXPECT_EQ(atC.x, 0.0f);
    EXPECT_EQ(atC.y, 1.0f);
    // x is the weight of b and y that of c. From a, this point is one of the four units towards b,
    // 0.25, and one of the two towards c, 0.5, which leaves 0.25 for a.
    const Vector4 inside = barycentric2D({2.0f, 2.0f, 0.0f, 0.0f}, a, b, c);
    EXPECT_FLOAT_EQ(inside.x, 0.25f);
    EXPECT_FLOAT_EQ(inside.y, 0.5f);
    // With all corners the same the area is 0, and dividing by it gives no finite number.
    EXPECT_FALSE(std::isfinite(barycentric2D(c, a, a, a).x));
}

TEST(Math, interpolated_matrices_blend_only_the_chosen_parts) {
    Matrix4x4 from, to;
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            from[r][c] = 0.0f;
            to[r][c] = 8.0f;
        }
    }
    // The flags after the weight choose, in order, the translation in row 3, the upper-left 3 by 3
    // and the last column. Chosen elements come to 8 * 0.25 = 2, and the rest are taken from the
    // second matrix as 8.
    const Matrix4x4 rows = interpolateTransform(from, to, 0.25f, false, true, false);
    EXPECT_EQ(rows[1][2], 2.0f);
    EXPECT_EQ(rows[1][3], 8.0f);
    EXPECT_EQ(rows[3][0], 8.0f);
    const Matrix4x4 moved = interpolateTransform(from, to, 0.25f, true, false, true);
    EXPECT_EQ(moved[0][0], 8.0f);
    EXPECT_EQ(moved[3][2], 2.0f);
    EXPECT_EQ(moved[0][3], 2.0f);
    EXPECT_EQ(moved[3][3], 2.0f);
}

TEST(Math, a_mirrored_transform_decomposes_and_rebuilds_to_itself) {
    const Matrix4x4 m = transform({-1.0f, 2.0f, 3.0f}, 0.8f, -0.3f, {4.0f, -5.0f, 6.0f});
    const DecomposedTransform parts(m);
    ASSERT_TRUE(parts.valid);
    EXPECT_TRUE(parts.negativeDeterminant);
    EXPECT_FLOAT_EQ(parts.translation.x, 4.0f);
    EXPECT_FLOAT_EQ(parts.translation.y, -5.0f);
    EXPECT_FLOAT_EQ(parts.translation.z, 6.0f);
    // A rotation cannot hold a mirror, so the scale has to carry the sign. Which axes do so is
    // left open: only the size is checked here, and the rebuild shows that signs and orientation
    // fit together.
    EXPECT_NEAR(std::fabs(parts.scale.y), 2.0f, 1e-5f);
    EXPECT_NEAR(length(parts.orientation), 1.0f, 1e-5f);
    EXPECT_TRUE(
        near(rebuildInterpolated(parts.orientation, parts.scale, parts.skew, parts.translation, parts.perspective), m));
}

TEST(Math, skew_and_perspective_survive_decomposition) {
    Matrix4x4 skewed = Matrix4x4::identity();
    skewed[1][0] = 0.3f;   // row 1 sheared by row 0
    skewed[2][1] = -0.2f;  // row 2 sheared by row 1
    Matrix4x4 m =
        scaling({1.5f, 0.5f, 2.0f}) * skewed * widened(rotationMatrixX(2.5f)) * translationMatrix({0.5f, 3.0f, 0.0f});
    // With no z translation m_33 stays 1, so nothing is divided out before the rebuild.
    Matrix4x4 withPerspective = Matrix4x4::identity();
    // Multiplied from the right, this takes a quarter of the z column from the last one; a z
    // translation of 4 would bring m_33 to 1 - 0.25 * 4 = 0.
    withPerspective[2][3] = -0.25f;
    m = m * withPerspective;

    const DecomposedTransform parts(m);
    ASSERT_TRUE(parts.valid);
    EXPECT_FALSE(parts.negativeDeterminant);
    EXPECT_NE(parts.skew.x, 0.0f);
    EXPECT_NE(parts.skew.z, 0.0f);
    EXPECT_TRUE(
        near(rebuildInterpolated(parts.orientation, parts.scale, parts.skew, parts.translation, parts.perspective), m));
}

TEST(Math, matrices_without_a_decomposition_leave_the_outputs_alone) {
    Matrix4x4 noW = Matrix4x4::identity();
    noW[3][3] = 0.0f;
    const Matrix4x4 flat = scaling({1.0f, 0.0f, 1.0f});
    for (const Matrix4x4& m : {noW, flat}) {
        EXPECT_FALSE(DecomposedTransform(m).valid);
        // One matrix has no w to divide by and the other squashes y to zero, so neither can be
        // taken apart. The sevens, and mirrored set to true, show that a failed call does not
        // write its results.
        Vector4 untouched{7.0f, 7.0f, 7.0f, 7.0f};
        Vector4 orientation = untouched, scale = untouched, skew = untouched, translation = untouched,
                perspective = untouched;
        bool mirrored = true;
        EXPECT_FALSE(decompose(m, orientation, scale, skew, translation, perspective, mirrored));
        EXPECT_EQ(orientation.x, 7.0f);
        EXPECT_EQ(perspective.w, 7.0f);
        EXPECT_TRUE(mirrored);
    }
}

// On each instruction set the batches run on.
TEST(Math, decomposing_in_batches_gives_the_bits_of_one_by_one) {
    // Inputs for the special cases follow: w at 2.5, which has to be divided out, w close to zero,
    // a perspective part, skew, a NaN and an infinity.
    Matrix4x4 scaledW = transform({1.0f, 2.0f, 0.5f}, 0.4f, 0.2f, {3.0f, 4.0f, 5.0f});
    for (float& value : scaledW.m[3]) value *= 2.5f;
    Matrix4x4 noW = Matrix4x4::identity();
    noW[3][3] = 1e-8f;
    Matrix4x4 withPerspective = transform({1.0f, 1.0f, 1.0f}, 0.3f, 0.0f, {0.0f, 1.0f, 0.0f});
    withPerspective[2][3] = -0.25f;
    Matrix4x4 skewed = transform({1.5f, 0.5f, 2.0f}, 2.5f, 1.0f, {0.5f, 3.0f, 0.0f});
    skewed[1][0] += 0.3f;
    skewed[2][1] -= 0.2f;
    Matrix4x4 withNaN = transform({1.0f, 1.0f, 1.0f}, 0.1f, 0.0f, {1.0f, 2.0f, 3.0f});
    withNaN[1][1] = std::numeric_limits<float>::quiet_NaN();
    Matrix4x4 farAway = transform({1.0f, 1.0f, 1.0f}, 0.5f, 0.0f, {1.0f, 2.0f, 3.0f});
    farAway[3][0] = std::numeric_limits<float>::infinity();
    // These 12 and the 18 added below make 30, which is 16 + 8 + 4 + 2, or 3 * 8 + 4 + 2.
    std::vector<Matrix4x4> matrices = {Matrix4x4::identity(),
                                       transform({1.0f, 2.0f, 3.0f}, 0.2f, 0.1f, {9.0f, 8.0f, 7.0f}),
                                       transform({-1.0f, 2.0f, 3.0f}, 0.8f, -0.3f, {4.0f, -5.0f, 6.0f}),
                                       scaledW,
                                       noW,
                                       scaling({1.0f, 0.0f, 1.0f}),
                                       withPerspective,
                                       skewed,
                                       withNaN,
                                       farAway,
                                       transform({1e-3f, 1e3f, 1.0f}, 3.0f, 2.0f, {1e6f, -1e6f, 0.0f}),
                                       transform({1.0f, -1.0f, -1.0f}, 1.2f, 0.7f, {0.0f, 0.0f, 0.0f})};
    // Every turn of the quaternion's four cases, and a count that takes a batch of sixteen (on
    // AVX-512) or batches of eight, one of eight or four after them, and a remainder.
    for (int k = 0; k < 18; k++)
        matrices.push_back(
            transform({1.0f + k * 0.1f, 1.0f, 0.5f}, k * 0.45f, k * 0.3f - 2.0f, {k * 1.0f, 0.0f, 1.0f}));

    // Bits rather than floats, because a NaN never equals itself and -0 equals +0: comparing
    // floats would fail on the one and overlook the other. The two flags are included, so a matrix
    // refused by one path must be refused by the other.
    const auto bits = [](const DecomposedTransform& d) {
        std::vector<uint32_t> words;
        for (const Vector4& v : {d.orientation, d.scale, d.skew, d.translation, d.perspective})
            for (int i = 0; i < 4; i++) words.push_back(std::bit_cast<uint32_t>(v[i]));
        words.push_back(d.negativeDeterminant);
        words.push_back(d.valid);
        return words;
    };
    const std::pair<BatchInstructions, const char*> sets[] = {{BatchInstructions::sse2, " with SSE2"},
                                                              {BatchInstructions::avx2, " with AVX2"},
                                                              {BatchInstructions::avx512, " with AVX-512"}};
    for (const auto& [instructions, with] : sets) {
        if (!hasBatchInstructions(instructions)) continue;
        // Sized up front, because the jobs point into it and later growth would move the elements.
        std::vector<DecomposedTransform> batched(matrices.size());
        std::vector<DecompositionJob> jobs;
        for (size_t i = 0; i < matrices.size(); i++) jobs.push_back({&matrices[i], &batched[i]});
        decomposeAll(jobs.data(), jobs.size(), instructions);
        for (size_t i = 0; i < matrices.size(); i++)
            EXPECT_EQ(bits(batched[i]), bits(DecomposedTransform(matrices[i]))) << i << with;
    }
    // The sets that are available have been checked by now; the skip only reports that the wider
    // ones did not run.
    if (!hasBatchInstructions(BatchInstructions::avx2))
        GTEST_SKIP() << "SSE2 only: this build or this processor has no AVX2 batches";
}

TEST(Math, interpolating_components_at_zero_takes_flagged_parts_from_the_start) {
    const DecomposedTransform from(transform({1.0f, 2.0f, 3.0f}, 0.2f, 0.1f, {1.0f, 1.0f, 1.0f}));
    const DecomposedTransform to(transform({-2.0f, 1.0f, 1.0f}, 1.4f, -0.5f, {9.0f, 8.0f, 7.0f}));
    ASSERT_TRUE(from.valid && to.valid && to.negativeDeterminant);

    // The first three flags stand for translation, orientation and scale, and the last one picks
    // slerp. At weight 0 a flagged part equals the start and an unflagged one the end, so the
    // result has the start's scale and is not mirrored, although the end is.
    const DecomposedTransform moved = interpolateComponents(from, to, 0.0f, true, false, true, false, false, false);
    EXPECT_EQ(moved.translation.x, from.translation.x);
    EXPECT_EQ(moved.scale.z, from.scale.z);
    EXPECT_EQ(moved.orientation.w, to.orientation.w);
    EXPECT_TRUE(moved.valid);
    EXPECT_FALSE(moved.negativeDeterminant);

    for (bool slerp : {false, true}) {
        const DecomposedTransform turned = interpolateComponents(from, to, 0.0f, false, true, false, true, true, slerp);
        EXPECT_NEAR(turned.orientation.x, from.orientation.x, 1e-6f);
        EXPECT_NEAR(turned.orientation.w, from.orientation.w, 1e-6f);
        EXPECT_EQ(turned.translation.x, to.translation.x);
        EXPECT_EQ(turned.skew.y, from.skew.y);
    }
}

TEST(Math, slerp_weighs_by_the_angle_between_the_orientations) {
    const DecomposedTransform from(widened(rotationMatrixX(0.4f)));
    const DecomposedTransform to(widened(rotationMatrixY(2.2f)));
    const Vector4 q0 = from.orientation;
    // The shorter way round.
    const Vector4 q1 = dot(q0, to.orientation) > 0.0f ? to.orientation : to.orientation * -1.0f;
    for (float t : {0.0f, 0.3f, 0.5f, 1.0f}) {
        // The rule with the library's functions: q0 + sin(t theta) / sin(theta) (q1 - q0), normalised.
        const float theta = std::acos(dot(q0, q1));
        // The weight runs from 0 at t = 0 to 1 at t = 1. The cosine of theta is cos(0.2) *
        // cos(1.1), about 0.44, so theta is near 1.11 and t = 0.5 gives a weight of 0.59; a plain
        // linear blend would not pass.
        const Vector4 q = q0 + (q1 - q0) * (std::sin(t * theta) / std::sin(theta));
        const Vector4 expected = q * (1.0f / length(q));
        const Vector4 actual = interpolateComponents(from, to, t, false, true, false, false, false, true).orientation;
        for (int i = 0; i < 4; i++) EXPECT_NEAR(actual[i], expected[i], 2e-5f) << "t " << t << " component " << i;
    }
}

TEST(Math, orientations_interpolate_the_shorter_way_round) {
    const DecomposedTransform from(Matrix4x4::identity());
    const DecomposedTransform to(widened(rotationMatrixY(0.8f)));
    // A quaternion and its negation are the same rotation.
    DecomposedTransform flipped = to;
    // Blending straight towards the negated quaternion would go the long way round, so a negative
    // dot product has to turn the sign first.
    flipped.orientation = to.orientation * -1.0f;
    // A turn of 0.8 is an angle of 0.4 between the quaternions. By the slerp rule of the test
    // above, the weight half way is 0.5 / cos(0.2) = 0.51, which lands near 0.204 instead of 0.2;
    // w is then 0.9792 against 0.9801, inside the 1e-3 allowed below.
    for (bool slerp : {false, true}) {
        const Vector4 direct =
            interpolateComponents(from, to, 0.5f, false, true, false, false, false, slerp).orientation;
        const Vector4 other =
            interpolateComponents(from, flipped, 0.5f, false, true, false, false, false, slerp).orientation;
        for (int i = 0; i < 4; i++) EXPECT_NEAR(direct[i], other[i], 1e-6f);
        EXPECT_NEAR(length(direct), 1.0f, 1e-6f);
        // Half way, for a small turn, is close to half the angle.
        EXPECT_NEAR(direct.w, std::cos(0.2f), 1e-3f);
    }
}

}  // namespace
}  // namespace Zorv
