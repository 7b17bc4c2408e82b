#include "zorv/raster_shader.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace Zorv {
namespace {

TEST(Multisampling, a_device_that_cannot_place_samples_gets_one_sample_whatever_was_asked) {
    for (uint32_t count : {1u, 2u, 4u, 8u}) {
        const brell::RenderMultisampling multisampling = RasterShader::makeMultisampling(count, false);
        EXPECT_EQ(multisampling.sampleCount, 1u) << count;
        EXPECT_FALSE(multisampling.sampleLocationsEnabled) << count;
    }
}

TEST(Multisampling, places_each_sample_count_at_distinct_positions_inside_the_pixel) {
    EXPECT_FALSE(RasterShader::makeMultisampling(1, true).sampleLocationsEnabled);
    for (uint32_t count : {2u, 4u, 8u}) {
        const brell::RenderMultisampling multisampling = RasterShader::makeMultisampling(count, true);
        EXPECT_EQ(multisampling.sampleCount, count);
        EXPECT_TRUE(multisampling.sampleLocationsEnabled);
        std::set<std::pair<int, int>> positions;
        for (uint32_t i = 0; i < count; i++) {
            const brell::RenderMultisamplingLocation location = multisampling.sampleLocations[i];
            EXPECT_GE(location.x, -8);
            EXPECT_LE(location.x, 7);
            EXPECT_GE(location.y, -8);
            EXPECT_LE(location.y, 7);
            positions.insert({location.x, location.y});
        }
        EXPECT_EQ(positions.size(), count);
    }
    // The standard 4x pattern, a rotated grid.
    const brell::RenderMultisampling four = RasterShader::makeMultisampling(4, true);
    EXPECT_EQ(four.sampleLocations[0].x, -2);
    EXPECT_EQ(four.sampleLocations[0].y, -6);
    EXPECT_EQ(four.sampleLocations[3].x, 2);
    EXPECT_EQ(four.sampleLocations[3].y, 6);
}

}  // namespace
}  // namespace Zorv
