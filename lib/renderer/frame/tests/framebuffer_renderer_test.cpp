/*
 * Prepares framebuffer pairs from hand-built draw calls and checks the renderer twice: first the
 * instructions it makes of them, then the commands it records. The fixture sets up one workload, a
 * colour and a depth target and a shader cache with finished pipelines. A test adds projections
 * and draw calls to a pair, passes a description to addFramebuffer and reads instructions() or
 * pairState(). If it needs the commands, it calls record(), which runs upload, setup, each pair
 * and the post effects in that order on one command list. That list is shared and cleared at every
 * call, so results must be read before recording again.
 */
#include "zorv/framebuffer_renderer.h"

#include <gtest/gtest.h>

#include "recording_library.h"
#include "testsupport/display_list_harness.h"
#include "zorv/render_target.h"
#include "zorv/render_worker.h"
#include "zorv/shader_cache.h"
#include "zorv/workload.h"

namespace Zorv {
namespace {

using testsupport::Command;
using Type = FramebufferRenderer::InstructionType;

// The first four go into a call's omL word and the last two into omH. omFill and omCopy are the
// values 3 and 2 of one two-bit field, so a call can have only one of them, and omZDecal needs
// both bits of its own field.
constexpr uint32_t omZCompare = 1u << 4;
constexpr uint32_t omZUpdate = 1u << 5;
constexpr uint32_t omAlphaAccumulate = 1u << 8;
constexpr uint32_t omZDecal = 3u << 10;
constexpr uint32_t omFill = 3u << 20;
constexpr uint32_t omCopy = 2u << 20;

// A 320 by 240 console screen drawn at twice its size into a 640 by 480 pair of targets.
class FramebufferRendererTest : public ::testing::Test {
protected:
    FramebufferRendererTest() {
        cache.setupUberShader(&rig.device, brell::RenderShaderFormat::SPIRV, rig.library, {});
        // Tests compare instruction pipelines with those of the uber shader by pointer, so the
        // pipelines must exist before any draw is prepared.
        cache.getUberShader()->waitForPipelineCreation();
        color.setupColor(&worker, 640, 480);
        depth.setupDepth(&worker, 640, 480);
        workload.reset();
        DrawData& data = workload.drawData;
        // Half sizes of 160 and 120 about the centre (160, 120) cover the whole 320 by 240 screen.
        // The entry lands at index 1, after the one that reset() leaves, and that is the index
        // addProjection uses by default. Viewport, clip ratios and origin belong together, with
        // four ratios to each viewport.
        data.rspViewports.push_back({{160.0f, 120.0f, 0.5f}, {160.0f, 120.0f, 0.5f}});
        data.clipRatios.insert(data.clipRatios.end(), {1, 1, -1, -1});
        data.viewportOrigins.push_back(noOrigin);
        // Areas, scissors and rectangles count in quarter pixels: 1280 / 4 = 320 and 960 / 4 =
        // 240.
        pair().drawColorArea = {0, 0, 1280, 960};
        renderer.resetFramebuffers(&worker, false, 1.0f, {});
    }
    FramebufferPair& pair() { return workload.framebufferPairs[0]; }
    // A single triangle over the full screen. The mode words are stored both in the call and in
    // its shader description, so a test that wants other modes should pass them here and not set
    // one copy afterwards.
    DrawCall call(uint32_t omL = 0, uint32_t omH = 0) {
        DrawCall c;
        c.scissor = {0, 0, 1280, 960};
        c.rect = {0, 0, 1280, 960};
        c.triangleCount = 1;
        c.omL = omL;
        c.omH = omH;
        c.shaderDescription.omL = omL;
        c.shaderDescription.omH = omH;
        return c;
    }
    void addProjection(uint32_t type, uint32_t transformIndex = 1) { pair().addProjection(transformIndex, type); }
    // Describes pair 0 with the scale that matches its targets, 640 / 320 and 480 / 240. Tests
    // that widen the target have to change resolutionScale and targetWidth together.
    FramebufferRenderer::PairDescription description() {
        FramebufferRenderer::PairDescription d;
        d.worker = &worker;
        d.targets = &targets();
        d.workload = &workload;
        d.nativeWidth = 320;
        d.targetWidth = 640;
        d.targetHeight = 480;
        d.shaderCache = &cache;
        d.resolutionScale = {2.0f, 2.0f, 1.0f, 1.0f};
        return d;
    }
    // The key is the same each time, so a test can ask again after recording and compare the bound
    // framebuffers with this entry's.
    RenderTargetPairCache::Entry& targets() {
        RenderTargetPairDescription key;
        key.targetIndex = 1;
        return pairs.get(key, &color, &depth);
    }
    testsupport::RecordingCommandList& recorded() {
        return static_cast<testsupport::RecordingCommandList&>(*worker.commandList);
    }
    // Records the prepared frame's pair 0.
    const testsupport::RecordingCommandList& record() {
        // Nothing is submitted: the commands are only read back. The returned reference is to the
        // worker's live list, so pointers taken from it last until the next call clears it. The
        // post effects are flushed after the last pair, because an effect may be held back for a
        // later pair that draws into the same target.
        recorded().clear();
        worker.commandList->begin();
        renderer.upload(&worker, workload, VertexOutputs::of(workload.drawBuffers));
        renderer.recordSetup(&worker, {}, nullptr, nullptr, nullptr, VertexOutputs::of(workload.drawBuffers));
        for (uint32_t i = 0; i < renderer.pairCount(); i++) renderer.recordFramebuffer(&worker, i);
        renderer.flushPostEffects(&worker);
        worker.commandList->end();
        renderer.waitForUploaders();
        return recorded();
    }

    // Members are destroyed in reverse order, so the renderer goes first, while the targets, the
    // workload, the worker and the device it was built on are still there.
    testsupport::FakePort port;
    testsupport::PortBinding binding{port};
    RecordingLibrary rig;
    ShaderCache cache{0, 1};
    RenderWorker worker{&rig.device, "Workload Graphics", brell::RenderCommandListType::DIRECT};
    RenderTarget color{1, renderTargetUsageColor, {}, false};
    RenderTarget depth{2, renderTargetUsageDepth, {}, false};
    RenderTargetPairCache pairs{&rig.device};
    Workload workload;
    FramebufferRenderer renderer{&worker, true, &rig.library};
};

TEST_F(FramebufferRendererTest, draws_without_a_compiled_shader_take_the_uber_variant_of_their_depth_and_accumulation) {
    // The three booleans are the arguments of getPipeline in order, so each row names the exact
    // uber pipeline its mode words must lead to.
    struct Case {
        uint32_t omL, omH;
        bool depthTest, depthWrite, accumulate;
    };
    const Case cases[] = {
        {0, 0, false, false, false},
        {omZCompare, 0, true, false, false},
        {omZCompare | omZDecal, 0, false, false, false},  // decal compares through the depth read
        {omZCompare | omZUpdate | omZDecal, 0, false, false, false},  // on a read-only attachment
        {omZUpdate | omAlphaAccumulate, 0, false, true, true},
        {omZCompare | omZUpdate, omCopy, false, false, false},
    };
    addProjection(projectionTypePerspective);
    for (const Case& c : cases) pair().addDrawCall(call(c.omL, c.omH));
    renderer.addFramebuffer(description());
    const RasterShaderUber& uber = *cache.getUberShader();
    // One instruction for each call, even where neighbours end up with the same pipeline, so
    // instruction i can be matched with case i.
    ASSERT_EQ(renderer.instructions().size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); i++) {
        const Case& c = cases[i];
        EXPECT_EQ(renderer.instructions()[i].type, Type::IndexedTriangles);
        EXPECT_EQ(renderer.instructions()[i].pipeline, uber.getPipeline(c.depthTest, c.depthWrite, c.accumulate)) << i;
    }
}

TEST_F(FramebufferRendererTest, a_full_width_viewport_fills_the_target_and_an_anchored_one_keeps_its_aspect) {
    addProjection(projectionTypePerspective);
    pair().addDrawCall(call());
    // The same screen, in a viewport anchored at the left edge.
    DrawData& data = workload.drawData;
    // Becomes index 2, the transform index given to the next projection. It differs from entry 1
    // only in its origin, 0 in place of noOrigin.
    data.rspViewports.push_back(data.rspViewports[1]);
    data.clipRatios.insert(data.clipRatios.end(), {1, 1, -1, -1});
    data.viewportOrigins.push_back(0);
    addProjection(projectionTypePerspective, 2);
    DrawCall hud = call();
    hud.scissorLeftOrigin = hud.scissorRightOrigin = 0;
    pair().addDrawCall(hud);

    // A 16:9 target of 854 by 480 pixels: 107 pixels of margin each side of the 4:3 screen.
    FramebufferRenderer::PairDescription d = description();
    // Horizontally 854 / 320 = 2.66875, against 2 vertically: the full-width viewport stretches
    // with the target, and the anchored one has to undo that.
    d.resolutionScale = {854.0f / 320.0f, 2.0f, 1.0f, 1.0f};
    d.targetWidth = 854;
    d.sourceAspectRatio = 4.0f / 3.0f;
    d.targetAspectRatio = 854.0f / 480.0f;
    d.extendedPercentage = 1.0f;
    renderer.addFramebuffer(d);
    const float W = 854.0f, H = 480.0f, E = (W - 640.0f) / 2.0f;
    const auto& full = renderer.instructions()[0];
    EXPECT_FLOAT_EQ(full.screenScale[0], 1.0f);
    EXPECT_FLOAT_EQ(full.screenScale[1], 1.0f);
    // Clip space is 2 units wide, so a pixel is 2 / W and this offset is half a pixel. The
    // vertical one is half a pixel too, with the opposite sign.
    EXPECT_FLOAT_EQ(full.screenOffset[0], 1.0f / W);
    EXPECT_FLOAT_EQ(full.screenOffset[1], -1.0f / H);
    EXPECT_EQ(full.scissor, (PixelRect{0, 0, 854, 480}));
    const auto& anchored = renderer.instructions()[1];
    // This is 640 / 854, about 0.749. The shift of 107 / 427, about 0.251, then puts the left edge
    // at -0.749 - 0.251 = -1, the border of clip space, apart from the half pixel.
    EXPECT_FLOAT_EQ(anchored.screenScale[0], 2.0f / (854.0f / 320.0f));
    // Moved left by the whole margin: its left edge on the target's.
    EXPECT_FLOAT_EQ(anchored.screenOffset[0], -E / (W / 2.0f) + 1.0f / W);
    EXPECT_EQ(anchored.scissor.left, 0);
}

TEST_F(FramebufferRendererTest, a_fill_over_the_target_clears_it_whole_and_a_smaller_scissor_clips_it) {
    addProjection(projectionTypeRectangle, 0);
    DrawCall whole = call(0, omFill);
    whole.fillColor = 0xFF000080;
    pair().addDrawCall(whole);
    DrawCall clipped = call(0, omFill);
    clipped.fillColor = 0x00FF00FF;
    clipped.scissor = {40, 80, 400, 240};  // pixels 10 to 100 by 20 to 60
    pair().addDrawCall(clipped);
    // With this size the fill word is read as four bytes, red first: 0xFF000080 gives red 1 and
    // alpha 128 / 255.
    pair().colorSiz = 3;
    renderer.addFramebuffer(description());
    const auto& list = record();
    const auto clears = list.commandsOf(Command::clearColor);
    ASSERT_EQ(clears.size(), 2u);
    // A clear without rectangles covers the whole target, which is what a fill reaching every edge
    // should turn into.
    EXPECT_TRUE(clears[0]->rects.empty());
    EXPECT_FLOAT_EQ(clears[0]->color.r, 1.0f);
    EXPECT_FLOAT_EQ(clears[0]->color.a, 128.0f / 255.0f);
    ASSERT_EQ(clears[1]->rects.size(), 1u);
    // The scissor's left edge of 40 quarter pixels is pixel 10, and at twice the size 20. The
    // right edge goes the same way, from 400 through 100 to 200.
    EXPECT_EQ(clears[1]->rects[0].left, 20);
    EXPECT_EQ(clears[1]->rects[0].top, 40);
    EXPECT_EQ(clears[1]->rects[0].right, 200);
    EXPECT_EQ(clears[1]->rects[0].bottom, 120);
    EXPECT_FLOAT_EQ(clears[1]->color.g, 1.0f);
}

TEST_F(FramebufferRendererTest, a_fill_word_with_two_halves_clears_the_low_half_over_the_odd_pixels_of_memory) {
    // Five pixels a row: the second row starts on a low half, so the halves swap from row to row.
    addProjection(projectionTypeRectangle, 0);
    DrawCall fill = call(0, omFill);
    // The halves are 0xF801, with full red, and 0x0001, with none, so the red channel tells the
    // two clears apart.
    fill.fillColor = 0xF8010001;
    // 19 / 4 and 7 / 4 round up to 5 pixels and 2 rows, hence the 10 by 4 rectangle of the first
    // clear.
    fill.rect = {0, 0, 19, 7};
    pair().addDrawCall(fill);
    pair().colorSiz = 2;
    pair().colorWidth = 5;
    renderer.addFramebuffer(description());
    const auto clears = record().commandsOf(Command::clearColor);
    ASSERT_EQ(clears.size(), 2u);
    ASSERT_EQ(clears[0]->rects.size(), 1u);
    EXPECT_EQ(clears[0]->rects[0].right, 10);
    EXPECT_EQ(clears[0]->rects[0].bottom, 4);
    EXPECT_FLOAT_EQ(clears[0]->color.r, 1.0f);
    EXPECT_FLOAT_EQ(clears[1]->color.r, 0.0f);
    // Counting through memory, row 0 holds pixels 0 to 4 and row 1 holds 5 to 9. The odd ones are
    // columns 1 and 3 of the first row, then 5, 7 and 9, which are columns 0, 2 and 4 of the
    // second. Each covers 2 by 2 target pixels.
    const std::vector<std::array<int32_t, 4>> odd = {{2, 0, 4, 2}, {6, 0, 8, 2}, {0, 2, 2, 4}, {4, 2, 6, 4}, {8, 2, 10, 4}};
    ASSERT_EQ(clears[1]->rects.size(), odd.size());
    for (size_t i = 0; i < odd.size(); i++) {
        const auto& r = clears[1]->rects[i];
        EXPECT_EQ((std::array<int32_t, 4>{r.left, r.top, r.right, r.bottom}), odd[i]) << i;
    }
}

TEST_F(FramebufferRendererTest, the_draw_limit_stops_preparation_mid_projection) {
    addProjection(projectionTypePerspective);
    for (int i = 0; i < 5; i++) pair().addDrawCall(call());
    addProjection(projectionTypeRectangle, 0);
    pair().addDrawCall(call());
    FramebufferRenderer::PairDescription d = description();
    // Falls inside the first projection's five calls, so the rectangle projection after it must
    // not add anything either.
    d.drawLimit = 3;
    renderer.addFramebuffer(d);
    EXPECT_EQ(renderer.instructions().size(), 3u);
    EXPECT_EQ(renderer.renderIndices().size(), 3u);
}

TEST_F(FramebufferRendererTest, crack_fill_needs_the_race_view_and_targets_of_one_shape) {
    // The flags have to be up before the draw call is added: the pair already carries its crack
    // fill mark right afterwards, before any preparation.
    port.viewFlag = port.raceFlag = true;
    addProjection(projectionTypePerspective);
    pair().addDrawCall(call());
    ASSERT_EQ(pair().crackFill, 1);
    renderer.addFramebuffer(description());
    EXPECT_TRUE(renderer.pairState(0).crackFill);
    EXPECT_TRUE(renderer.pairState(0).holeFill);
    EXPECT_EQ(renderer.pairState(0).radius, 2u);
    EXPECT_EQ(renderer.pairState(0).wideRadius, 6u);
    const auto& list = record();
    const auto draws = list.commandsOf(Command::drawInstanced);
    ASSERT_FALSE(draws.empty());
    // Crack fill comes after the pair's draws, so its constants are the last ones pushed.
    const auto pushed = list.commandsOf(Command::setGraphicsPushConstants).back()->pushConstantsAs<CrackFillCB>();
    EXPECT_EQ(pushed.holeStart, 432);
    EXPECT_EQ(pushed.holeSearch, 96);

    // One row less of depth: no crack fill.
    depth.setupDepth(&worker, 640, 479);
    // Starts the preparation afresh, so that pair 0 below is the one made with the shorter depth
    // target and not the earlier one.
    renderer.resetFramebuffers(&worker, false, 1.0f, {});
    renderer.addFramebuffer(description());
    EXPECT_FALSE(renderer.pairState(0).crackFill);
}

TEST_F(FramebufferRendererTest, decal_draws_read_depth_through_the_read_only_framebuffer_and_updates_switch_back) {
    addProjection(projectionTypePerspective);
    pair().addDrawCall(call(omZCompare | omZUpdate));
    pair().addDrawCall(call(omZCompare | omZDecal));
    pair().addDrawCall(call(omZCompare | omZDecal));
    pair().addDrawCall(call(omZCompare | omZUpdate));
    renderer.addFramebuffer(description());
    const auto& list = record();
    // The same cache entry the pair was prepared with, so its two framebuffers can be compared by
    // address with the bound ones.
    RenderTargetPairCache::Entry& entry = targets();
    std::vector<const brell::RenderFramebuffer*> bound;
    for (const auto* set : list.commandsOf(Command::setFramebuffer)) bound.push_back(set->framebuffer);
    ASSERT_GE(bound.size(), 3u);
    EXPECT_EQ(bound[0], entry.framebuffer.get());
    EXPECT_EQ(bound[1], entry.readOnlyDepthFramebuffer.get());
    EXPECT_EQ(bound[2], entry.framebuffer.get());
    // One scissor and three pipeline changes for four draws of one scissor and three variants.
    EXPECT_EQ(list.count(Command::drawIndexedInstanced), 4u);
    EXPECT_EQ(list.count(Command::setScissors), 1u);
    // The two decal draws share a pipeline. The last draw uses the first one's again but has to
    // set it anew, because the decal pipeline came in between.
    EXPECT_EQ(list.count(Command::setPipeline), 3u);
}

TEST_F(FramebufferRendererTest, a_vertex_test_block_draws_its_triangles_from_the_tested_indices) {
    addProjection(projectionTypePerspective);
    DrawCall begin = call();
    // A value of 1 opens a block and 2 closes it. The calls between them draw from indices that
    // the test writes, and calls after the end go back to the face indices.
    begin.vertexTestZ = 1;
    begin.testedVertex = 7;
    begin.faceIndicesStart = 30;
    pair().addDrawCall(begin);
    DrawCall first = call(omZCompare);
    first.triangleCount = 2;
    first.faceIndicesStart = 36;
    pair().addDrawCall(first);
    DrawCall second = call(omZCompare);
    second.faceIndicesStart = 42;
    pair().addDrawCall(second);
    DrawCall end = call();
    end.vertexTestZ = 2;
    pair().addDrawCall(end);
    DrawCall after = call(omZCompare);
    after.faceIndicesStart = 48;
    pair().addDrawCall(after);
    renderer.addFramebuffer(description());

    const auto& in = renderer.instructions();
    ASSERT_EQ(in.size(), 5u);
    EXPECT_EQ(in[0].type, Type::VertexTestZ);
    EXPECT_EQ(in[0].vertexTest.vertexIndex, 7u);
    EXPECT_EQ(in[0].vertexTest.srcIndexStart, 33u);
    EXPECT_EQ(in[0].vertexTest.dstIndexStart, 0u);
    // Three indices for each of the block's 2 + 1 triangles. The first call reads the tested
    // indices from 0 and the second after the first one's six.
    EXPECT_EQ(in[0].vertexTest.indexCount, 9u);
    EXPECT_EQ(in[0].vertexTest.resolutionScale[0], 2.0f);
    EXPECT_EQ(in[1].first, 0u);
    EXPECT_EQ(in[2].first, 6u);
    EXPECT_EQ(in[1].flags & FramebufferRenderer::instructionTestedIndices, 1);
    // The closing call leaves an empty instruction, so instruction numbers still line up with call
    // numbers.
    EXPECT_EQ(in[3].type, Type::None);
    EXPECT_EQ(in[4].first, 48u);
    EXPECT_EQ(in[4].flags & FramebufferRenderer::instructionTestedIndices, 0);

    // The test reads depth: the pair goes read-only for it and draws the block from the tested
    // indices, then from the face indices again.
    const auto& list = record();
    const auto dispatches = list.commandsOf(Command::dispatch);
    ASSERT_EQ(dispatches.size(), 1u);
    EXPECT_EQ(list.commandsOf(Command::setPipeline).at(0)->pipeline, rig.library.vertexTestZ.pipeline.get());
    EXPECT_EQ(list.commandsOf(Command::setComputePushConstants).back()->pushConstantsAs<RSPVertexTestZCB>().indexCount,
              9u);
    const auto indexBuffers = list.commandsOf(Command::setIndexBuffer);
    ASSERT_EQ(indexBuffers.size(), 2u);
    // Four bytes to an index.
    EXPECT_EQ(indexBuffers[0]->indexBuffer.size, workload.vertexTestZIndexCount * 4);
    // The two calls in the block and the one after it; the opening and closing calls draw nothing.
    EXPECT_EQ(list.count(Command::drawIndexedInstanced), 3u);
}

TEST_F(FramebufferRendererTest, rectangles_are_widened_by_their_correction_mode_and_reach) {
    struct Case {
        uint16_t left, right;
        uint8_t rectKind;
        bool corrected;
    };
    // A rectangle over console pixels 40 to 80: corrected by default, never with mode 1; one
    // without origins reaching across the drawn area only with mode 2.
    const Case cases[] = {{0, 0, 0, true}, {0, 0, 1, false}, {noOrigin, noOrigin, 0, false},
                          {noOrigin, noOrigin, 2, true}};
    addProjection(projectionTypeRectangle, 0);
    for (const Case& c : cases) {
        DrawCall rect = call(0, 2u << 6);  // RGB dither: noise
        // The first form is 40 pixels wide, the second spans the full 320. Both run from row 10 to
        // 50, which is 80 target rows and gives the 80 / 480 checked below.
        rect.rect = c.left == 0 ? FixedRect(160, 40, 320, 200) : FixedRect(0, 40, 1280, 200);
        rect.rectLeftOrigin = c.left;
        rect.rectRightOrigin = c.right;
        rect.rectKind = c.rectKind;
        pair().addDrawCall(rect);
    }
    FramebufferRenderer::PairDescription d = description();
    d.resolutionScale = {854.0f / 320.0f, 2.0f, 1.0f, 1.0f};
    d.targetWidth = 854;
    d.targetAspectRatio = 854.0f / 480.0f;
    d.postBlendNoise = true;
    renderer.addFramebuffer(d);
    // The 4:3 shape relative to the wider target, about 0.749. For the 40 pixel rectangle,
    // corrected means 40 * 0.749 * 2.669, about 80 target pixels, and uncorrected about 107.
    const float F = (4.0f / 3.0f) / (854.0f / 480.0f);
    const float sx = 854.0f / 320.0f;
    for (size_t i = 0; i < std::size(cases); i++) {
        const Case& c = cases[i];
        const auto& in = renderer.instructions()[i];
        EXPECT_EQ(in.type, Type::Rectangles);
        // Comes from the noise dither in the calls together with postBlendNoise in the
        // description.
        EXPECT_EQ(in.flags, FramebufferRenderer::instructionNoise) << i;
        const float width = c.left == 0 ? 40.0f : 320.0f;
        const float factor = c.corrected ? F : 1.0f;
        // Anchored edges land on whole multiples of the y scale, so the width is within 2 pixels.
        EXPECT_NEAR(in.screenScale[0] * 854.0f, width * factor * sx, 2.0f) << i;
        EXPECT_FLOAT_EQ(in.screenScale[1], 80.0f / 480.0f) << i;
    }
}

TEST_F(FramebufferRendererTest, pairs_drawing_into_one_target_apply_depth_of_field_once_with_the_last_parameters) {
    port.viewFlag = port.raceFlag = true;
    port.viewValuesValid = true;
    port.viewValues = {100.0f, 1.0f, -2.0f, 0.5f, 0.5f};
    for (const float start : {100.0f, 250.0f}) {
        workload.addFramebufferPair(0x100000, 0, 3, 320, 0x200000);
        FramebufferPair& opened = workload.framebufferPairs[workload.currentFramebufferPairIndex()];
        opened.drawColorArea = {0, 0, 1280, 960};
        opened.addProjection(1, projectionTypePerspective);
        // Changed before each pair's draw call, so the single pass expected below must show 250,
        // the later value, and not 100.
        port.viewValues[0] = start;
        opened.addDrawCall(call(omZCompare | omZUpdate));
    }
    for (uint32_t i = 0; i < 2; i++) {
        FramebufferRenderer::PairDescription d = description();
        d.pairIndex = i;
        renderer.addFramebuffer(d);
    }
    ASSERT_TRUE(renderer.pairState(1).postEffects);
    const auto& list = record();
    std::vector<const testsupport::RecordedCommand*> pushes;
    const auto commands = list.commands();
    // Writing the bound as i + 1 keeps an empty list from wrapping size() - 1 round. For each time
    // the depth of field pipeline is set, the first constants pushed after it are the pass's own.
    for (size_t i = 0; i + 1 < commands.size(); i++) {
        if (commands[i].command == Command::setPipeline && commands[i].pipeline == rig.library.depthOfField.pipeline.get()) {
            for (size_t j = i; j < commands.size(); j++) {
                if (commands[j].command == Command::setGraphicsPushConstants) {
                    pushes.push_back(&commands[j]);
                    break;
                }
            }
        }
    }
    // One pass for two pairs: the first pair's effect must give way to the second's, or the target
    // would be blurred twice.
    ASSERT_EQ(pushes.size(), 1u);
    const DofCB dof = pushes[0]->pushConstantsAs<DofCB>();
    EXPECT_EQ(dof.start, 250.0f);
    EXPECT_EQ(dof.maxRadius, 6.0f);
    EXPECT_EQ(dof.size[0], 640);
    // Crack fill ran after each pair's draws.
    size_t crackFills = 0;
    for (const auto& command : commands) {
        // Adds the comparison as 0 or 1, so this counts how often the crack fill pipeline is set.
        crackFills += command.command == Command::setPipeline && command.pipeline == rig.library.crackFill.pipeline.get();
    }
    EXPECT_EQ(crackFills, 2u);
}

TEST_F(FramebufferRendererTest, a_moving_camera_blurs_the_second_frame_over_the_scene_depth) {
    port.viewFlag = port.raceFlag = true;
    port.motionBlurCameraValid = true;
    // Identity matrices in both frames, so that the port's camera position is the only thing that
    // moves.
    workload.drawData.viewProjTransforms.push_back(Matrix4x4::identity());
    workload.drawData.viewTransforms.push_back(Matrix4x4::identity());
    addProjection(projectionTypePerspective);
    const auto frame = [&](double cameraX) {
        port.motionBlurCamera = {cameraX, 0.0, 0.0};
        // Cleared so that the next draw call captures the new camera position; otherwise the pair
        // would keep the one from the previous frame. The calls themselves pile up, so the second
        // frame draws two.
        pair().cameraCaptured = 0;
        pair().addDrawCall(call(omZCompare | omZUpdate));
        renderer.resetFramebuffers(&worker, false, 1.0f, {});
        renderer.addFramebuffer(description());
        const auto& list = record();
        // Makes this frame the earlier one that the next call is compared with, so it has to come
        // after recording.
        renderer.advanceFrame();
        size_t blurs = 0;
        for (const auto& command : list.commands()) {
            blurs += command.command == Command::setPipeline && command.pipeline == rig.library.motionBlur.pipeline.get();
        }
        return blurs;
    };
    // No earlier frame: nothing to blur against.
    EXPECT_EQ(frame(0.0), 0u);
    EXPECT_EQ(frame(0.1), 1u);
    EXPECT_TRUE(renderer.pairState(0).motionBlur.enabled);
    // The depth as the pair left it was copied for the pass, beside the colour snapshot.
    const auto& list = recorded();
    size_t depthCopies = 0;
    for (const auto* copy : list.commandsOf(Command::copyTexture)) depthCopies += copy->sourceTexture == depth.mainTexture.get();
    EXPECT_EQ(depthCopies, 1u);
}

TEST_F(FramebufferRendererTest, a_fifth_target_shape_evicts_the_least_recent_snapshot_destroyed_after_the_frame) {
    std::vector<std::unique_ptr<RenderTarget>> shapes;
    for (uint32_t i = 0; i < 5; i++) {
        // Each shape is one pixel wider than the last, which is enough for it to need a snapshot
        // of its own.
        shapes.push_back(std::make_unique<RenderTarget>(10 + i, renderTargetUsageColor, brell::RenderMultisampling{}, false));
        shapes.back()->setupColor(&worker, 100 + i, 100);
    }
    std::vector<brell::RenderTexture*> made;
    for (uint32_t i = 0; i < 4; i++) made.push_back(renderer.getSnapshotTexture(&rig.device, *shapes[i]));
    // Shape 0 used again: shape 1 is now the least recent.
    EXPECT_EQ(renderer.getSnapshotTexture(&rig.device, *shapes[0]), made[0]);
    const size_t texturesBefore = rig.device.textures.size();
    renderer.getSnapshotTexture(&rig.device, *shapes[4]);
    // The fifth snapshot pushes one out, so four remain. The evicted one is only retired, since
    // commands of the current frame may still name it, and that is why the device briefly holds
    // one texture more.
    EXPECT_EQ(renderer.snapshotCount(), 4u);
    EXPECT_EQ(renderer.retiredCount(), 1u);
    // With a null device the call only looks up: shape 1, now evicted, gives null and no new
    // texture is made.
    EXPECT_EQ(renderer.getSnapshotTexture(nullptr, *shapes[1]), nullptr);
    EXPECT_EQ(renderer.getSnapshotTexture(nullptr, *shapes[0]), made[0]);
    EXPECT_EQ(rig.device.textures.size(), texturesBefore + 1);
    renderer.advanceFrame();
    // Advancing the frame destroys the retired snapshot, bringing the device back to its earlier
    // count.
    EXPECT_EQ(renderer.retiredCount(), 0u);
    EXPECT_EQ(rig.device.textures.size(), texturesBefore);
    EXPECT_EQ(renderer.frameCount(), 1u);
}

TEST_F(FramebufferRendererTest, scaled_rectangles_round_outwards_and_snap_anchored_edges_to_the_pixel_grid) {
    const Vector4 scale{2.5f, 2.5f, 1.0f, 1.0f};
    struct Case {
        FixedRect rect;
        float factor, t;
        int32_t misalignment;
        uint16_t left, right;
        PixelRect expected;
    };
    const Case cases[] = {
        {FixedRect(), 1.0f, 0.0f, 0, noOrigin, noOrigin, {0, 0, 0, 0}},
        {{4, 4, 401, 403}, 1.0f, 0.0f, 0, noOrigin, noOrigin, {2, 3, 253, 253}},
        // Widened by 1.25 about the centre.
        {{0, 0, 1280, 960}, 1.25f, 0.0f, 0, noOrigin, noOrigin, {-100, 0, 900, 600}},
        // Anchored at the left edge with the screen fully extended: pinned to the target's border.
        {{0, 0, 400, 400}, 1.25f, 1.0f, 1, 0, 0, {-1, 0, 311, 250}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FramebufferRenderer::scaleRectWithOrigin(c.rect, scale, 320, c.factor, c.t, c.misalignment, c.left,
                                                           c.right),
                  c.expected)
            << c.rect.ulx << " " << c.rect.lrx;
    }
}

TEST_F(FramebufferRendererTest, a_frame_without_pairs_records_only_its_setup_and_still_waits) {
    // No pair was added, so the loop over pairCount() in record() does nothing, yet the setup
    // still copies buffers.
    const auto& list = record();
    EXPECT_EQ(list.count(Command::drawInstanced) + list.count(Command::drawIndexedInstanced), 0u);
    EXPECT_EQ(list.count(Command::setFramebuffer), 0u);
    EXPECT_GT(list.count(Command::copyBufferRegion), 0u);
}

}  // namespace
}  // namespace Zorv
