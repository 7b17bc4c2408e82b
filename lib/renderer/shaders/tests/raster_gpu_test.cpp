/*
 * Draws one quad through several differently built pipelines and compares the pixels read back.
 * The fixture opens the device, builds the uber shader and fills two small textures with the same
 * picture, one decoded and one as raw TMEM bytes. Each draw uploads its parameters into shared
 * descriptor sets, records a single pass and returns the colour target. The uber shader's picture
 * is the reference: the other pipelines must match it bit for bit, and the tests compare it with
 * values worked out by hand. Teardown releases the GPU objects before it closes the device, and
 * turns validation messages into failures.
 */
#include <gtest/gtest.h>

#include <spirv-tools/optimizer.hpp>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "testsupport/zorv_gpu.h"
#include "zorv/descriptor_sets.h"
#include "zorv/draw_call.h"
#include "zorv/embedded_shaders.h"
#include "zorv/render_worker.h"
#include "zorv/shader_cache.h"
#include "zorv/shader_constants.h"
#include "zorv/shader_library.h"
#include "zorv/tile_records.h"

// Raster pipelines on lavapipe under the validation layer: a quad drawn over a known background
// with the uber shader, with the cache's specialised shader, with the driver specialising the
// unspecialised module and with spirv-opt's specialisation, each compared with the pixels the
// console's combiner and blender rules give.

namespace Zorv {
namespace {

// The target is 16 by 16 pixels and the quad covers 4 to 12, so a border of background stays
// visible on each side and a misplaced quad shows up.
constexpr uint32_t size = 16;
constexpr float background[4] = {0.0f, 0.0f, 1.0f, 1.0f};

// The combiner modes of the console's own macros.
constexpr uint32_t ccPrimitive[2] = {0xFCFFFFFFu, 0xFFFDF6FBu};
constexpr uint32_t ccShade[2] = {0xFCFFFFFFu, 0xFFFE793Cu};
constexpr uint32_t smoothShading = 1u << 3;
constexpr uint32_t noDepthClip = 1u << 1;
// IN x IN_A + MEM x (1 - A) in both cycle fields, force-blended.
constexpr uint32_t blendInWithMemory = (1u << 22) | (1u << 20) | (1u << 14);

// Rounds to nearest with halves going up, so 0.2 gives 51 and 0.5 gives 128. There is no clamp:
// the value must lie between 0 and 1.
uint8_t unorm8(float value) { return static_cast<uint8_t>(std::lround(value * 255.0f)); }

// Owns one upload buffer filled at construction. The size is raised to at least 256 bytes, so the
// 16 bytes of frame parameters end up in a 256 byte buffer.
class BufferUpload {
public:
    BufferUpload(brell::RenderDevice* device, const void* data, size_t bytes, brell::RenderBufferFlags flags) {
        buffer = device->createBuffer({std::max<uint64_t>(bytes, 256), brell::RenderHeapType::UPLOAD, flags});
        void* mapped = buffer->map();
        // Clears the whole buffer first, so that the part beyond a short input reads as zero and
        // not as leftover memory.
        std::memset(mapped, 0, std::max<size_t>(bytes, 256));
        std::memcpy(mapped, data, bytes);
        buffer->unmap();
    }
    std::unique_ptr<brell::RenderBuffer> buffer;
};

class RasterGpu : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes googletest skip the test body, but TearDown still runs, with
        // the members below still null.
        ASSERT_TRUE(gpu.open());
        device = gpu.device.get();
        library = std::make_unique<ShaderLibrary>(false, false);
        library->setupCommonShaders(gpu.renderInterface.get(), device);
        library->setupMultisamplingShaders(gpu.renderInterface.get(), device, {});
        cache = std::make_unique<ShaderCache>(0, 2);
        cache->setupUberShader(device, brell::RenderShaderFormat::SPIRV, *library, {});
        // The draws fetch their uber pipelines without waiting, so creation has to be finished
        // before any test body starts.
        cache->getUberShader()->waitForPipelineCreation();

        brell::RenderTextureDesc colorDesc;
        colorDesc.width = size;
        colorDesc.height = size;
        colorDesc.format = brell::RenderFormat::R8G8B8A8_UNORM;
        colorDesc.flags = brell::RenderTextureFlag::RENDER_TARGET;
        color = device->createTexture(colorDesc);
        // Copied from the colour description so that both attachments of the framebuffer have the
        // same size; only the format and the flags differ.
        brell::RenderTextureDesc depthDesc = colorDesc;
        depthDesc.format = brell::RenderFormat::D32_FLOAT;
        depthDesc.flags = brell::RenderTextureFlag::DEPTH_TARGET;
        depth = device->createTexture(depthDesc);
        const brell::RenderTexture* attachments[] = {color.get()};
        brell::RenderFramebufferDesc framebufferDesc;
        framebufferDesc.colorAttachments = attachments;
        framebufferDesc.colorAttachmentsCount = 1;
        framebufferDesc.depthAttachment = depth.get();
        framebuffer = device->createFramebuffer(framebufferDesc);

        common = std::make_unique<FramebufferRendererDescriptorCommonSet>(*library, false, device);
        // Both texture sets are created with the same size and the same indexing mode, which lets
        // one loop further down fill them together.
        const bool boundless = device->getCapabilities().descriptorIndexing;
        textures = std::make_unique<FramebufferRendererDescriptorTextureSet>(device, fixedTextureSetSize, boundless);
        tmemTextures = std::make_unique<FramebufferRendererDescriptorTextureSet>(device, fixedTextureSetSize, boundless);
        framebufferSet = std::make_unique<FramebufferRendererDescriptorFramebufferSet>(device);
        // The frame always binds every slot of its texture sets; the tile test samples slot 0.
        brell::RenderTextureDesc textureDesc = colorDesc;
        textureDesc.width = 4;
        textureDesc.height = 4;
        textureDesc.flags = brell::RenderTextureFlag::NONE;
        texture = device->createTexture(textureDesc);
        brell::RenderTextureDesc tmemDesc;
        tmemDesc.dimension = brell::RenderTextureDimension::TEXTURE_1D;
        tmemDesc.width = 4096;
        tmemDesc.height = 1;
        tmemDesc.format = brell::RenderFormat::R8_UINT;
        tmem = device->createTexture(tmemDesc);
        brell::RenderTextureViewDesc tmemViewDesc;
        tmemViewDesc.format = brell::RenderFormat::R8_UINT;
        tmemViewDesc.dimension = brell::RenderTextureViewDimension::TEXTURE_1D;
        tmemView = tmem->createTextureView(tmemViewDesc);
        // The decoded texture: texel (x, y) is (60x, 60y, 200, 255). TMEM holds the same 4 by 4
        // tile as RGBA16, 8 bytes a row, odd rows with their words swapped in pairs.
        uint32_t texels[16];
        for (uint32_t y = 0; y < 4; y++) {
            // Red sits in the lowest byte. Texel (1, 2) is 60, 120, 200, 255 in memory, or
            // 0xFFC8783C as a word.
            for (uint32_t x = 0; x < 4; x++) texels[y * 4 + x] = (60 * x) | (60 * y) << 8 | 200u << 16 | 255u << 24;
        }
        uint8_t tmemBytes[4096] = {};
        for (uint32_t t = 0; t < 4; t++) {
            for (uint32_t s = 0; s < 4; s++) {
                // Flipping bit 2 of the address on odd rows swaps the two 4 byte halves of the
                // row. For t = 1, s = 0 goes to 8 ^ 4 = 12 and s = 2 goes to 12 ^ 4 = 8.
                const uint32_t address = (t * 8 + s * 2) ^ ((t & 1) != 0 ? 4u : 0u);
                // Five bits each of red, green and blue, then one bit of alpha. The largest
                // coordinate gives 3 * 8 = 24, which still fits in five bits. Texel (1, 0) is 8 <<
                // 11 | 20 << 1 | 1 = 0x4029, stored high byte first as 0x40, 0x29.
                const uint32_t value = (s * 8) << 11 | (t * 8) << 6 | 20u << 1 | 1u;
                tmemBytes[address] = static_cast<uint8_t>(value >> 8);
                tmemBytes[address + 1] = static_cast<uint8_t>(value);
            }
        }
        brell::RenderBuffer* texelUpload = upload(texels, sizeof(texels), brell::RenderBufferFlag::NONE);
        brell::RenderBuffer* tmemUpload = upload(tmemBytes, sizeof(tmemBytes), brell::RenderBufferFlag::NONE);
        {
            // The braces end the execution object before the descriptors are written, and before
            // draw() starts another one on the same worker.
            RenderWorkerExecution execution(gpu.worker.get());
            brell::RenderCommandList* list = gpu.worker->commandList.get();
            const brell::RenderTextureBarrier toCopy[] = {{texture.get(), brell::RenderTextureLayout::COPY_DEST},
                                                          {tmem.get(), brell::RenderTextureLayout::COPY_DEST}};
            // A texture must be in the copy layout before it is written and in the read layout
            // before it is sampled. The second barrier leaves both in the layout that the
            // descriptors below name.
            list->barriers(brell::RenderBarrierStage::COPY, nullptr, 0, toCopy, 2);
            copyInto(list, texture.get(), texelUpload, brell::RenderFormat::R8G8B8A8_UNORM, 4, 4);
            copyInto(list, tmem.get(), tmemUpload, brell::RenderFormat::R8_UINT, 4096, 1);
            const brell::RenderTextureBarrier toRead[] = {{texture.get(), brell::RenderTextureLayout::SHADER_READ},
                                                          {tmem.get(), brell::RenderTextureLayout::SHADER_READ}};
            list->barriers(brell::RenderBarrierStage::GRAPHICS, nullptr, 0, toRead, 2);
        }
        // The capacity of the first set serves for both, as they were created with equal sizes.
        // The TMEM texture is bound through its one-dimensional view.
        for (uint32_t i = 0; i < textures->capacity; i++) {
            textures->descriptorSet->setTexture(textures->gTextures + i, texture.get(),
                                                brell::RenderTextureLayout::SHADER_READ);
            tmemTextures->descriptorSet->setTexture(tmemTextures->gTextures + i, tmem.get(),
                                                    brell::RenderTextureLayout::SHADER_READ, tmemView.get());
        }
    }

    // The GPU objects are dropped before gpu.close(), because they belong to the device that it
    // closes. The cache goes before the library it was set up from. A new GPU member of the
    // fixture needs its reset here too.
    void TearDown() override {
        uploads.clear();
        vertexShader.reset();
        pixelShader.reset();
        common.reset();
        textures.reset();
        tmemTextures.reset();
        tmemView.reset();
        tmem.reset();
        framebufferSet.reset();
        framebuffer.reset();
        texture.reset();
        color.reset();
        depth.reset();
        cache.reset();
        library.reset();
        for (const std::string& message : gpu.close()) ADD_FAILURE() << "validation: " << message;
    }

    // Copies a whole texture from a buffer. The width is given twice, as the extent and as the row
    // length, so the rows in the buffer must follow each other without padding. The target has to
    // be in the copy layout already.
    static void copyInto(brell::RenderCommandList* list, brell::RenderTexture* target, brell::RenderBuffer* source,
                         brell::RenderFormat format, uint32_t width, uint32_t height) {
        brell::RenderTextureCopyLocation dst;
        dst.texture = target;
        dst.type = brell::RenderTextureCopyType::SUBRESOURCE;
        dst.subresource = {0, 0};
        brell::RenderTextureCopyLocation src;
        src.buffer = source;
        src.type = brell::RenderTextureCopyType::PLACED_FOOTPRINT;
        src.placedFootprint = {format, width, height, 1, width, 0};
        list->copyTextureRegion(dst, src);
    }

    // The returned pointer stays good when the vector grows, because the buffer itself lives on
    // the heap behind a unique_ptr. Nothing is freed until TearDown, so the buffers named by the
    // descriptors outlive the draw that uses them.
    brell::RenderBuffer* upload(const void* data, size_t bytes, brell::RenderBufferFlags flags) {
        uploads.emplace_back(device, data, bytes, flags);
        return uploads.back().buffer.get();
    }

    // One quad over pixels 4 to 12 in both directions, in the vertex colour given.
    std::vector<uint32_t> draw(const brell::RenderPipeline* pipeline, const ShaderDescription& description,
                               const RDPParams& rdp, const float vertexColor[4], const RDPTile* tile,
                               const GPUTile* gpuTile) {
        const float x0 = 4, x1 = 12;
        const float positions[6][4] = {{x0, x0, 0.5f, 1}, {x1, x0, 0.5f, 1}, {x0, x1, 0.5f, 1},
                                       {x1, x0, 0.5f, 1}, {x1, x1, 0.5f, 1}, {x0, x1, 0.5f, 1}};
        // Texel coordinates 0 to 4 across the quad: two pixels a texel.
        const float uvs[6][2] = {{0, 0}, {4, 0}, {0, 4}, {4, 0}, {4, 4}, {0, 4}};
        float colors[6][4];
        // The six vertices share one colour, so smooth and flat interpolation must give the same
        // pixels.
        for (auto& c : colors) std::memcpy(c, vertexColor, sizeof(c));
        // The fourth value is 1 only when the caller passes a tile. Without one,
        // default-constructed tiles are uploaded instead, so that the two tile bindings still have
        // a buffer behind them.
        const RenderIndices indices{0, 0, 0, tile != nullptr ? 1u : 0u, 0};
        const RDPTile noTile;
        const GPUTile noGpuTile;
        const uint32_t frameParams[4] = {0, 0, 0, 0};
        const uint32_t zeros[16] = {};

        // The descriptor sets are shared by the draws, so the buffer bindings are written afresh
        // each time; otherwise a draw would read the parameters of the one before it.
        common->descriptorSet->setBuffer(common->FrParams, upload(frameParams, sizeof(frameParams),
                                                                  brell::RenderBufferFlag::CONSTANT));
        const brell::RenderBufferStructuredView rdpView{sizeof(RDPParams)};
        common->descriptorSet->setBuffer(common->instanceRDPParams,
                                         upload(&rdp, sizeof(rdp), brell::RenderBufferFlag::STORAGE), 0, &rdpView);
        // This stride and the 52 below are written as plain numbers, while the other views use
        // sizeof. A change to the layout of either tile type has to be matched here.
        const brell::RenderBufferStructuredView tileView{64};
        common->descriptorSet->setBuffer(common->RDPTiles, upload(tile != nullptr ? tile : &noTile, sizeof(RDPTile), brell::RenderBufferFlag::STORAGE),
                                         0, &tileView);
        const brell::RenderBufferStructuredView gpuTileView{52};
        common->descriptorSet->setBuffer(common->GPUTiles, upload(gpuTile != nullptr ? gpuTile : &noGpuTile, sizeof(GPUTile),
                                                brell::RenderBufferFlag::STORAGE),
                                         0, &gpuTileView);
        const brell::RenderBufferStructuredView indicesView{sizeof(RenderIndices)};
        common->descriptorSet->setBuffer(common->instanceRenderIndices,
                                         upload(&indices, sizeof(indices), brell::RenderBufferFlag::STORAGE), 0,
                                         &indicesView);
        const brell::RenderBufferStructuredView paramsView{sizeof(ShaderDescription)};
        common->descriptorSet->setBuffer(common->DynamicRenderParams,
                                         upload(&description, sizeof(description), brell::RenderBufferFlag::STORAGE),
                                         0, &paramsView);
        framebufferSet->descriptorSet->setBuffer(framebufferSet->FbParams,
                                                 upload(zeros, sizeof(zeros), brell::RenderBufferFlag::CONSTANT));
        const brell::RenderVertexBufferView vertexViews[] = {
            {{upload(positions, sizeof(positions), brell::RenderBufferFlag::VERTEX)}, sizeof(positions)},
            {{upload(uvs, sizeof(uvs), brell::RenderBufferFlag::VERTEX)}, sizeof(uvs)},
            {{upload(colors, sizeof(colors), brell::RenderBufferFlag::VERTEX)}, sizeof(colors)},
        };
        // The strides are those of the three separate vertex streams: four floats of position, two
        // of texture coordinates and four of colour.
        const brell::RenderInputSlot slots[] = {{0, 16}, {1, 8}, {2, 16}};

        RasterParams constants{};
        // Scale and offset take pixel positions to the range -1 to 1. For x, 4 * 0.125 - 1 = -0.5
        // and 12 * 0.125 - 1 = 0.5. The y axis is turned over, so y = 4 gives 0.5.
        constants.screenScale[0] = 2.0f / size;
        constants.screenScale[1] = -2.0f / size;
        constants.screenOffset[0] = -1.0f;
        constants.screenOffset[1] = 1.0f;
        {
            RenderWorkerExecution execution(gpu.worker.get());
            brell::RenderCommandList* list = gpu.worker->commandList.get();
            const brell::RenderTextureBarrier targets[] = {{color.get(), brell::RenderTextureLayout::COLOR_WRITE},
                                                           {depth.get(), brell::RenderTextureLayout::DEPTH_WRITE}};
            list->barriers(brell::RenderBarrierStage::GRAPHICS, nullptr, 0, targets, 2);
            list->setFramebuffer(framebuffer.get());
            // Clearing in each draw matters for the blend case: without it the second pipeline
            // would blend over the picture of the first. Depth is reset to 1, behind the quad at
            // 0.5.
            list->clearColor(0, {background[0], background[1], background[2], background[3]});
            list->clearDepth(true, false, 1.0f, 0);
            const brell::RenderViewport viewport{0, 0, float(size), float(size), 0, 1};
            const brell::RenderRect scissor{0, 0, int32_t(size), int32_t(size)};
            list->setViewports(&viewport, 1);
            list->setScissors(&scissor, 1);
            list->setPipeline(pipeline);
            // The cached, driver-specialised and spirv-opt pipelines are used with the uber
            // shader's layout too, which is why the same four sets and push constants fit each of
            // them.
            list->setGraphicsPipelineLayout(cache->getUberShader()->layout());
            list->setGraphicsPushConstants(0, &constants, 0, sizeof(constants));
            list->setGraphicsDescriptorSet(common->descriptorSet.get(), 0);
            list->setGraphicsDescriptorSet(textures->descriptorSet.get(), 1);
            list->setGraphicsDescriptorSet(tmemTextures->descriptorSet.get(), 2);
            list->setGraphicsDescriptorSet(framebufferSet->descriptorSet.get(), 3);
            list->setVertexBuffers(0, vertexViews, 3, slots);
            list->drawInstanced(6, 1, 0, 0);
        }
        // Read back only after the block above has ended the execution that draws.
        return gpu.readTexels(color.get(), size, size);
    }

    // The description's pipeline from a module specialised some other way.
    std::unique_ptr<brell::RenderPipeline> pipelineFrom(const std::vector<uint32_t>& vertexWords,
                                                        const std::vector<uint32_t>& pixelWords,
                                                        const ShaderDescription& description, bool driverConstants) {
        // The fixture holds the two modules, and a second call replaces them while the earlier
        // pipeline is still in use. Vulkan allows that, since a module may be destroyed once its
        // pipelines have been created.
        vertexShader = device->createShader(vertexWords.data(), vertexWords.size() * 4, "VSMain",
                                            brell::RenderShaderFormat::SPIRV);
        pixelShader = device->createShader(pixelWords.data(), pixelWords.size() * 4, "PSMain",
                                           brell::RenderShaderFormat::SPIRV);
        // The fixed-function state comes from the same description for each way of drawing, so a
        // difference in the picture can come only from the shader code.
        RasterShader::PipelineCreation creation = RasterShader::pipelineState(description, {});
        creation.device = device;
        creation.pipelineLayout = cache->getUberShader()->layout();
        creation.vertexShader = vertexShader.get();
        creation.pixelShader = pixelShader.get();
        // Left out for modules from spirv-opt, whose constants are already frozen into the code.
        if (driverConstants) {
            // Ids 0 to 4 stand for omL, omH, ccL, ccH and flags. The same order is used in
            // optimizedBySpirvOpt and must agree with the constant ids in the shaders.
            creation.specConstants = {{0, description.omL}, {1, description.omH}, {2, description.ccL},
                                      {3, description.ccH}, {4, description.flags}};
        }
        return RasterShader::createPipeline(creation);
    }

    static std::vector<uint32_t> words(ShaderModule module) {
        const std::span<const uint32_t> spirv = embeddedShader(module).spirv;
        return {spirv.begin(), spirv.end()};
    }

    static std::vector<uint32_t> optimizedBySpirvOpt(ShaderModule module, const ShaderDescription& description) {
        const std::unordered_map<uint32_t, std::string> values = {
            {0, std::to_string(description.omL)}, {1, std::to_string(description.omH)},
            {2, std::to_string(description.ccL)}, {3, std::to_string(description.ccH)},
            {4, std::to_string(description.flags)}};
        spvtools::Optimizer optimizer(SPV_ENV_VULKAN_1_0);
        // The order of the passes matters. The values are set while the constants can still be
        // specialised, freezing then makes them ordinary constants, branches on them can be
        // decided, and the last pass removes the code that nothing reaches any more.
        optimizer.RegisterPass(spvtools::CreateSetSpecConstantDefaultValuePass(values))
            .RegisterPass(spvtools::CreateFreezeSpecConstantValuePass())
            .RegisterPass(spvtools::CreateDeadBranchElimPass())
            .RegisterPass(spvtools::CreateAggressiveDCEPass());
        std::vector<uint32_t> output;
        const std::vector<uint32_t> input = words(module);
        EXPECT_TRUE(optimizer.Run(input.data(), input.size(), &output));
        return output;
    }

    // Compiled on the test's thread: the cache has no workers, whose idle priority a busy machine
    // leaves without a turn for minutes.
    RasterShader* specialised(const ShaderDescription& description) {
        // The steps depend on each other: submit queues the description, compileQueued builds it
        // on this thread, and only then can the lookup find it. The caller does not own the shader
        // returned.
        cache->submit(description);
        cache->compileQueued();
        return cache->getCompiledShader(description);
    }

    // Every way of drawing the description must give the same picture; that picture is returned.
    std::vector<uint32_t> drawEveryWay(const ShaderDescription& description, const RDPParams& rdp,
                                       const float vertexColor[4], const RDPTile* tile = nullptr,
                                       const GPUTile* gpuTile = nullptr) {
        const RasterShader::PipelineCreation state = RasterShader::pipelineState(description, {});
        // The uber shader has prebuilt pipelines, picked by three pieces of the description's
        // state. Its picture is the reference, so a caller that checks this one result has checked
        // the other ways as well, as they must be equal to it.
        const std::vector<uint32_t> uber = draw(
            cache->getUberShader()->getPipeline(state.depthTest, state.depthWrite, state.alphaAccumulate), description,
            rdp, vertexColor, tile, gpuTile);
        RasterShader* shader = specialised(description);
        EXPECT_NE(shader, nullptr);
        // The missing shader is already recorded as a failure. Returning here avoids a null
        // dereference, and the caller can still check the uber picture.
        if (shader == nullptr) return uber;
        EXPECT_EQ(draw(shader->pipeline.get(), description, rdp, vertexColor, tile, gpuTile), uber) << "specialised";

        // The flat variants are separate modules, so the shading bit picks a matching vertex and
        // pixel pair here instead of being left to specialisation.
        const bool smooth = (description.flags & smoothShading) != 0;
        const ShaderModule vertexModule = smooth ? ShaderModule::rasterVS : ShaderModule::rasterFlatVS;
        const ShaderModule pixelModule = smooth ? ShaderModule::rasterPS : ShaderModule::rasterFlatPS;
        const auto driver = pipelineFrom(words(vertexModule), words(pixelModule), description, true);
        EXPECT_EQ(draw(driver.get(), description, rdp, vertexColor, tile, gpuTile), uber) << "driver specialisation";
        const auto optimized = pipelineFrom(optimizedBySpirvOpt(vertexModule, description),
                                            optimizedBySpirvOpt(pixelModule, description), description, false);
        EXPECT_EQ(draw(optimized.get(), description, rdp, vertexColor, tile, gpuTile), uber) << "spirv-opt";
        return uber;
    }

    // Looks at each of the 256 pixels: the 64 inside must have the given colour and the 192
    // outside the background. The tolerance applies to both. Alpha is not compared.
    static void expectQuad(const std::vector<uint32_t>& pixels, const float inside[3], int tolerance) {
        for (uint32_t y = 0; y < size; y++) {
            for (uint32_t x = 0; x < size; x++) {
                const bool in = x >= 4 && x < 12 && y >= 4 && y < 12;
                const float* expected = in ? inside : background;
                const uint32_t pixel = pixels[y * size + x];
                for (int c = 0; c < 3; c++) {
                    // Channel 0 is red in the lowest byte, so a shift of 8 * c reaches red, green
                    // and blue in turn.
                    const int channel = static_cast<int>((pixel >> (8 * c)) & 0xFF);
                    EXPECT_NEAR(channel, unorm8(expected[c]), tolerance) << x << "," << y << " channel " << c;
                }
            }
        }
    }

    // Declared first and therefore destroyed last, after the members that hold objects made on its
    // device.
    testsupport::ZorvGpu gpu;
    // Borrowed from gpu, which owns the device.
    brell::RenderDevice* device = nullptr;
    std::unique_ptr<ShaderLibrary> library;
    std::unique_ptr<ShaderCache> cache;
    std::unique_ptr<brell::RenderTexture> color;
    std::unique_ptr<brell::RenderTexture> depth;
    std::unique_ptr<brell::RenderTexture> texture;
    std::unique_ptr<brell::RenderFramebuffer> framebuffer;
    std::unique_ptr<FramebufferRendererDescriptorCommonSet> common;
    std::unique_ptr<FramebufferRendererDescriptorTextureSet> textures;
    std::unique_ptr<FramebufferRendererDescriptorTextureSet> tmemTextures;
    std::unique_ptr<brell::RenderTexture> tmem;
    std::unique_ptr<brell::RenderTextureView> tmemView;
    std::unique_ptr<FramebufferRendererDescriptorFramebufferSet> framebufferSet;
    std::unique_ptr<brell::RenderShader> vertexShader;
    std::unique_ptr<brell::RenderShader> pixelShader;
    // Grows by ten buffers a draw. The colour test draws 4 cases in 4 ways, which makes 160 on top
    // of the two from SetUp.
    std::vector<BufferUpload> uploads;
};

// Sets only the primitive colour; the remaining fields keep whatever RDPParams starts with.
RDPParams withPrimitive(float r, float g, float b, float a) {
    RDPParams rdp;
    const float prim[4] = {r, g, b, a};
    std::memcpy(rdp.primColor, prim, sizeof(prim));
    return rdp;
}

// One test, so that the uber shader's pipelines are built once.
TEST_F(RasterGpu, a_quad_over_a_known_background_gets_the_colour_the_combiner_and_blender_rules_give) {
    struct Case {
        const char* name;
        ShaderDescription description;
        RDPParams rdp;
        float vertexColor[4];
        float expected[3];
        int tolerance;
    };
    // The primitive case has a vertex colour of 0.9 that must not appear in the result. The opaque
    // colours fall on whole steps, such as 0.2 * 255 = 51, and allow no error. The blend gives
    // 127.5, which may round either way, so it allows one step.
    const Case cases[] = {
        {"primitive", {ccPrimitive[0], ccPrimitive[1], 0, 0, smoothShading | noDepthClip},
         withPrimitive(0.2f, 0.4f, 0.6f, 1.0f), {0.9f, 0.9f, 0.9f, 1.0f}, {0.2f, 0.4f, 0.6f}, 0},
        {"smooth shade", {ccShade[0], ccShade[1], 0, 0, smoothShading | noDepthClip}, withPrimitive(0, 0, 0, 1),
         {0.8f, 0.2f, 0.4f, 1.0f}, {0.8f, 0.2f, 0.4f}, 0},
        {"flat shade", {ccShade[0], ccShade[1], 0, 0, noDepthClip}, withPrimitive(0, 0, 0, 1),
         {0.8f, 0.2f, 0.4f, 1.0f}, {0.8f, 0.2f, 0.4f}, 0},
        // IN x IN_A + MEM x (1 - A) at alpha 0.5 over blue: the mean of red and blue.
        {"blend", {ccPrimitive[0], ccPrimitive[1], blendInWithMemory, 0, smoothShading | noDepthClip},
         withPrimitive(1.0f, 0.0f, 0.0f, 0.5f), {1.0f, 1.0f, 1.0f, 1.0f}, {0.5f, 0.0f, 0.5f}, 1},
    };
    // Makes sure that the blend case really needs dual-source blending. The index is that of the
    // last row, so it has to follow any reordering of the table.
    ASSERT_TRUE(RasterShader::pipelineState(cases[3].description, {}).dualSourceBlend);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectQuad(drawEveryWay(c.description, c.rdp, c.vertexColor), c.expected, c.tolerance);
    }
}

// Combine words with the same (A - B) x C + D in both cycles, for colour and alpha.
ShaderDescription combining(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t alphaA, uint32_t alphaB,
                            uint32_t alphaC, uint32_t alphaD) {
    ShaderDescription description;
    // The arguments are not masked, so each must fit its field: four bits for a and b, five for c,
    // three for the others. For the arguments (15, 15, 31, 1, 7, 7, 7, 1) the words come out as
    // 0xFCFFFFFF and 0xFFFCF279.
    description.ccL = 0xFC000000u | a << 20 | c << 15 | alphaA << 12 | alphaC << 9 | a << 5 | c;
    description.ccH = b << 28 | b << 24 | alphaA << 21 | alphaC << 18 | d << 15 | alphaB << 12 | alphaD << 9 | d << 6 |
                      alphaB << 3 | alphaD;
    return description;
}

TEST_F(RasterGpu, a_point_sampled_tile_gives_each_pixel_its_texel_from_the_texture_or_from_raw_tmem) {
    constexpr uint32_t texel0 = 1;
    // A, B and C select zero, so (0 - 0) x 0 + D passes the texel through unchanged, in colour and
    // in alpha.
    ShaderDescription description = combining(15, 15, 31, texel0, 7, 7, 7, texel0);
    // Puts the value 2 into four neighbouring two-bit fields, in agreement with the cms and cmt of
    // 2 set on the tile below.
    constexpr uint32_t clampBoth = 2u << 9 | 2u << 11 | 2u << 13 | 2u << 15;
    description.flags = smoothShading | noDepthClip | (1u << 17) | clampBoth;
    RDPTile tile;
    tile.siz = 2;  // RGBA16 in TMEM
    tile.stride = 8;
    tile.lrs = 12.0f;  // texel 3, 10.2 fixed point
    tile.lrt = 12.0f;
    tile.cms = 2;
    tile.cmt = 2;
    GPUTile decoded;
    decoded.textureDimensions[0] = decoded.textureDimensions[1] = 4.0f;
    GPUTile raw = decoded;
    // The only difference between the two GPU tiles. With this bit set, the second run takes its
    // texels from the raw bytes in TMEM instead of the decoded texture.
    raw.flags = 1u << 3;
    const float white[4] = {1, 1, 1, 1};
    const RDPParams rdp = withPrimitive(0, 0, 0, 1);

    // Two pixels share a texel: x = 4 and 5 give s = 0, x = 10 and 11 give s = 3. Pixel centres
    // land at a quarter and three quarters of a texel, so none sits on an edge where rounding
    // could choose the neighbour. The mask drops alpha.
    auto expect = [&](const std::vector<uint32_t>& pixels, auto texelColor) {
        for (uint32_t y = 4; y < 12; y++) {
            for (uint32_t x = 4; x < 12; x++) {
                EXPECT_EQ(pixels[y * size + x] & 0xFFFFFFu, texelColor((x - 4) / 2, (y - 4) / 2)) << x << "," << y;
            }
        }
    };
    expect(drawEveryWay(description, rdp, white, &tile, &decoded),
           [](uint32_t s, uint32_t t) { return (60 * s) | (60 * t) << 8 | 200u << 16; });
    // RGBA16: five bits a channel, widened by repeating their top bits.
    const auto widen = [](uint32_t five) { return (five << 3) | (five >> 2); };
    // Blue tells the two sources apart: 20 widens to 160 | 5 = 165, while the decoded texture
    // holds 200. In the same way s = 1 gives red 64 | 2 = 66 here and 60 there.
    expect(drawEveryWay(description, rdp, white, &tile, &raw),
           [&](uint32_t s, uint32_t t) { return widen(s * 8) | widen(t * 8) << 8 | widen(20) << 16; });
}

}  // namespace
}  // namespace Zorv
