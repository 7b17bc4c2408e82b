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

}  // namespace
}  // namespace Zorv
