#include "zorv/raster_shader.h"

#include <span>

namespace Zorv {

namespace {

using Location = brell::RenderMultisamplingLocation;

// In brell's units, sixteenths of a pixel from the pixel's centre.
constexpr Location twoSamples[] = {{4, 4}, {-4, -4}};
constexpr Location fourSamples[] = {{-2, -6}, {6, -2}, {-6, 2}, {2, 6}};
constexpr Location eightSamples[] = {{1, -3}, {-1, 3}, {5, 1}, {-3, -5}, {-5, 5}, {-7, -1}, {3, 7}, {7, -7}};

std::span<const Location> standardLocations(uint32_t sampleCount) {
    switch (sampleCount) {
        case 2:
            return twoSamples;
        case 4:
            return fourSamples;
        case 8:
            return eightSamples;
        default:
            return {};
    }
}

}  // namespace

brell::RenderMultisampling RasterShader::makeMultisampling(uint32_t sampleCount, bool sampleLocationsSupported) {
    brell::RenderMultisampling multisampling;
    if (!sampleLocationsSupported) return multisampling;
    multisampling.sampleCount = sampleCount;
    if (sampleCount < 2) return multisampling;
    multisampling.sampleLocationsEnabled = true;
    const std::span<const Location> locations = standardLocations(sampleCount);
    for (size_t i = 0; i < locations.size(); i++) multisampling.sampleLocations[i] = locations[i];
    return multisampling;
}

}  // namespace Zorv
