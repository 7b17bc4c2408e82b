/*
 * Records texture uploads into one command list and checks what the GPU then holds. SetUp opens
 * the list, the loader under test records into it, and readBack() or execute() closes it, runs it
 * and waits. A test does this once, since the list is not opened again. Whatever the list refers
 * to has to live until that wait is over, so buffers and descriptor sets are kept in the fixture.
 * TearDown releases everything and turns the validation messages into failures.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "read_texels.comp.h"
#include "test_images.h"
#include "validation.h"
#include "vulkan_interface.h"
#include "zorv/texture_cache.h"

// Uploads on lavapipe under the validation layer, read back texel by texel through a compute
// shader and compared with the texels the files hold.

namespace Zorv {
namespace {

using testing::DDSFields;
using testing::fourCC;
using testing::getU32;
using testing::makeDDS;
using testing::readFixture;

// The texels to read of one mip level. For block-compressed textures this is the size in whole
// blocks, so it can exceed the size in the file.
struct LevelSize {
    uint32_t width, height;
};

class TextureUpload : public ::testing::Test {
protected:
    void SetUp() override {
        renderInterface = brell::createVulkanInterface(brell::validation::validatedLoader());
        ASSERT_NE(renderInterface, nullptr);
        device = renderInterface->createDevice();
        ASSERT_NE(device, nullptr);
        queue = device->createCommandQueue(brell::RenderCommandListType::DIRECT);
        list = queue->createCommandList();
        fence = device->createCommandFence();

        // The same builder describes the pipeline layout here and the descriptor sets in
        // readBack(), which keeps the two compatible.
        setBuilder.begin();
        setBuilder.addTexture(0);
        setBuilder.addReadWriteStructuredBuffer(1);
        setBuilder.end();
        brell::PipelineLayoutBuilder layoutBuilder;
        layoutBuilder.begin();
        // 16 bytes for the four 32-bit constants that readBack() pushes: width, height, level and
        // first texel.
        layoutBuilder.addPushConstant(0, 0, 16, brell::RenderShaderStageFlag::COMPUTE);
        layoutBuilder.addDescriptorSet(setBuilder);
        layoutBuilder.end();
        layout = device->createPipelineLayout(layoutBuilder.description());
        shader = device->createShader(zorv_read_texels_comp, sizeof(zorv_read_texels_comp), "main",
                                      brell::RenderShaderFormat::SPIRV);
        brell::RenderComputePipelineDesc pipelineDesc;
        pipelineDesc.pipelineLayout = layout.get();
        pipelineDesc.computeShader = shader.get();
        pipeline = device->createComputePipeline(pipelineDesc);
        ASSERT_NE(pipeline, nullptr);
        // The list stays open so that the loaders can record their copies before readBack() adds
        // its own commands.
        list->begin();
    }

    void TearDown() override {
        // Objects made by the device go before the device, and the device before its interface.
        // This also runs when an assertion in SetUp failed, where some pointers are still null and
        // reset() does nothing.
        staging.reset();
        sets.clear();
        buffers.clear();
        pipeline.reset();
        shader.reset();
        layout.reset();
        fence.reset();
        list.reset();
        queue.reset();
        device.reset();
        renderInterface.reset();
        // Taken last, so that messages raised while the objects are destroyed also fail the test.
        for (const std::string& message : brell::validation::takeValidationMessages()) {
            ADD_FAILURE() << "validation: " << message;
        }
    }

    brell::RenderBuffer* buffer(uint64_t size, brell::RenderHeapType heap, brell::RenderBufferFlags flags) {
        brell::RenderBufferDesc desc;
        desc.size = size;
        desc.heapType = heap;
        desc.flags = flags;
        // The fixture keeps ownership. The returned pointer stays good when the vector grows,
        // because just the unique_ptrs move.
        return buffers.emplace_back(device->createBuffer(desc)).get();
    }

    // Moves the texture to shader-read layout, reads the given levels back, runs the list and
    // returns the texels of all levels one after another.
    std::vector<uint32_t> readBack(brell::RenderTexture* texture, std::initializer_list<LevelSize> levels) {
        uint64_t count = 0;
        for (const LevelSize& level : levels) count += level.width * level.height;
        // The shader writes to device memory, and a copy brings the texels to a second buffer that
        // the host can map.
        brell::RenderBuffer* texels =
            buffer(count * 4, brell::RenderHeapType::DEFAULT, brell::RenderBufferFlag::STORAGE);
        brell::RenderBuffer* readback =
            buffer(count * 4, brell::RenderHeapType::READBACK, brell::RenderBufferFlag::NONE);
        auto& set = sets.emplace_back(device->createDescriptorSet(setBuilder.description()));
        // The layout named here is the one the texture has when the shader runs; the barrier below
        // brings it about.
        set->setTexture(0, texture, brell::RenderTextureLayout::SHADER_READ);
        set->setBuffer(1, texels);

        const brell::RenderTextureBarrier toRead{texture, brell::RenderTextureLayout::SHADER_READ};
        list->barriers(brell::RenderBarrierStage::COMPUTE, nullptr, 0, &toRead, 1);
        list->setPipeline(pipeline.get());
        list->setComputePipelineLayout(layout.get());
        list->setComputeDescriptorSet(set.get(), 0);
        uint32_t first = 0;
        int32_t index = 0;
        for (const LevelSize& level : levels) {
            // The last constant is where the level starts in the shared buffer. For levels of 12 x
            // 12, 6 x 6 and 3 x 3 that is texel 0, 144 and 180.
            const uint32_t constants[4] = {level.width, level.height, static_cast<uint32_t>(index++), first};
            list->setComputePushConstants(0, constants);
            // The group counts are rounded up so that a level is covered to its edges: 12 x 12
            // takes 2 x 2 groups, 7 x 5 takes one.
            list->dispatch((level.width + 7) / 8, (level.height + 7) / 8, 1);
            first += level.width * level.height;
        }
        // Without this barrier the copy could read the buffer before the shader's writes have
        // landed.
        brell::RenderBufferBarrier toCopy{texels, brell::RenderBufferAccess::READ};
        list->barriers(brell::RenderBarrierStage::COPY, &toCopy, 1, nullptr, 0);
        list->copyBuffer(readback, texels);
        brell::RenderBufferBarrier toHost{readback, brell::RenderBufferAccess::READ};
        list->barriers(brell::RenderBarrierStage::COPY, &toHost, 1, nullptr, 0);
        execute();

        std::vector<uint32_t> result(count);
        const void* mapped = readback->map();
        // ASSERT_NE returns without a value, so it cannot be used in a function that returns a
        // vector. If mapping fails the test is marked failed and the texels stay zero.
        EXPECT_NE(mapped, nullptr);
        if (mapped != nullptr) std::memcpy(result.data(), mapped, count * 4);
        readback->unmap();
        return result;
    }

    void execute() {
        list->end();
        const brell::RenderCommandList* lists[] = {list.get()};
        queue->executeCommandLists(lists, 1, nullptr, 0, nullptr, 0, fence.get());
        // After this wait the GPU is done with the staging buffers and textures, and they may be
        // released.
        queue->waitForCommandFence(fence.get());
    }

    std::unique_ptr<brell::RenderInterface> renderInterface;
    std::unique_ptr<brell::RenderDevice> device;
    std::unique_ptr<brell::RenderCommandQueue> queue;
    std::unique_ptr<brell::RenderCommandList> list;
    std::unique_ptr<brell::RenderCommandFence> fence;
    brell::DescriptorSetBuilder setBuilder;
    std::unique_ptr<brell::RenderPipelineLayout> layout;
    std::unique_ptr<brell::RenderShader> shader;
    std::unique_ptr<brell::RenderPipeline> pipeline;
    std::vector<std::unique_ptr<brell::RenderDescriptorSet>> sets;
    std::vector<std::unique_ptr<brell::RenderBuffer>> buffers;
    // The loader puts the upload's source buffer here; it must live until execute() returns.
    std::unique_ptr<brell::RenderBuffer> staging;
};

uint32_t rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    // Red is the low byte, as in four RGBA bytes read as a little-endian word, so the result
    // compares directly with getU32().
    return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
}

// A BC1 block whose two end colours are the 5:6:5 colour c and whose texels all take the first:
// every texel decodes to c with its bits repeated into 8 bits, fully opaque.
uint32_t solidBC1Texel(uint16_t c) {
    // For 0x1234 the fields are 2, 17 and 20, which widen to 16, 69 and 165. Repeating the top
    // bits maps the largest field value to 255.
    const uint32_t r = c >> 11, g = (c >> 5) & 0x3F, b = c & 0x1F;
    return rgba(uint8_t(r << 3 | r >> 2), uint8_t(g << 2 | g >> 4), uint8_t(b << 3 | b >> 2), 255);
}

TEST_F(TextureUpload, a_png_reads_back_as_its_rgba_pixels) {
    auto texture = TextureCache::loadTextureFromBytes(*device, *list, readFixture("pillow_rgba.png"), staging);
    ASSERT_NE(texture, nullptr);
    // A row of 7 texels is 28 bytes, so a wrong row pitch in the upload would shift the rows after
    // the first.
    const std::vector<uint32_t> texels = readBack(texture->texture.get(), {{7, 5}});
    const std::vector<uint8_t> expected = readFixture("pillow_rgba.rgba");
    for (size_t i = 0; i < texels.size(); i++) ASSERT_EQ(texels[i], getU32(expected, i * 4)) << "texel " << i;
}

TEST_F(TextureUpload, an_uncompressed_dds_reads_back_as_the_bgra_texels_of_its_file) {
    const std::vector<uint8_t> file = readFixture("magick_uncompressed.dds");
    auto texture = TextureCache::loadTextureFromBytes(*device, *list, file, staging);
    ASSERT_NE(texture, nullptr);
    const std::vector<uint32_t> texels = readBack(texture->texture.get(), {{7, 5}});
    for (size_t i = 0; i < texels.size(); i++) {
        // The texels follow the 4-byte magic and the 124-byte DDS header, without padding between
        // rows.
        const uint8_t* bgra = file.data() + 128 + i * 4;
        ASSERT_EQ(texels[i], rgba(bgra[2], bgra[1], bgra[0], bgra[3])) << "texel " << i;
    }
}

TEST_F(TextureUpload, every_level_of_a_bc1_dds_reads_back_block_by_block) {
    // 10 x 10 with three levels: 3 x 3, 2 x 2 and 1 x 1 blocks, each of its own colour.
    DDSFields fields;
    fields.width = fields.height = 10;
    fields.mipCount = 3;
    fields.fourCC = fourCC("DXT1");
    std::vector<uint8_t> file = makeDDS(fields, (9 + 4 + 1) * 8);
    const uint32_t blocksAcross[] = {3, 2, 1};
    std::vector<uint32_t> expected;
    size_t block = 0;
    for (uint32_t level = 0; level < 3; level++) {
        const uint32_t blocks = blocksAcross[level];
        const uint32_t size = std::max(12u >> level, 1u);
        for (uint32_t y = 0; y < size; y++) {
            for (uint32_t x = 0; x < size; x++) {
                // Here block is still the first block of the level, and the texel's row and column
                // of blocks are added to it. The step gives the 14 blocks different colours, from
                // 0x1234 to 0x7D81 without wrapping.
                expected.push_back(solidBC1Texel(uint16_t(0x1234 + 0x0841 * (block + (y / 4) * blocks + x / 4))));
            }
        }
        // Moves block on to the next level, so it has to come after the expected texels of this
        // one.
        for (uint32_t i = 0; i < blocks * blocks; i++, block++) {
            const uint16_t colour = uint16_t(0x1234 + 0x0841 * block);
            uint8_t* bytes = file.data() + 128 + block * 8;
            bytes[0] = bytes[2] = uint8_t(colour);
            bytes[1] = bytes[3] = uint8_t(colour >> 8);
            // Index 0 selects the first end colour. With equal end colours BC1 treats index 3 as
            // transparent, so other index bits could lose the opaque alpha.
            std::memset(bytes + 4, 0, 4);
        }
    }
    auto texture = TextureCache::loadTextureFromBytes(*device, *list, file, staging);
    ASSERT_NE(texture, nullptr);
    // The 10 x 10 image is read as 12 x 12, three whole blocks each way, and the levels below
    // halve that.
    const std::vector<uint32_t> texels = readBack(texture->texture.get(), {{12, 12}, {6, 6}, {3, 3}});
    ASSERT_EQ(texels.size(), expected.size());
    for (size_t i = 0; i < texels.size(); i++) ASSERT_EQ(texels[i], expected[i]) << "texel " << i;
}

TEST_F(TextureUpload, files_written_by_other_tools_upload_without_validation_messages) {
    // Nothing runs until execute(), so every upload needs a staging buffer of its own; sharing one
    // would free memory the list still has to read.
    std::vector<std::unique_ptr<brell::RenderBuffer>> stagings;
    std::vector<std::unique_ptr<Texture>> textures;
    for (const char* name : {"magick_dxt5_16x8.dds", "magick_dxt1_10x10.dds", "pillow.dds", "magick_adam7.png",
                             "pillow_palette_trns.png", "pillow_grey.png"}) {
        textures.push_back(
            TextureCache::loadTextureFromBytes(*device, *list, readFixture(name), stagings.emplace_back()));
        ASSERT_NE(textures.back(), nullptr) << name;
    }
    std::vector<brell::RenderTextureBarrier> barriers;
    for (const auto& texture : textures) {
        barriers.push_back({texture->texture.get(), brell::RenderTextureLayout::SHADER_READ});
    }
    list->barriers(brell::RenderBarrierStage::GRAPHICS | brell::RenderBarrierStage::COMPUTE, nullptr, 0,
                   barriers.data(), static_cast<uint32_t>(barriers.size()));
    // No texels are compared here: the test passes if loading succeeds and TearDown finds no
    // validation message.
    execute();
}

TEST_F(TextureUpload, low_mip_levels_read_back_from_their_place_in_the_file) {
    // One RGBA record, 8 x 4 with two levels, rows at a pitch of 256 bytes.
    const std::string path = "ui\\logo.png";
    // 28 bytes of fixed fields, four 32-bit values for the two levels, then the path.
    std::vector<uint8_t> file(28 + 16 + path.size());
    testing::putU32(file, 0, 0x434D4F4C);
    testing::putU32(file, 4, 3);
    testing::putU32(file, 8, 8);
    testing::putU32(file, 12, 4);
    testing::putU32(file, 16, 28);
    testing::putU32(file, 20, 2);
    testing::putU32(file, 24, static_cast<uint32_t>(path.size()));
    // Level sizes of 1024 and 512 bytes, then a row pitch for each level: 4 rows and 2 rows of 256
    // bytes.
    testing::putU32(file, 28, 1024);
    testing::putU32(file, 32, 512);
    testing::putU32(file, 36, 256);
    testing::putU32(file, 40, 256);
    std::memcpy(file.data() + 44, path.data(), path.size());
    // The record is padded to 512 bytes; level 0 starts there and level 1 at 1536.
    file.resize(512 + 1024 + 512);
    for (size_t i = 512; i < file.size(); i++) file[i] = uint8_t(i * 29 + 3);

    LowMipTextureMap textures;
    uint64_t bytes = 0;
    ASSERT_TRUE(TextureCache::loadLowMipCache(*device, *list, file, staging, textures, bytes));
    // The backslash of the stored path has become a slash in the key.
    ASSERT_TRUE(textures.contains("ui/logo.png"));
    const std::vector<uint32_t> texels = readBack(textures.at("ui/logo.png").texture->texture.get(), {{8, 4}, {4, 2}});
    for (uint32_t level = 0, i = 0; level < 2; level++) {
        for (uint32_t y = 0; y < (4u >> level); y++) {
            for (uint32_t x = 0; x < (8u >> level); x++, i++) {
                // Texel 2 of row 1 in level 1 is at 512 + 1024 + 256 + 8 = 1800. A row uses 32 or
                // 16 bytes of its 256.
                ASSERT_EQ(texels[i], getU32(file, 512 + level * 1024 + y * 256 + x * 4))
                    << level << " " << x << " " << y;
            }
        }
    }
}

}  // namespace
}  // namespace Zorv
