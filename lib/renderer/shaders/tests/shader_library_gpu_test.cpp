/*
 * Runs the shader library's pipelines on a real Vulkan device and compares what they write with
 * values worked out on the CPU. A fixture opens the device and builds the library for each test,
 * and turns validation messages into failures when it closes. Most tests follow one path: bytes in
 * emulated RDRAM are uploaded into a framebuffer change, the change is drawn into a render target
 * that was resized and cleared first, and the result is read back as texels or as RDRAM bytes.
 * Random inputs use fixed seeds, so a failure repeats.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "testsupport/zorv_gpu.h"
#include "zorv/byte_swap.h"
#include "zorv/descriptor_sets.h"
#include "zorv/framebuffer.h"
#include "zorv/framebuffer_change_pool.h"
#include "zorv/framebuffer_manager.h"
#include "zorv/library_framebuffer_passes.h"
#include "zorv/rdram_storage.h"
#include "zorv/render_target_manager.h"
#include "zorv/rdram.h"
#include "zorv/render_target.h"
#include "zorv/render_worker.h"
#include "zorv/shader_constants.h"
#include "zorv/shader_library.h"

// The shader library's pipelines running on lavapipe under the validation layer: set-up with and
// without multisampling, TMEM decoding checked texel by texel against the console's format rules,
// framebuffer uploads with their change counts, and the round trip from RDRAM through a render
// target back to RDRAM.

namespace Zorv {
namespace {

// The library's pipelines belong to the device, so it has to go before the device does. The member
// order sees to that as well, since library is declared after gpu and is destroyed first.
class ShaderLibraryGpu : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running, so the bodies can use device and
        // worker without checking them. GoogleTest still calls TearDown, so close also runs after
        // a failed open.
        ASSERT_TRUE(gpu.open());
        renderInterface = gpu.renderInterface.get();
        device = gpu.device.get();
        worker = gpu.worker.get();
        library = std::make_unique<ShaderLibrary>(false, false);
        library->setupCommonShaders(renderInterface, device);
        // The empty settings give the library its single-sample form; tests that need four samples
        // call this again or build a library of their own.
        library->setupMultisamplingShaders(renderInterface, device, {});
    }

    void TearDown() override {
        library.reset();
        // Messages are gathered at close, so a test whose own expectations all hold still fails if
        // it broke a Vulkan rule on the way.
        for (const std::string& message : gpu.close()) ADD_FAILURE() << "validation: " << message;
    }

    std::vector<uint32_t> readTexels(brell::RenderTexture* texture, uint32_t width, uint32_t height) {
        return gpu.readTexels(texture, width, height);
    }

    testsupport::ZorvGpu gpu;
    // These three are borrowed from gpu and are valid only until it closes.
    brell::RenderInterface* renderInterface = nullptr;
    brell::RenderDevice* device = nullptr;
    RenderWorker* worker = nullptr;
    std::unique_ptr<ShaderLibrary> library;
};

TEST_F(ShaderLibraryGpu, every_pipeline_is_made_with_and_without_multisampling) {
    ASSERT_NE(library->changesDetect.pipeline, nullptr);
    ASSERT_NE(library->rasterCompose.pipeline, nullptr);
    const brell::RenderFormat color = RenderTarget::colorBufferFormat(false);
    // Four samples are optional for this format on a device, so the rest is skipped where they are
    // missing; the checks above have run by then.
    if ((device->getSampleCounts(color) & brell::RenderSampleCount::COUNT_4) == 0) GTEST_SKIP();
    brell::RenderMultisampling four;
    four.sampleCount = 4;
    // The library was already set up in SetUp, so this also covers a second set-up replacing the
    // multisampling pipelines.
    library->setupMultisamplingShaders(renderInterface, device, four);
    EXPECT_NE(library->resolve.pipeline, nullptr);
    EXPECT_NE(library->motionBlurMS.pipeline, nullptr);
    // A local library is destroyed at the end of the test body, before TearDown closes the device
    // it was built on.
    ShaderLibrary highPrecision(true, true);
    highPrecision.setupCommonShaders(renderInterface, device);
    highPrecision.setupMultisamplingShaders(renderInterface, device, four);
    EXPECT_NE(highPrecision.renderTargetCopy[3].pipeline, nullptr);
}

// ---- TMEM decoding, from the console's texture formats ----

constexpr uint32_t tmemSize = 4096;

// As used below, fmt is 0 for RGBA, 1 YUV, 2 CI, 3 IA and 4 I, and siz gives 4 << siz bits per
// texel. A tlut of 0 means no palette, 2 RGBA16 entries and 3 IA16 entries; palette matters only
// for 4-bit texels.
struct DecodeCase {
    const char* name;
    uint32_t fmt, siz, tlut, palette;
};

// Nothing is masked, so each channel must already lie in 0 to 255. Red goes in the low byte, which
// is how an R8G8B8A8 texel reads as a little-endian word.
uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | (g << 8) | (b << 16) | (a << 24); }
// Repeats the top bits in the low ones so that the full range is reached: 31 gives 248 | 7 = 255,
// and 16 gives 128 | 4 = 132.
uint32_t expand5(uint32_t v) { return (v << 3) | (v >> 2); }
// Five bits each of red, green and blue from the top, then one alpha bit: 0xF801 has red 31 and
// alpha 1, which gives 0xFF0000FF.
uint32_t fromRGBA16(uint32_t v) {
    return rgba(expand5((v >> 11) & 31), expand5((v >> 6) & 31), expand5((v >> 1) & 31), (v & 1) * 255);
}
uint32_t grey(uint32_t i, uint32_t a) { return rgba(i, i, i, a); }

// The texel (s, t) of a tile at `address` with rows `stride` bytes apart, as the RDP reads TMEM.
uint32_t decodeTexel(const std::vector<uint8_t>& tmem, const DecodeCase& c, uint32_t address, uint32_t stride,
                     uint32_t s, uint32_t t) {
    // Applied as an exclusive or with 4, this trades the two 4-byte words of each 8-byte group:
    // offset 1 becomes 5, and 6 becomes 2.
    const uint32_t odd = (t & 1) ? 4 : 0;  // odd rows have their words swapped in pairs
    // Addresses wrap at the 4096 bytes of TMEM.
    const auto byte = [&](uint32_t a) { return uint32_t{tmem[a & 0xFFF]}; };
    // TMEM holds the console's big-endian order, so the first byte is the high one.
    const auto half = [&](uint32_t a) { return (byte(a) << 8) | byte(a + 1); };
    const auto palette = [&](uint32_t index) {
        // Palettes fill the upper half of TMEM, with each 16-bit entry taking up 8 bytes. Index 89
        // is read at 0x800 + 712 = 0xAC8, and the largest index, 255, at 0xFF8, still inside the
        // memory.
        const uint32_t entry = half(0x800 + (index & 0xFF) * 8);
        return c.tlut == 3 ? grey(entry >> 8, entry & 0xFF) : fromRGBA16(entry);
    };
    const uint32_t row = address + t * stride;
    switch (c.siz) {
        case 3: {
            // Red and green sit in the lower half, blue and alpha at the same offset in the upper,
            // so the address wraps within 0x800 bytes. For texel (3, 1) at 0x1A8 with a stride of
            // 48: 0x1A8 + 48 + 6 = 0x1DE, and the odd row makes it 0x1DA, with blue at 0x9DA.
            const uint32_t a = ((row + s * 2) & 0x7FF) ^ odd;
            return rgba(byte(a), byte(a + 1), byte(a + 0x800), byte(a + 0x801));
        }
        case 2: {
            if (c.fmt == 1) {
                // The pair's U and V in the low half, each texel's Y at the same place in the high
                // half: given as they are, U, V, Y, for the texture filter to convert.
                const uint32_t pair = ((row + (s & ~1u)) & 0x7FF) ^ odd;
                // Two neighbouring texels share U and V but have their own Y: texel 3 takes U and
                // V from offsets 2 and 3 of the row in the lower half, and Y from offset 3 in the
                // upper.
                return rgba(byte(pair), byte(pair + 1), byte(0x800 + (((row + s) & 0x7FF) ^ odd)), 255);
            }
            const uint32_t value = half((row + s * 2) ^ odd);
            return c.fmt == 3 ? grey(value >> 8, value & 0xFF) : fromRGBA16(value);
        }
        case 1: {
            const uint32_t value = byte((row + s) ^ odd);
            // The palette is chosen by tlut and not by the format, so intensity texels go through
            // it as well when it is on.
            if (c.tlut != 0) return palette(value);
            // Multiplying by 17 repeats the four bits, so 15 becomes 255. Plain intensity also
            // serves as its own alpha.
            return c.fmt == 3 ? grey((value >> 4) * 17, (value & 15) * 17) : grey(value, value);
        }
        default: {
            const uint32_t packed = byte((row + s / 2) ^ odd);
            // Two texels share a byte, with the even one in the high four bits.
            const uint32_t value = (s & 1) ? packed & 15 : packed >> 4;
            // The tile's palette number supplies the upper four bits of the index: palette 5 with
            // value 9 gives entry 89.
            if (c.tlut != 0) return palette(c.palette * 16 + value);
            if (c.fmt == 3) {
                const uint32_t i = value >> 1;
                // Three bits of intensity are repeated to fill eight: 5 gives 160 | 20 | 2 = 182,
                // and 7 gives 255. The lowest bit is the alpha, fully on or off.
                return grey((i << 5) | (i << 2) | (i >> 1), (value & 1) * 255);
            }
            return grey(value * 17, value * 17);
        }
    }
}

TEST_F(ShaderLibraryGpu, texture_decode_gives_every_texel_the_console_format_rules_give) {
    std::mt19937 random(34);
    std::vector<uint8_t> tmem(tmemSize);
    // The whole memory is filled, so the palettes in the upper half are random too.
    for (uint8_t& b : tmem) b = static_cast<uint8_t>(random());

    brell::RenderTextureDesc tmemDesc;
    tmemDesc.dimension = brell::RenderTextureDimension::TEXTURE_1D;
    tmemDesc.width = tmemSize;
    tmemDesc.height = 1;
    tmemDesc.format = brell::RenderFormat::R8_UINT;
    auto tmemTexture = device->createTexture(tmemDesc);
    auto upload = device->createBuffer({tmemSize, brell::RenderHeapType::UPLOAD, brell::RenderBufferFlag::NONE});
    std::memcpy(upload->map(), tmem.data(), tmemSize);
    upload->unmap();
    brell::RenderTextureViewDesc viewDesc;
    viewDesc.format = brell::RenderFormat::R8_UINT;
    viewDesc.dimension = brell::RenderTextureViewDimension::TEXTURE_1D;
    auto tmemView = tmemTexture->createTextureView(viewDesc);

    // Neither size is a multiple of the 8 by 8 thread group, which tests the partly covered
    // groups. The odd width leaves the last YUV texel without a partner, and six rows cover both
    // word orders.
    constexpr uint32_t width = 21;
    constexpr uint32_t height = 6;
    brell::RenderTextureDesc outDesc;
    outDesc.width = width;
    outDesc.height = height;
    outDesc.format = brell::RenderFormat::R8G8B8A8_UNORM;
    outDesc.flags = brell::RenderTextureFlag::STORAGE | brell::RenderTextureFlag::UNORDERED_ACCESS;
    auto output = device->createTexture(outDesc);
    TextureDecodeDescriptorSet set(device);
    // The layouts named here are those at the time of the dispatch; the barriers recorded before
    // it must bring both textures into them.
    set.descriptorSet->setTexture(set.TMEM, tmemTexture.get(), brell::RenderTextureLayout::SHADER_READ, tmemView.get());
    set.descriptorSet->setTexture(set.RGBA32, output.get(), brell::RenderTextureLayout::GENERAL);
    {
        RenderWorkerExecution execution(worker);
        brell::RenderCommandList* list = worker->commandList.get();
        // The copy needs its target in the COPY_DEST layout, so this barrier has to be recorded
        // first.
        const brell::RenderTextureBarrier toCopy{tmemTexture.get(), brell::RenderTextureLayout::COPY_DEST};
        list->barriers(brell::RenderBarrierStage::COPY, nullptr, 0, &toCopy, 1);
        brell::RenderTextureCopyLocation dst;
        dst.texture = tmemTexture.get();
        dst.type = brell::RenderTextureCopyType::SUBRESOURCE;
        dst.subresource = {0, 0};
        brell::RenderTextureCopyLocation src;
        src.buffer = upload.get();
        src.type = brell::RenderTextureCopyType::PLACED_FOOTPRINT;
        // One row of 4096 single-byte texels, read from the start of the upload buffer.
        src.placedFootprint = {brell::RenderFormat::R8_UINT, tmemSize, 1, 1, tmemSize, 0};
        list->copyTextureRegion(dst, src);
    }

    const DecodeCase cases[] = {
        {"RGBA16", 0, 2, 0, 0}, {"RGBA32", 0, 3, 0, 0}, {"YUV16", 1, 2, 0, 0}, {"IA16", 3, 2, 0, 0},
        {"IA8", 3, 1, 0, 0},    {"IA4", 3, 0, 0, 0},    {"I8", 4, 1, 0, 0},    {"I4", 4, 0, 0, 0},
        {"CI8 RGBA16 palette", 2, 1, 2, 0},             {"CI4 IA16 palette 5", 2, 0, 3, 5},
        {"I4 read through RGBA16 palette 9", 4, 0, 2, 9},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t address = 0x1A8;
        // 32-bit texels keep half in each half, 16-bit YUV ones a byte in each.
        const uint32_t texelBits = c.siz == 3 ? 16 : c.fmt == 1 && c.siz == 2 ? 8 : 4u << c.siz;
        // Rows are padded to whole 8-byte groups: 21 texels of 4 bits take 10 whole bytes and
        // become 16, of 8 bits 21 become 24, and of 16 bits 42 become 48. Even six rows of 48 from
        // 0x1A8 end below 0x800, clear of the palettes.
        const uint32_t stride = (width * texelBits / 8 + 7) / 8 * 8;
        {
            RenderWorkerExecution execution(worker);
            brell::RenderCommandList* list = worker->commandList.get();
            const brell::RenderTextureBarrier barriers[] = {
                {tmemTexture.get(), brell::RenderTextureLayout::SHADER_READ},
                {output.get(), brell::RenderTextureLayout::GENERAL}};
            // Repeated for each case because the output is read back between dispatches, and the
            // first time it also takes the TMEM texture out of its copy layout.
            list->barriers(brell::RenderBarrierStage::COMPUTE, nullptr, 0, barriers, 2);
            list->setPipeline(library->textureDecode.pipeline.get());
            list->setComputePipelineLayout(library->textureDecode.layout.get());
            const TextureDecodeCB constants{{width, height}, c.fmt, c.siz, address, stride, c.tlut, c.palette};
            list->setComputePushConstants(0, &constants, 0, sizeof(constants));
            list->setComputeDescriptorSet(set.descriptorSet.get(), 0);
            // Rounds up to whole groups: 28 / 8 = 3 across and 13 / 8 = 1 down, which covers 24 by
            // 8 texels.
            list->dispatch((width + 7) / 8, (height + 7) / 8, 1);
        }
        const std::vector<uint32_t> texels = readTexels(output.get(), width, height);
        int mismatches = 0;
        for (uint32_t t = 0; t < height; t++) {
            for (uint32_t s = 0; s < width; s++) {
                const uint32_t expected = decodeTexel(tmem, c, address, stride, s, t);
                // The counter rises only for a differing texel, so all mismatches are counted
                // while just the first four are printed.
                if (texels[t * width + s] != expected && mismatches++ < 4) {
                    ADD_FAILURE() << "texel (" << s << ", " << t << "): " << std::hex << texels[t * width + s]
                                  << " instead of " << expected;
                }
            }
        }
        EXPECT_EQ(mismatches, 0);
    }
}

// ---- Framebuffers: uploads, change counts and the round trip back to RDRAM ----

constexpr uint32_t imageAddress = 0x100000;
constexpr uint32_t imageWidth = 320;
constexpr uint32_t imageHeight = 240;

// The depth case has the same siz as RGBA16 and is told apart by fmt alone, which then picks the
// depth target and its clear.
struct RoundTrip {
    const char* name;
    uint8_t siz;
    uint8_t fmt;
};

class FramebufferRoundTrip : public ShaderLibraryGpu, public ::testing::WithParamInterface<RoundTrip> {};

// Random console pixels; depth values keep their two low bits clear, as the console's encoding does.
std::vector<uint8_t> consoleImage(const RoundTrip& image, uint32_t bytes) {
    // The seed depends on the format, so each image has different pixels and still the same ones
    // on every run.
    std::mt19937 random(image.siz * 16 + image.fmt);
    std::vector<uint8_t> console(bytes);
    // Works on 16-bit units with the high byte first, so bytes must be even; a 32-bit pixel is
    // simply two units.
    for (uint32_t i = 0; i < bytes; i += 2) {
        uint32_t value = random() & 0xFFFF;
        // The two low bits would not survive the trip through a depth target, so leaving them
        // random would break the byte comparison.
        if (image.fmt == depthFormat) value &= ~3u;
        console[i] = static_cast<uint8_t>(value >> 8);
        console[i + 1] = static_cast<uint8_t>(value);
    }
    return console;
}

TEST_P(FramebufferRoundTrip, uploaded_pixels_drawn_into_a_target_read_back_to_the_same_bytes) {
    const RoundTrip image = GetParam();
    std::vector<uint8_t> memory(0x200000);
    RDRAM rdram(memory.data(), memory.size());
    Framebuffer framebuffer;
    framebuffer.addressStart = imageAddress;
    framebuffer.width = imageWidth;
    framebuffer.height = imageHeight;
    framebuffer.siz = image.siz;
    framebuffer.ditherCounts[3] = 1;  // drawn without dithering
    const uint32_t bytes = framebuffer.imageRowBytes(imageWidth) * imageHeight;
    const std::vector<uint8_t> console = consoleImage(image, bytes);
    writeConsoleBytes(rdram, imageAddress, console.data(), console.size());

    const bool depth = image.fmt == depthFormat;
    const FramebufferPipelines pipelines = library->framebufferPipelines();
    FramebufferChangePool pool;
    RenderTarget target(imageAddress, depth ? renderTargetUsageDepth : renderTargetUsageColor, {}, false);
    {
        RenderWorkerExecution execution(worker);
        FramebufferChange& change = pool.use(worker, depth, imageWidth, imageHeight, false);
        // The flag that forces a full upload is false here: all pixels count anyway, because a new
        // framebuffer has no earlier upload to compare with.
        EXPECT_EQ(framebuffer.uploadRDRAM(worker, change, memory.data() + imageAddress, imageHeight, image.fmt,
                                          false, pipelines),
                  imageWidth * imageHeight);
        // The target has no textures of its size until resize, so this comes before the clear, and
        // the clear before the drawing.
        target.resize(worker, imageWidth, imageHeight);
        if (depth) {
            target.clearDepthTarget(worker);
        } else {
            target.clearColorTarget(worker);
        }
        target.copyFromChanges(worker, change, imageWidth, imageHeight, 0, pipelines);
        framebuffer.copyFromRenderTarget(worker, target, imageWidth, 0, imageHeight, image.fmt, 0, pipelines);
    }
    // A second, zeroed memory receives the result, so matching bytes can only have come from the
    // read-back and not from the original image.
    std::vector<uint8_t> readMemory(memory.size());
    RDRAM readback(readMemory.data(), readMemory.size());
    framebuffer.readbackToRAM(readback, imageAddress, imageWidth, 0, imageHeight);
    EXPECT_TRUE(std::equal(memory.begin() + imageAddress, memory.begin() + imageAddress + bytes,
                           readMemory.begin() + imageAddress));
    // The bytes on either side of the image must still be zero, which catches a read-back that
    // starts early or runs past the end.
    EXPECT_EQ(readMemory[imageAddress - 1], 0);
    EXPECT_EQ(readMemory[imageAddress + bytes], 0);
}

// GoogleTest puts these names into the test names, so they must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Images, FramebufferRoundTrip,
                         ::testing::Values(RoundTrip{"RGBA16", 2, 0}, RoundTrip{"RGBA32", 3, 0},
                                           RoundTrip{"Depth", 2, depthFormat}),
                         [](const auto& info) { return std::string(info.param.name); });

struct DitherCase {
    const char* name;
    uint32_t mode;  // the RDP's RGB dither the image was drawn with most: 0 magic square, 1 Bayer, 2 noise
};

class UnditheredReadback : public ShaderLibraryGpu, public ::testing::WithParamInterface<DitherCase> {};

// A 32-bit image drawn into a target and read back as a 16-bit image of the same size: the draws
// dithered what they wrote, so each channel keeps its top five bits whatever the image's mode.
TEST_P(UnditheredReadback, sixteen_bit_read_backs_cut_each_channel_to_five_bits) {
    const DitherCase dither = GetParam();
    constexpr uint32_t width = 16;
    constexpr uint32_t height = 8;
    std::vector<uint8_t> memory(0x200000);
    RDRAM rdram(memory.data(), memory.size());
    std::vector<uint8_t> console(width * height * 4);
    for (uint32_t i = 0; i < width * height; i++) {
        // The product wraps at 256, so the channels run through many values, not all of them
        // multiples of 8, and the cut to five bits has something to remove.
        const uint8_t base = static_cast<uint8_t>(i * 7 + 3);
        console[i * 4] = base;
        console[i * 4 + 1] = static_cast<uint8_t>(base + 100);
        // Every fifth pixel has full blue, where rounding or added dither could overflow; the
        // alternating alpha below covers both values of the single alpha bit.
        console[i * 4 + 2] = i % 5 == 0 ? 0xFF : static_cast<uint8_t>(base * 3);
        console[i * 4 + 3] = i % 2 == 0 ? 0xFF : 0x00;
    }
    writeConsoleBytes(rdram, imageAddress, console.data(), console.size());

    Framebuffer source;
    source.addressStart = imageAddress;
    source.width = width;
    source.height = height;
    source.siz = 3;
    // Lies at the same address as source but with 16-bit pixels, so the copy from the target also
    // has to convert the format.
    Framebuffer sixteen = Framebuffer();
    sixteen.addressStart = imageAddress;
    sixteen.width = width;
    sixteen.height = height;
    sixteen.siz = 2;
    // Three draws in the tested mode against two without dithering make that mode the most used
    // one.
    sixteen.ditherCounts[dither.mode] = 3;
    sixteen.ditherCounts[3] = 2;
    const FramebufferPipelines pipelines = library->framebufferPipelines();
    FramebufferChangePool pool;
    RenderTarget target(imageAddress, renderTargetUsageColor, {}, false);
    {
        RenderWorkerExecution execution(worker);
        FramebufferChange& change = pool.use(worker, false, width, height, false);
        source.uploadRDRAM(worker, change, memory.data() + imageAddress, height, 0, true, pipelines);
        target.resize(worker, width, height);
        target.clearColorTarget(worker);
        target.copyFromChanges(worker, change, width, height, 0, pipelines);
        sixteen.copyFromRenderTarget(worker, target, width, 0, height, 0, 0, pipelines);
    }
    std::vector<uint8_t> readMemory(memory.size());
    RDRAM readback(readMemory.data(), readMemory.size());
    sixteen.readbackToRAM(readback, imageAddress, width, 0, height);
    for (uint32_t y = 0; y < height; y++) {
        for (uint32_t x = 0; x < width; x++) {
            const uint8_t* c = &console[(y * width + x) * 4];
            // The shifts run left to right, dropping three bits before placing the rest. Pixel 1
            // is (10, 110, 30, 0): (1 << 11) | (13 << 6) | (3 << 1) | 0 = 0x0B46.
            const uint32_t expected = (c[0] >> 3 << 11) | (c[1] >> 3 << 6) | (c[2] >> 3 << 1) | (c[3] >= 128 ? 1 : 0);
            const uint32_t at = imageAddress + (y * width + x) * 2;
            // Read byte by byte through RDRAM, high byte first, so the check does not depend on
            // how RDRAM orders bytes in its backing memory.
            const uint32_t actual = (readback.readByte(at) << 8) | readback.readByte(at + 1);
            EXPECT_EQ(actual, expected) << "pixel (" << x << ", " << y << ")";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, UnditheredReadback,
                         ::testing::Values(DitherCase{"MagicSquare", 0}, DitherCase{"Bayer", 1},
                                           DitherCase{"Noise", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShaderLibraryGpu, uploads_count_every_pixel_first_then_only_the_changed_ones) {
    std::vector<uint8_t> memory(0x200000);
    Framebuffer framebuffer;
    framebuffer.addressStart = imageAddress;
    framebuffer.width = imageWidth;
    framebuffer.height = imageHeight;
    framebuffer.siz = 2;
    const FramebufferPipelines pipelines = library->framebufferPipelines();
    FramebufferChangePool pool;
    const uint8_t* pixels = memory.data() + imageAddress;
    RenderWorkerExecution execution(worker);
    FramebufferChange& change = pool.use(worker, false, imageWidth, imageHeight, false);
    // The pixels are all zero, yet all 320 * 240 = 76800 count, since the first upload has nothing
    // to compare against.
    EXPECT_EQ(framebuffer.uploadRDRAM(worker, change, pixels, imageHeight, 0, false, pipelines), 76800u);
    EXPECT_EQ(framebuffer.uploadRDRAM(worker, change, pixels, imageHeight, 0, false, pipelines), 0u);
    // Touches one byte of one 16-bit pixel, so the next count must be exactly 1.
    memory[imageAddress + 2 * 1000] = 0x5A;
    EXPECT_EQ(framebuffer.uploadRDRAM(worker, change, pixels, imageHeight, 0, false, pipelines), 1u);
    // The next frame compares against the latest upload.
    framebuffer.storage->rewind();
    // Rewinding keeps one upload in use, the latest, as the base for the next comparison; without
    // it the unchanged pixels below would all count again.
    EXPECT_EQ(framebuffer.storage->uploadsUsed, 1u);
    EXPECT_EQ(framebuffer.uploadRDRAM(worker, change, pixels, imageHeight, 0, false, pipelines), 0u);
    // With the flag set the comparison no longer matters and unchanged pixels are counted as well.
    EXPECT_EQ(framebuffer.uploadRDRAM(worker, change, pixels, imageHeight, 0, true, pipelines), 76800u);
}

TEST_F(ShaderLibraryGpu, cpu_writes_reach_the_render_target_and_later_ones_only_where_pixels_changed) {
    // Five full bits of one channel plus the alpha bit: 31 << 11 | 1 is red and 31 << 6 | 1 is
    // green. Full channels expand to exactly 255, so the texels can be compared without tolerance.
    constexpr uint16_t redPixel = 0xF801;
    constexpr uint16_t greenPixel = 0x07C1;
    constexpr uint32_t red = 0xFF0000FF;  // packed RGBA8, red in the low byte
    constexpr uint32_t green = 0xFF00FF00;
    constexpr uint32_t black = 0xFF000000;
    std::vector<uint8_t> memory(0x200000);
    RDRAM rdram(memory.data(), memory.size());
    // Writes the high byte first, as the console does. Pixel (5, 3) lies (3 * 320 + 5) * 2 = 1930
    // bytes into the image.
    const auto setPixel = [&](uint32_t x, uint32_t y, uint16_t value) {
        const uint32_t at = imageAddress + (y * imageWidth + x) * 2;
        rdram.writeByte(at, static_cast<uint8_t>(value >> 8));
        rdram.writeByte(at + 1, static_cast<uint8_t>(value));
    };
    for (uint32_t y = 0; y < imageHeight; y++) {
        for (uint32_t x = 0; x < imageWidth; x++) setPixel(x, y, redPixel);
    }

    FramebufferManager manager;
    Framebuffer& framebuffer = manager.get(imageAddress, 2, imageWidth, imageHeight);
    // Marks the whole image as drawn in colour, so that its full 153600 bytes are watched for CPU
    // writes.
    framebuffer.lastWriteType = writeTypeColor;
    framebuffer.maxDrawnBytes = imageWidth * imageHeight * 2;
    // Must run while the image is still all red: the later setPixel calls are noticed because the
    // contents no longer match this hash.
    manager.hashRDRAMContents(rdram);
    RenderTargetManager targets;
    RenderTarget& target = targets.get({imageAddress, imageWidth, 2, renderTargetUsageColor});
    LibraryFramebufferPasses passes(*library, nullptr);
    const RDRAMStorage noSnapshots;
    std::vector<Framebuffer*> changed;
    std::vector<FramebufferOperation> operations;
    std::vector<uint32_t> reloads;
    // An ASSERT in here leaves only the lambda, so the test goes on to its own checks after such a
    // failure.
    const auto uploadAndDraw = [&] {
        RenderWorkerExecution execution(worker);
        manager.checkRDRAMChanges(rdram, changed, true);
        ASSERT_EQ(changed.size(), 1u);
        target.resize(worker, imageWidth, imageHeight);
        // Clearing before each draw is what exposes the drawn area: pixels that the operation does
        // not touch stay black.
        target.clearColorTarget(worker);
        // This fills the change and queues one operation; nothing reaches the target until
        // performPairOperations carries it out.
        manager.uploadRDRAM(worker, changed.data(), changed.size(), manager.changePool(), rdram, false,
                            operations, reloads, passes);
        ASSERT_EQ(operations.size(), 1u);
        manager.performPairOperations(worker, manager.changePool(), noSnapshots, passes, operations, targets,
                                      {1.0f, 1.0f, 0.0f, 0.0f}, 0, 0);
    };

    setPixel(5, 3, greenPixel);
    uploadAndDraw();  // the first upload of the image draws all of it
    std::vector<uint32_t> texels = readTexels(target.mainTexture.get(), imageWidth, imageHeight);
    EXPECT_EQ(texels[3 * imageWidth + 5], green);
    EXPECT_EQ(texels[0], red);
    EXPECT_EQ(texels.back(), red);
    EXPECT_EQ(framebuffer.changedBytes, imageWidth * imageHeight * 2);

    // A new frame compares with that upload: only the pixel turned back to red is drawn.
    framebuffer.storage->rewind();
    // The changes of the last frame have been drawn, so the pool can hand them out again.
    manager.changePool().reset();
    setPixel(5, 3, redPixel);
    uploadAndDraw();
    texels = readTexels(target.mainTexture.get(), imageWidth, imageHeight);
    EXPECT_EQ(texels[3 * imageWidth + 5], red);
    // The neighbour is red in RDRAM but black here, which shows that the unchanged pixel was not
    // drawn.
    EXPECT_EQ(texels[3 * imageWidth + 6], black);
    EXPECT_EQ(std::count(texels.begin(), texels.end(), red), 1);
    // The counter adds up over both uploads: 153600 bytes for the first and 2 for the single
    // changed pixel.
    EXPECT_EQ(framebuffer.changedBytes, imageWidth * imageHeight * 2 + 2);
}

class MultisampledResolve : public ShaderLibraryGpu, public ::testing::WithParamInterface<bool> {};

// Changes drawn into a 4-sample target cover every sample, so either resolve gives the colours back.
TEST_P(MultisampledResolve, resolving_a_drawn_multisampled_target_gives_its_colours) {
    const bool hardware = GetParam();
    if ((device->getSampleCounts(RenderTarget::colorBufferFormat(false)) & brell::RenderSampleCount::COUNT_4) == 0) {
        GTEST_SKIP();
    }
    brell::RenderMultisampling four;
    four.sampleCount = 4;
    // The fixture's library was set up for one sample, and the resolve path is chosen at
    // construction, so each parameter needs its own library.
    ShaderLibrary multisampled(false, hardware);
    multisampled.setupCommonShaders(renderInterface, device);
    multisampled.setupMultisamplingShaders(renderInterface, device, four);

    constexpr uint32_t width = 24;
    constexpr uint32_t height = 10;
    std::vector<uint8_t> memory(0x200000);
    RDRAM rdram(memory.data(), memory.size());
    std::mt19937 random(4);
    std::vector<uint8_t> console(width * height * 4);
    for (uint8_t& byte : console) byte = static_cast<uint8_t>(random());
    writeConsoleBytes(rdram, imageAddress, console.data(), console.size());
    Framebuffer framebuffer;
    framebuffer.addressStart = imageAddress;
    framebuffer.width = width;
    framebuffer.height = height;
    framebuffer.siz = 3;
    const FramebufferPipelines pipelines = multisampled.framebufferPipelines();
    FramebufferChangePool pool;
    // Takes the same four-sample settings as the pipelines, since Vulkan requires a pipeline and
    // its attachments to agree on the sample count.
    RenderTarget target(imageAddress, renderTargetUsageColor, four, false);
    {
        RenderWorkerExecution execution(worker);
        FramebufferChange& change = pool.use(worker, false, width, height, false);
        framebuffer.uploadRDRAM(worker, change, memory.data() + imageAddress, height, 0, true, pipelines);
        target.resize(worker, width, height);
        target.clearColorTarget(worker);
        target.copyFromChanges(worker, change, width, height, 0, pipelines);
        // Has to follow the drawing, and clears the dirty mark checked below.
        target.resolveTarget(worker, pipelines);
    }
    EXPECT_FALSE(target.dirty);
    // Reads the single-sample resolved texture, not the multisampled one that was drawn into.
    const std::vector<uint32_t> texels = readTexels(target.resolvedTexture.get(), width, height);
    for (uint32_t i = 0; i < width * height; i++) {
        const uint8_t* c = &console[i * 4];
        // Alpha is widened to unsigned before the shift, because 128 or more moved up by 24 does
        // not fit in a signed int. ASSERT stops at the first wrong texel.
        ASSERT_EQ(texels[i], c[0] | (c[1] << 8) | (c[2] << 16) | (uint32_t{c[3]} << 24)) << "texel " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, MultisampledResolve, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Hardware" : "Shader"); });

TEST_F(ShaderLibraryGpu, a_cleared_colour_target_reads_back_opaque_black) {
    RenderTarget target(0x100000, renderTargetUsageColor, {}, false);
    {
        RenderWorkerExecution execution(worker);
        ASSERT_TRUE(target.resize(worker, 16, 8));
        target.clearColorTarget(worker);
    }
    // Black is not all zero: the top byte is alpha and must be 255, while the three colour bytes
    // are 0.
    for (const uint32_t texel : readTexels(target.mainTexture.get(), 16, 8)) EXPECT_EQ(texel, 0xFF000000u);
}

}  // namespace
}  // namespace Zorv
