// A hand-built workload recorded by the frame's stages and run on lavapipe under the validation
// layer: the RSP stage transforms a triangle of one vertex colour, the framebuffer renderer clears
// the target with a fill rectangle and draws the triangle with the uber shader, and the picture is
// compared with the pixels the rules give.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "testsupport/zorv_gpu.h"
#include "zorv/buffer_uploader.h"
#include "zorv/framebuffer_renderer.h"
#include "zorv/render_target.h"
#include "zorv/render_worker.h"
#include "zorv/rsp_processor.h"
#include "zorv/shader_cache.h"
#include "zorv/shader_library.h"
#include "zorv/texture_cache_lookup.h"
#include "zorv/tile_copy.h"
#include "zorv/workload.h"

namespace Zorv {
namespace {

// 320 by 240 console pixels at a fifth of their size.
constexpr uint32_t width = 64;
constexpr uint32_t height = 48;
constexpr float scale = 0.2f;

constexpr uint32_t ccShade[2] = {0xFCFFFFFFu, 0xFFFE793Cu};
constexpr uint32_t smoothShading = 1u << 3;
constexpr uint32_t noDepthClip = 1u << 1;
constexpr uint32_t cycleFill = 3u << 20;
constexpr uint32_t noDither = 3u << 6 | 3u << 4;  // RGB and alpha dither off

constexpr uint32_t green = 0x00FF00FFu;  // RGBA8, red in the top byte
constexpr uint32_t blue = 0x0000FFFFu;
constexpr uint32_t readRed = 0xFF0000FFu;  // as the texel reader gives them: red in the low byte
constexpr uint32_t readGreen = 0xFF00FF00u;
constexpr uint32_t readBlue = 0xFFFF0000u;

class EmptySlots final : public TextureSlotSource, public TextureCacheLookup {
public:
    void copySlots(TextureSlotArrays& out) override { out = {}; }
    bool useTexture(uint64_t, uint64_t, TextureUse&) override { return false; }
    bool hasReplacementHash(uint64_t) override { return false; }
};

class HostBuffer {
public:
    HostBuffer(brell::RenderDevice* device, const void* data, size_t bytes) {
        buffer = device->createBuffer({256, brell::RenderHeapType::UPLOAD, brell::RenderBufferFlag::STORAGE});
        std::memcpy(buffer->map(), data, bytes);
        buffer->unmap();
    }
    std::unique_ptr<brell::RenderBuffer> buffer;
};

class FrameRecordingGpu : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gpu.open()) GTEST_SKIP() << "no Vulkan device";
        device = gpu.device.get();
        worker = gpu.worker.get();
        library = std::make_unique<ShaderLibrary>(false, false);
        library->setupCommonShaders(gpu.renderInterface.get(), device);
        library->setupMultisamplingShaders(gpu.renderInterface.get(), device, {});
        cache = std::make_unique<ShaderCache>(0, 1);
        cache->setupUberShader(device, brell::RenderShaderFormat::SPIRV, *library, {});
        cache->getUberShader()->waitForPipelineCreation();
        color = std::make_unique<RenderTarget>(1, renderTargetUsageColor, brell::RenderMultisampling{}, false);
        depth = std::make_unique<RenderTarget>(2, renderTargetUsageDepth, brell::RenderMultisampling{}, false);
        color->setupColor(worker, width, height);
        depth->setupDepth(worker, width, height);
        pairs = std::make_unique<RenderTargetPairCache>(device);
        uploader = std::make_unique<BufferUploader>(device);
        rsp = std::make_unique<RSPProcessor>(device);
        renderer = std::make_unique<FramebufferRenderer>(worker, false, library.get());
        buildWorkload();
    }

    void TearDown() override {
        renderer.reset();
        rsp.reset();
        uploader.reset();
        matrices.clear();
        workload_.reset();
        pairs.reset();
        color.reset();
        depth.reset();
        cache.reset();
        library.reset();
        for (const std::string& message : gpu.close()) ADD_FAILURE() << "validation: " << message;
    }

    // A full-screen viewport at transform 1, a red triangle over the middle of the screen in its
    // clip space, and a pair that fills before it draws.
    void buildWorkload() {
        workload_ = std::make_unique<Workload>();
        workload_->reset();
        DrawData& data = workload_->drawData;
        data.rspViewports.push_back({{160.0f, 120.0f, 0.5f}, {160.0f, 120.0f, 0.5f}});
        data.clipRatios.insert(data.clipRatios.end(), {1, 1, -1, -1});
        data.viewportOrigins.push_back(noOrigin);
        data.viewProjTransforms.push_back(Matrix4x4::identity());
        const float corners[3][3] = {{-0.5f, -0.5f, 0.0f}, {0.5f, -0.5f, 0.0f}, {0.0f, 0.5f, 0.0f}};
        for (const auto& corner : corners) {
            data.positions.insert(data.positions.end(), corner, corner + 3);
            data.positionVelocities.insert(data.positionVelocities.end(), {0.0f, 0.0f, 0.0f});
            data.texcoords.insert(data.texcoords.end(), {0.0f, 0.0f});
            data.texcoordVelocities.insert(data.texcoordVelocities.end(), {0.0f, 0.0f});
            data.colors.insert(data.colors.end(), {255, 0, 0, 255});
            data.viewProjIndices.push_back(1);
            data.worldIndices.push_back(0);
            data.fogIndices.push_back(0);
            data.lightIndices.push_back(0);
            data.lightCounts.push_back(0);
            data.lookAtIndices.push_back(0);
        }
        data.faceIndices = {0, 1, 2};
        data.rdpParams.resize(2);
        data.renderParams.resize(2);

        FramebufferPair& pair = workload_->framebufferPairs[0];
        pair.colorSiz = 3;
        pair.drawColorArea = {0, 0, 1280, 960};
        pair.addProjection(0, projectionTypeRectangle);
        fill = &addCall(pair, cycleFill);
        fill->fillColor = blue;
        fill->instanceIndex = 0;
        pair.addProjection(1, projectionTypePerspective);
        DrawCall& triangle = addCall(pair, noDither);
        triangle.instanceIndex = 1;
        triangle.shaderDescription = {ccShade[0], ccShade[1], 0, noDither, smoothShading | noDepthClip};
        data.renderParams[1] = triangle.shaderDescription;
    }

    DrawCall& addCall(FramebufferPair& pair, uint32_t omH) {
        DrawCall call;
        call.omH = omH;
        call.shaderDescription.omH = omH;
        call.rect = {0, 0, 1280, 960};
        call.scissor = {0, 0, 1280, 960};
        call.triangleCount = 1;
        pair.addDrawCall(call);
        Projection& projection = pair.projections[pair.projectionCount - 1];
        return projection.drawCalls[projection.drawCallCount - 1];
    }

    // Uploads, records and runs the frame; the colour target's texels.
    std::vector<uint32_t> run() {
        DrawData& data = workload_->drawData;
        data.updateRangeEnds();
        workload_->drawBuffers.resizeBuffers(device, data.worldIndices.size(), 3);
        workload_->drawBuffers.clearProcessOutputs();
        workload_->drawBuffers.updateBuffers(worker, *uploader, data);
        matrices.clear();
        matrices.emplace_back(device, data.viewProjTransforms.data(), data.viewProjTransforms.size() * 64);
        matrices.emplace_back(device, data.worldTransforms.data(), data.worldTransforms.size() * 64);
        const VertexOutputs outputs = VertexOutputs::of(workload_->drawBuffers);
        rsp->updateDescriptorSets({worker, &data, &workload_->drawBuffers, outputs, matrices[0].buffer.get(), 256,
                                   matrices[1].buffer.get(), 256, 0.0f, 1.0f});

        renderer->updateTextureCache(slots);
        renderer->resetFramebuffers(worker, false, 1.0f, {});
        FramebufferRenderer::PairDescription d;
        d.worker = worker;
        RenderTargetPairDescription key;
        key.targetIndex = 1;
        d.targets = &pairs->get(key, color.get(), depth.get());
        d.workload = workload_.get();
        d.nativeWidth = 320;
        d.targetWidth = width;
        d.targetHeight = height;
        d.shaderCache = cache.get();
        d.resolutionScale = {scale, scale, 1.0f, 1.0f};
        renderer->addFramebuffer(d);
        renderer->resolveTextureLoads(nullptr, 0, nullptr, {}, slots, 1);
        {
            RenderWorkerExecution execution(worker);
            renderer->upload(worker, *workload_, outputs);
            BufferUploader* extras[] = {uploader.get()};
            renderer->recordSetup(worker, extras, rsp.get(), nullptr, nullptr, outputs);
            renderer->recordFramebuffer(worker, 0);
            renderer->flushPostEffects(worker);
            renderer->waitForUploaders();
        }
        renderer->advanceFrame();
        return gpu.readTexels(color->mainTexture.get(), width, height);
    }

    testsupport::ZorvGpu gpu;
    brell::RenderDevice* device = nullptr;
    RenderWorker* worker = nullptr;
    std::unique_ptr<ShaderLibrary> library;
    std::unique_ptr<ShaderCache> cache;
    std::unique_ptr<RenderTarget> color, depth;
    std::unique_ptr<RenderTargetPairCache> pairs;
    std::unique_ptr<BufferUploader> uploader;
    std::unique_ptr<RSPProcessor> rsp;
    std::unique_ptr<FramebufferRenderer> renderer;
    std::vector<HostBuffer> matrices;
    EmptySlots slots;
    // Its GPU buffers go before the device.
    std::unique_ptr<Workload> workload_;
    DrawCall* fill = nullptr;
};

// How far a target pixel centre lies inside the triangle from (-0.5, -0.5), (0.5, -0.5), (0, 0.5) in
// clip space (y up), in target pixels: the least of its distances to the three edges, negative
// outside.
float depthInsideTriangle(float px, float py) {
    const float corners[3][2] = {{0.25f * width, 0.75f * height}, {0.75f * width, 0.75f * height},
                                 {0.5f * width, 0.25f * height}};
    float least = 1e9f;
    for (int i = 0; i < 3; i++) {
        const float* a = corners[i];
        const float* b = corners[(i + 1) % 3];
        const float ex = b[0] - a[0], ey = b[1] - a[1];
        // The corners turn anticlockwise on the screen (y down): inside lies where the cross
        // product is negative.
        least = std::min(least, -(ex * (py - a[1]) - ey * (px - a[0])) / std::hypot(ex, ey));
    }
    return least;
}

TEST_F(FrameRecordingGpu, a_fill_and_a_triangle_of_one_vertex_colour_give_their_pixels) {
    const std::vector<uint32_t> pixels = run();
    ASSERT_EQ(pixels.size(), size_t{width} * height);
    int insideCount = 0, outsideCount = 0;
    for (uint32_t y = 0; y < height; y++) {
        for (uint32_t x = 0; x < width; x++) {
            const float cx = x + 0.5f, cy = y + 0.5f;
            const float inside = depthInsideTriangle(cx, cy);
            if (inside > 1.0f) {
                EXPECT_EQ(pixels[y * width + x], readRed) << x << "," << y;
                insideCount++;
            } else if (inside < -1.0f) {
                EXPECT_EQ(pixels[y * width + x], readBlue) << x << "," << y;
                outsideCount++;
            }
        }
    }
    EXPECT_GT(insideCount, 200);
    EXPECT_GT(outsideCount, 1500);
}

TEST_F(FrameRecordingGpu, a_fill_with_a_smaller_scissor_changes_only_the_scissors_pixels) {
    const std::vector<uint32_t> before = run();
    // The same frame with a green fill over console pixels 40 to 120 by 20 to 60, after the
    // triangle's: target pixels 8 to 24 by 4 to 12.
    FramebufferPair& pair = workload_->framebufferPairs[0];
    pair.addProjection(0, projectionTypeRectangle);
    DrawCall& clipped = addCall(pair, cycleFill);
    clipped.fillColor = green;
    clipped.scissor = {160, 80, 480, 240};
    workload_->drawData.rdpParams.resize(3);
    workload_->drawData.renderParams.resize(3);
    const std::vector<uint32_t> after = run();
    for (uint32_t y = 0; y < height; y++) {
        for (uint32_t x = 0; x < width; x++) {
            const bool inScissor = x >= 8 && x < 24 && y >= 4 && y < 12;
            EXPECT_EQ(after[y * width + x], inScissor ? readGreen : before[y * width + x]) << x << "," << y;
        }
    }
}

// The RSP stage's per-vertex rules, read back from its outputs: frame blending, a directional
// light over the ambient one, fog, texture generation and a later change of a screen position.
TEST_F(FrameRecordingGpu, the_rsp_stage_blends_lights_fogs_and_generates_texture_coordinates) {
    workload_ = std::make_unique<Workload>();
    workload_->reset();
    DrawData& data = workload_->drawData;
    data.rspViewports.push_back({{160.0f, 120.0f, 0.5f}, {160.0f, 120.0f, 0.5f}});
    data.viewProjTransforms.push_back(Matrix4x4::identity());
    struct Vertex {
        float position[3], velocity[3], texcoord[2];
        uint8_t bytes[4];
        uint16_t fog, light;
        uint8_t lights;
        uint16_t lookAt;
    };
    const Vertex vertices[] = {
        {{1.0f, 2.0f, 3.0f}, {0.5f, 0.0f, 0.0f}, {8.0f, 4.0f}, {10, 20, 30, 40}, 0, 0, 0, 0},
        {{0.0f, 0.0f, 0.0f}, {}, {}, {0, 0, 127, 200}, 0, 0, 2, 0},
        {{0.0f, 0.0f, 0.5f}, {}, {}, {255, 255, 255, 255}, 1, 0, 0, 0},
        {{0.0f, 0.0f, 0.0f}, {}, {1984.0f, 1984.0f}, {127, 0, 0, 255}, 0, 0, 0, 1},
    };
    for (const Vertex& v : vertices) {
        data.positions.insert(data.positions.end(), v.position, v.position + 3);
        data.positionVelocities.insert(data.positionVelocities.end(), v.velocity, v.velocity + 3);
        data.texcoords.insert(data.texcoords.end(), v.texcoord, v.texcoord + 2);
        data.texcoordVelocities.insert(data.texcoordVelocities.end(), {0.0f, 0.0f});
        data.colors.insert(data.colors.end(), v.bytes, v.bytes + 4);
        data.viewProjIndices.push_back(1);
        data.worldIndices.push_back(0);
        data.fogIndices.push_back(v.fog);
        data.lightIndices.push_back(v.light);
        data.lightCounts.push_back(v.lights);
        data.lookAtIndices.push_back(v.lookAt);
    }
    RSPLight light;
    light.posDir[2] = 1.0f;
    light.col[0] = 0.5f;
    light.col[1] = 0.25f;
    RSPLight ambient;
    ambient.col[0] = ambient.col[1] = ambient.col[2] = 0.1f;
    data.rspLights = {light, ambient};
    data.rspFog = {{100.0f, 50.0f}};
    data.rspLookAt = {{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}}};
    // Vertex 3's screen position moved to console pixel (80, 60), in 10.2 fixed point.
    data.modifyRecords = {3u << 1, (80u * 4) << 16 | (60u * 4)};
    data.updateRangeEnds();
    DrawBuffers& buffers = workload_->drawBuffers;
    buffers.resizeBuffers(device, std::size(vertices), 0);
    buffers.updateBuffers(worker, *uploader, data);
    HostBuffer viewProj(device, data.viewProjTransforms.data(), 128);
    HostBuffer world(device, data.worldTransforms.data(), 64);
    const VertexOutputs outputs = VertexOutputs::of(buffers);
    rsp->updateDescriptorSets({worker, &data, &buffers, outputs, viewProj.buffer.get(), 128, world.buffer.get(), 64,
                               0.25f, 0.75f});
    const auto readback = [&](const OutputBuffer& output) {
        return device->createBuffer({output.capacity, brell::RenderHeapType::READBACK});
    };
    auto positions = readback(buffers.screenPositions), texcoords = readback(buffers.texcoords),
         colors = readback(buffers.colors);
    {
        RenderWorkerExecution execution(worker);
        uploader->commandListBeforeBarriers(worker);
        uploader->commandListCopyResources(worker);
        uploader->commandListAfterBarriers(worker);
        rsp->recordPasses(worker, *library, outputs);
        const brell::RenderBufferBarrier toCopy[] = {{buffers.screenPositions.buffer.get(), brell::RenderBufferAccess::READ},
                                                     {buffers.texcoords.buffer.get(), brell::RenderBufferAccess::READ},
                                                     {buffers.colors.buffer.get(), brell::RenderBufferAccess::READ}};
        worker->commandList->barriers(brell::RenderBarrierStage::COPY, toCopy, 3, nullptr, 0);
        worker->commandList->copyBuffer(positions.get(), buffers.screenPositions.buffer.get());
        worker->commandList->copyBuffer(texcoords.get(), buffers.texcoords.buffer.get());
        worker->commandList->copyBuffer(colors.get(), buffers.colors.buffer.get());
        uploader->wait();
    }
    const auto floats = [](brell::RenderBuffer& buffer, size_t count) {
        std::vector<float> out(count);
        std::memcpy(out.data(), buffer.map(), count * sizeof(float));
        buffer.unmap();
        return out;
    };
    const std::vector<float> pos = floats(*positions, 16), tc = floats(*texcoords, 8), col = floats(*colors, 16);
    // Blended a quarter of the way back along its velocity; depth through the viewport's z.
    EXPECT_FLOAT_EQ(pos[0], 0.875f);
    EXPECT_FLOAT_EQ(pos[1], 2.0f);
    EXPECT_FLOAT_EQ(pos[2], 2.0f);
    EXPECT_FLOAT_EQ(pos[3], 1.0f);
    EXPECT_FLOAT_EQ(tc[0], 8.0f);
    EXPECT_NEAR(col[3], 40.0f / 255.0f, 1e-6);
    // The light straight along the normal, over the ambient light; the vertex keeps its alpha.
    EXPECT_NEAR(col[4], 0.6f, 1e-5);
    EXPECT_NEAR(col[5], 0.35f, 1e-5);
    EXPECT_NEAR(col[6], 0.1f, 1e-5);
    EXPECT_NEAR(col[7], 200.0f / 255.0f, 1e-6);
    // Fog: z over w times 100 plus 50.
    EXPECT_NEAR(col[11], 100.0f / 255.0f, 1e-6);
    // The normal along the look-at x axis: s at the end of the span of 1024 texels, t in its
    // middle, times the scale 0x07C0: the 31 texels of a 32-texel map and half of them.
    EXPECT_NEAR(tc[6], 31.0f, 1e-4);
    EXPECT_NEAR(tc[7], 15.5f, 1e-4);
    // Console pixel (80, 60) in the screen's clip space.
    EXPECT_FLOAT_EQ(pos[12], -0.5f);
    EXPECT_FLOAT_EQ(pos[13], 0.5f);
}

}  // namespace
}  // namespace Zorv
