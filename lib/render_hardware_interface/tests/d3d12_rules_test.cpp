/*
 * Checks the Direct3D 12 back end's decisions that need no device: which adapter to take, which
 * capabilities to report, and how buffers and texture views are shaped. Adapters are described by
 * plain AdapterFacts records and offered one by one to an AdapterChoice, as an enumeration loop
 * would do it. The remaining tests pass small descriptions to rule functions and compare the
 * results with constants or literal values.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "d3d12_rules.h"

namespace brell::d3d12rules {
namespace {

// Builds an adapter that is accepted as it stands, so a test can spoil one field and know that
// this field caused the refusal.
AdapterFacts hardware(const char* name, uint64_t memory) {
    AdapterFacts facts;
    facts.name = name;
    facts.dedicatedVideoMemory = memory;
    facts.deviceCreated = true;
    return facts;
}

// The index of the adapter left taken after offering them in order, or -1.
int choose(const std::vector<AdapterFacts>& adapters, const char* preferred) {
    AdapterChoice choice(preferred);
    int taken = -1;
    for (size_t i = 0; i < adapters.size() && !choice.finished(); ++i) {
        if (choice.offer(adapters[i])) taken = int(i);
    }
    return taken;
}

TEST(AdapterChoice, picks_by_memory_and_stops_at_the_preferred_name) {
    // With equal memory the first adapter stays; a later one must have more to replace it.
    const std::vector<AdapterFacts> equal = {hardware("A", 4096), hardware("B", 4096)};
    EXPECT_EQ(choose(equal, ""), 0);
    const std::vector<AdapterFacts> three = {hardware("A", 1), hardware("B", 2), hardware("C", 3)};
    // A is taken first, then B, and the search stops before C, which has more memory and would
    // otherwise win. A name that matches nothing leaves the choice to memory, so C is taken.
    EXPECT_EQ(choose(three, "B"), 1);
    EXPECT_EQ(choose(three, "nothing like it"), 2);
    EXPECT_EQ(choose({hardware("", 1), hardware("X", 9)}, ""), 0);
}

TEST(AdapterChoice, takes_no_adapter_that_cannot_run_the_renderer) {
    // All four refused adapters have plenty of memory, so a lack of it cannot explain the result.
    AdapterFacts software = hardware("WARP", 1u << 30);
    software.remoteOrSoftware = true;
    AdapterFacts noDevice = hardware("old", 1u << 30);
    noDevice.deviceCreated = false;
    AdapterFacts shaderModel5 = hardware("sm5", 1u << 30);
    shaderModel5.shaderModel = 0x51;
    AdapterFacts queryFailed = hardware("broken", 1u << 30);
    queryFailed.shaderModelResult = 0x80004005;
    // Each adapter is offered alone, so -1 means that it was refused and not outbid.
    for (const AdapterFacts& facts : {software, noDevice, shaderModel5, queryFailed}) {
        EXPECT_EQ(choose({facts}, ""), -1) << facts.name;
    }
    AdapterFacts oldRuntime = hardware("old runtime", 1);
    // A runtime that does not know the shader model asked about answers with this error, so it
    // alone does not rule the adapter out, unlike the general failure above.
    oldRuntime.shaderModelResult = RESULT_INVALID_ARGUMENT;
    EXPECT_EQ(choose({oldRuntime}, ""), 0);
    EXPECT_STREQ(noDeviceMessage, "Unable to create a D3D12 device with the required features.\n");
}

TEST(DeviceCapabilities, follow_the_feature_queries_and_memory) {
    // The limit is exclusive: exactly 512 MiB is not enough, and one byte more is.
    EXPECT_FALSE(preferHDR(512ull << 20));
    EXPECT_TRUE(preferHDR((512ull << 20) + 1));

    const RenderDeviceCapabilities none = deviceCapabilities({}, 0);
    EXPECT_FALSE(none.raytracing || none.sampleLocations || none.resolveModes || none.uma);
    // These capabilities hold even when every query came back empty, so they do not depend on the
    // queries.
    EXPECT_TRUE(none.geometryShader && none.descriptorIndexing && none.presentWait);
    EXPECT_EQ(none.maxTextureSize, 16384u);

    FeatureQueries all{true, 1, true, 11, true, true};
    const RenderDeviceCapabilities full = deviceCapabilities(all, 1ull << 32);
    EXPECT_TRUE(full.raytracing && full.raytracingStateUpdate && full.sampleLocations && full.resolveModes &&
                full.uma && full.preferHDR);
    // Tiers are written as ten times their number: 10 is tier 1.0, which has ray tracing but
    // cannot add to an existing state object; that needs 11.
    all.raytracingTier = 10;
    EXPECT_FALSE(deviceCapabilities(all, 0).raytracingStateUpdate);
    EXPECT_TRUE(deviceCapabilities(all, 0).raytracing);
}

TEST(BufferRules, constant_buffers_are_256_wide_and_heaps_set_the_first_state) {
    struct Case {
        RenderBufferFlags flags;
        RenderHeapType heap;
        uint64_t size;
        uint64_t width;
        uint32_t state;
    };
    // Only the constant buffer is widened, from 1 byte to 256. An upload heap fixes the state to
    // generic read, 0xAC3, and the last case adds the acceleration structure bit, 0x400000, to it.
    const Case cases[] = {
        {RenderBufferFlag::CONSTANT, RenderHeapType::DEFAULT, 1, 256, RESOURCE_STATE_COMMON},
        {RenderBufferFlag::VERTEX, RenderHeapType::DEFAULT, 1, 1, RESOURCE_STATE_COMMON},
        {RenderBufferFlag::NONE, RenderHeapType::UPLOAD, 8, 8, RESOURCE_STATE_GENERIC_READ},
        {RenderBufferFlag::NONE, RenderHeapType::READBACK, 8, 8, RESOURCE_STATE_COPY_DEST},
        {RenderBufferFlag::ACCELERATION_STRUCTURE, RenderHeapType::UPLOAD, 8, 8, 0x400AC3},
    };
    for (const Case& c : cases) {
        const RenderBufferDesc desc{c.size, c.heap, c.flags};
        EXPECT_EQ(bufferResourceWidth(desc), c.width);
        EXPECT_EQ(bufferInitialState(desc), c.state);
    }
    EXPECT_TRUE(bufferAllowsUnorderedAccess(RenderBufferFlag::ACCELERATION_STRUCTURE_SCRATCH));
    EXPECT_FALSE(bufferAllowsUnorderedAccess(RenderBufferFlag::STORAGE));
}

TEST(TextureViewRules, ranges_mappings_and_shapes) {
    // The arguments are the requested count, the total and the first index. Ten from index 2 of 4
    // leaves 2, and the all-ones count means everything that remains.
    EXPECT_EQ(clampedViewCount(10, 4, 2), 2u);
    EXPECT_EQ(clampedViewCount(0xFFFFFFFFu, 6, 0), 6u);
    EXPECT_EQ(clampedViewCount(1, 4, 2), 1u);

    EXPECT_EQ(componentMapping({}), DEFAULT_COMPONENT_MAPPING);
    const RenderComponentMapping swizzled{RenderSwizzle::ONE, RenderSwizzle::ZERO, RenderSwizzle::R, RenderSwizzle::A};
    // Each channel takes three bits, lowest first, with 0 to 3 for R to A, 4 for zero and 5 for
    // one. Bit 12 is set as well, as Direct3D 12 expects of every mapping.
    EXPECT_EQ(componentMapping(swizzled), 5u | (4u << 3) | (0u << 6) | (3u << 9) | (1u << 12));

    const SrvShape cubes = textureSrvShape(RenderTextureViewDimension::TEXTURE_CUBE, 12, false);
    EXPECT_EQ(cubes.dimension, SrvDimension::TEXTURECUBEARRAY);
    // Six layers make a cube, so 12 give an array of two, while exactly 6 give a plain cube.
    EXPECT_EQ(cubes.numCubes, 2u);
    EXPECT_EQ(textureSrvShape(RenderTextureViewDimension::TEXTURE_CUBE, 6, false).dimension, SrvDimension::TEXTURECUBE);
    EXPECT_EQ(textureSrvShape(RenderTextureViewDimension::TEXTURE_2D, 1, true).dimension, SrvDimension::TEXTURE2DMS);
    EXPECT_EQ(textureSrvShape(RenderTextureViewDimension::TEXTURE_2D, 3, false).dimension, SrvDimension::TEXTURE2DARRAY);
    EXPECT_EQ(textureUavDimension(RenderTextureViewDimension::TEXTURE_1D, 2), UavDimension::TEXTURE1DARRAY);
    // Direct3D 12 has no unordered access view of a cube, hence UNKNOWN.
    EXPECT_EQ(textureUavDimension(RenderTextureViewDimension::TEXTURE_CUBE, 6), UavDimension::UNKNOWN);
}

}  // namespace
}  // namespace brell::d3d12rules
