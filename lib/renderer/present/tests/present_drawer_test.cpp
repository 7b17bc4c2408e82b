/*
 * Checks what the drawer puts into a command list, by its recorded commands rather than by pixels.
 * Each draw() starts from a cleared list, and only() then picks the one command of a kind that the
 * call may record. The drawer itself lives as long as the fixture, so what it keeps between draws,
 * such as its descriptor set, carries over from one draw() to the next within a test. The bound
 * port supplies the brightness.
 */
#include "zorv/present_drawer.h"

#include <gtest/gtest.h>

#include "recording_library.h"
#include "test_pictures.h"
#include "testsupport/display_list_harness.h"
#include "zorv/shader_constants.h"
#include "zorv/vi.h"

namespace Zorv {
namespace {

using testsupport::Command;
using testsupport::RecordedCommand;
using testsupport::RecordingCommandList;
using Filtering = UserConfiguration::Filtering;

// The 238 passed here comes out as an output height of 240, which the fitting and the constants
// below count on.
VI vi640x240() { return picture16(0, 640, 238); }

class PresentDrawerTest : public ::testing::Test {
protected:
    void draw(const PresentDrawer::Source& source, uint32_t width, uint32_t height, Filtering filtering, const VI& vi,
              bool useVIOutputSize) {
        list.clear();
        list.begin();
        drawer.draw(&rig.device, &list, source, width, height, rig.library, filtering, vi, useVIOutputSize);
        list.end();
    }
    // EXPECT_EQ lets the test go on, so at(0) is what stops it, by throwing, when the command was
    // not recorded. Use the result before the next draw(), which clears the list.
    const RecordedCommand& only(Command command) {
        const auto found = list.commandsOf(command);
        EXPECT_EQ(found.size(), 1u);
        return *found.at(0);
    }

    RecordingLibrary rig;
    // Members are built in order of declaration: the list takes the address of the rig's device,
    // and the binding further down needs its port.
    RecordingCommandList list{&rig.device};
    PresentDrawer drawer;
    testsupport::FakePort port;
    testsupport::PortBinding binding{port};
    brell::RenderTexture* texture = nullptr;
};

TEST_F(PresentDrawerTest, the_image_is_fitted_and_centred_between_bars) {
    // The viewport is x, y, width, height but the scissor is left, top, right, bottom, so {240, 0,
    // 1440, 1080} and {240, 0, 1680, 1080} are the same area: 240 + 1440 = 1680.
    struct Case {
        uint32_t imageWidth, imageHeight;
        bool useVIOutputSize;
        uint32_t windowWidth, windowHeight;
        brell::RenderViewport viewport;
        brell::RenderRect scissor;
    };
    // The smaller of the two ratios wins. In the first case 1920 / 320 = 6 and 1080 / 240 = 4.5,
    // so the image is 1440 wide and starts at (1920 - 1440) / 2 = 240. Fitting the VI's 640 x 240
    // there would give scale 3 instead, so the case also shows that the source's size is used.
    const Case cases[] = {
        // 320 x 240 in 1920 x 1080: scale 4.5, bars left and right.
        {320, 240, false, 1920, 1080, {240, 0, 1440, 1080}, {240, 0, 1680, 1080}},
        // The VI's 640 x 240 in 1280 x 720: scale 2, bars above and below.
        {640, 240, true, 1280, 720, {0, 120, 1280, 480}, {0, 120, 1280, 600}},
    };
    for (const Case& c : cases) {
        PresentDrawer::Source source;
        source.width = c.imageWidth;
        source.height = c.imageHeight;
        draw(source, c.windowWidth, c.windowHeight, Filtering::Linear, vi640x240(), c.useVIOutputSize);
        const brell::RenderViewport& v = only(Command::setViewports).viewports.at(0);
        EXPECT_FLOAT_EQ(v.x, c.viewport.x);
        EXPECT_FLOAT_EQ(v.y, c.viewport.y);
        EXPECT_FLOAT_EQ(v.width, c.viewport.width);
        EXPECT_FLOAT_EQ(v.height, c.viewport.height);
        EXPECT_EQ(v.minDepth, 0.0f);
        EXPECT_EQ(v.maxDepth, 1.0f);
        const brell::RenderRect& s = only(Command::setScissors).rects.at(0);
        EXPECT_EQ(s.left, c.scissor.left);
        EXPECT_EQ(s.top, c.scissor.top);
        EXPECT_EQ(s.right, c.scissor.right);
        EXPECT_EQ(s.bottom, c.scissor.bottom);
        // One triangle from the vertex index alone.
        EXPECT_EQ(only(Command::setVertexBuffers).vertexBuffers.size(), 0u);
        const RecordedCommand& drawCall = only(Command::drawInstanced);
        EXPECT_EQ(drawCall.counts[0], 3u);
        EXPECT_EQ(drawCall.counts[1], 1u);
    }
}

TEST_F(PresentDrawerTest, constants_carry_the_shown_part_the_gamma_bit_and_the_brightness) {
    port.blendAmount = 0.25f;
    PresentDrawer::Source source;
    // The two scales differ so that swapped axes would show. The shown part is 2 * 640 / 2 = 640
    // by 3 * 240 / 2 = 360, smaller than the 700 x 400 texture that holds it.
    source.resolutionScale[0] = 2.0f;
    source.resolutionScale[1] = 3.0f;
    source.downsampleMultiplier = 2;
    source.width = 700;
    source.height = 400;
    for (const bool gammaBit : {true, false}) {
        VI vi = vi640x240();
        // Bit 3 of the status selects the exponent, about 1 / 2.2 when set and 1 when clear; the
        // second pass relies on vi640x240() leaving it clear.
        if (gammaBit) vi.status |= 0x8;
        draw(source, 1280, 720, Filtering::Nearest, vi, false);
        const auto constants = only(Command::setGraphicsPushConstants).pushConstantsAs<VideoInterfaceCB>();
        EXPECT_FLOAT_EQ(constants.videoResolution[0], 2.0f * 640.0f / 2.0f);
        EXPECT_FLOAT_EQ(constants.videoResolution[1], 3.0f * 240.0f / 2.0f);
        EXPECT_EQ(constants.textureResolution[0], 700.0f);
        EXPECT_EQ(constants.textureResolution[1], 400.0f);
        EXPECT_EQ(constants.gamma, gammaBit ? 0.45454544f : 1.0f);
        EXPECT_EQ(constants.brightness, 0.25f);
    }
}

TEST_F(PresentDrawerTest, the_set_is_made_again_only_when_the_sampler_changes) {
    PresentDrawer::Source source;
    source.width = 320;
    source.height = 240;
    struct Step {
        Filtering filtering;
        const OwnedPipelinePair* pipeline;
        uint32_t builds;
    };
    const ShaderLibrary& library = rig.library;
    // The count is cumulative. Anti-aliased pixel scaling changes the pipeline but not the count,
    // since it shares the linear sampler, and so does the step back to Linear.
    const Step steps[] = {{Filtering::Nearest, &library.videoInterfaceNearest, 1},
                          {Filtering::Linear, &library.videoInterfaceLinear, 2},
                          {Filtering::AntiAliasedPixelScaling, &library.videoInterfaceAlt, 2},
                          {Filtering::Linear, &library.videoInterfaceLinear, 2}};
    for (const Step& step : steps) {
        draw(source, 640, 480, step.filtering, vi640x240(), false);
        EXPECT_EQ(drawer.descriptorSetBuilds(), step.builds);
        EXPECT_EQ(only(Command::setPipeline).pipeline, step.pipeline->pipeline.get());
        EXPECT_EQ(only(Command::setGraphicsPipelineLayout).pipelineLayout, step.pipeline->layout.get());
        EXPECT_EQ(only(Command::setGraphicsDescriptorSet).index, 0u);
    }
}

}  // namespace
}  // namespace Zorv
