/*
 * Checks how directional lights are reduced to a single light record. Lights are added one at a
 * time and gathered by direction; the estimate takes the direction with the greatest summed
 * intensity and places the light along it at the given distance. If nothing with any weight was
 * added, a fixed warm light takes its place.
 */
#include "zorv/scene_light_estimator.h"

#include <gtest/gtest.h>

namespace Zorv {
namespace {

ConsoleLight light(uint8_t r, uint8_t g, uint8_t b, int8_t x, int8_t y, int8_t z, uint8_t kc = 0) {
    ConsoleLight l;
    // The bytes of each four-byte word stand in reverse, so red is at index 3 and x at index 11.
    l.bytes = {kc, b, g, r, 0, 0, 0, 0, 0, static_cast<uint8_t>(z), static_cast<uint8_t>(y), static_cast<uint8_t>(x)};
    return l;
}

TEST(SceneLightEstimator, without_lights_the_estimate_is_a_warm_light_from_above) {
    SceneLightEstimator estimator;
    estimator.addDirectionalLight(light(0, 0, 0, 0, 127, 0), false);  // black: no weight
    LightRecord out;
    const LightRecord& estimate = estimator.estimate(out, 1.5f, 25000.0f);
    EXPECT_EQ(&estimate, &out);
    // The direction (0.5, 1, 0) has a length of about 1.118, so y is 25000 / 1.118 = 22360.68 and
    // x half of that. The direction itself is stored without being normalised.
    EXPECT_NEAR(out.position[0], 11180.34f, 0.01f);
    EXPECT_NEAR(out.position[1], 22360.68f, 0.01f);
    EXPECT_EQ(out.position[2], 0.0f);
    EXPECT_EQ(out.direction[0], 0.5f);
    EXPECT_EQ(out.direction[1], 1.0f);
    EXPECT_FLOAT_EQ(out.diffuseColor[0], 1.2f);
    EXPECT_FLOAT_EQ(out.diffuseColor[1], 1.05f);
    EXPECT_FLOAT_EQ(out.diffuseColor[2], 0.9f);
    EXPECT_FLOAT_EQ(out.specularColor[0], 0.6f);
    EXPECT_FLOAT_EQ(out.specularColor[1], 0.525f);
    EXPECT_FLOAT_EQ(out.specularColor[2], 0.45f);
    EXPECT_EQ(out.pointRadius, 250.0f);
    EXPECT_EQ(out.attenuationRadius, 1e11f);
    EXPECT_EQ(out.spotFalloffCosine, 1.0f);
    EXPECT_EQ(out.attenuationExponent, 1.0f);
    EXPECT_EQ(out.groupBits, 1u);
}

TEST(SceneLightEstimator, lights_of_one_direction_merge_into_their_intensity_weighted_colour) {
    SceneLightEstimator estimator;
    estimator.addDirectionalLight(light(255, 0, 0, 0, -127, 0), false);
    estimator.addDirectionalLight(light(0, 0, 255, 127, 0, 0), false);  // as strong, met later
    estimator.addDirectionalLight(light(0, 255, 0, 0, -127, 0), false);
    estimator.addDirectionalLight(light(0, 0, 255, 0, 0, 127, 9), true);  // a point light, skipped
    // Red and green share the downward entry and blue has its own. Two lights outweigh one, so the
    // result is half red, half green and no blue.
    ASSERT_EQ(estimator.directionalLights.size(), 2u);
    LightRecord out;
    estimator.estimate(out, 1.0f, 100.0f);
    EXPECT_EQ(out.direction[1], -1.0f);
    EXPECT_FLOAT_EQ(out.position[1], -100.0f);
    EXPECT_FLOAT_EQ(out.diffuseColor[0], 0.5f);
    EXPECT_FLOAT_EQ(out.diffuseColor[1], 0.5f);
    EXPECT_EQ(out.diffuseColor[2], 0.0f);

    // Of two equal sums the first met wins.
    SceneLightEstimator tie;
    tie.addDirectionalLight(light(0, 255, 0, 127, 0, 0), false);
    tie.addDirectionalLight(light(255, 0, 0, 0, 127, 0), false);
    tie.estimate(out, 1.0f, 100.0f);
    EXPECT_EQ(out.direction[0], 1.0f);
    EXPECT_EQ(out.diffuseColor[1], 1.0f);
}

}  // namespace
}  // namespace Zorv
