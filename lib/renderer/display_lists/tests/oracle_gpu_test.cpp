// The display-list oracle on lavapipe under the validation layer: small display lists run through
// the processor and a full sync, drawn either into RDRAM by the full sync itself or by the
// workload thread into the framebuffer's render target at a resolution scale, the pixels then
// compared with what the console's rules give. A mismatch writes both images beside the test as PNG.

#include <gtest/gtest.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/display_list_harness.h"
#include "testsupport/zorv_gpu.h"
#include "zorv/buffer_uploader.h"
#include "zorv/render_worker.h"
#include "zorv/shader_cache.h"
#include "zorv/shader_library.h"
#include "zorv/shared_resources.h"
#include "zorv/texture_cache.h"
#include "zorv/workload_queue.h"

namespace Zorv {
namespace {

using testsupport::GBICommand;
namespace gbi = testsupport::gbi;

constexpr uint32_t image = 0x100000;
constexpr uint32_t width = 320;
constexpr uint32_t height = 240;
constexpr uint32_t fillCycle = 3u << 20;
constexpr uint32_t noDither = 3u << 6;
constexpr uint16_t red = 0xF801;
constexpr uint16_t background = 0x07C1;

// A G_CC_SHADE triangle through an orthographic projection: x and y over 256 units each way
// span half the screen, so (-128, -128), (128, -128), (0, 128) cover pixels (80, 180), (240, 180)
// and (160, 60), one colour at every vertex.
constexpr uint32_t matrixAddress = 0x10000;
constexpr uint32_t viewportAddress = 0x11000;
constexpr uint32_t vertexAddress = 0x20000;
constexpr uint32_t shadeCombine0 = 0xFFFFFF;
constexpr uint32_t shadeCombine1 = 0xFFFE793C;
constexpr uint32_t oneCycle = 0;
constexpr uint32_t opaqueSurface = 0x0F0A4000;  // FORCE_BL, CVG_DST_CLAMP, blended as the input
constexpr uint32_t shadeBit = 0x4;
constexpr uint32_t smoothShadingBit = 0x200000;
constexpr uint16_t magenta = 0xF83F;  // the vertices' (0xF8, 0, 0xF8, 0xFF) as RGBA16
struct Pixel {
    uint32_t x, y;
};
constexpr Pixel insideTriangle{160, 140};
constexpr Pixel outsideTriangle[] = {{10, 10}, {300, 170}};

std::vector<GBICommand> shadeTriangle(testsupport::PhysicalRdram& rdram) {
    const float orthographic[4][4] = {{1.0f / 256, 0, 0, 0}, {0, 1.0f / 256, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    const float identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    rdram.writeFixedMatrix(matrixAddress, orthographic);
    rdram.writeFixedMatrix(matrixAddress + 64, identity);
    rdram.writeViewport(viewportAddress, {width * 2, height * 2, 511}, {width * 2, height * 2, 511});
    const std::pair<int16_t, int16_t> corners[] = {{-128, -128}, {128, -128}, {0, 128}};
    for (uint32_t i = 0; i < 3; i++) {
        testsupport::ConsoleVertex v;
        v.x = corners[i].first;
        v.y = corners[i].second;
        v.r = 0xF8;
        v.b = 0xF8;
        v.a = 0xFF;
        rdram.writeVertex(vertexAddress + 16 * i, v);
    }
    return {gbi::rdp::setOtherMode(oneCycle | noDither, opaqueSurface),
            gbi::rdp::setCombine(shadeCombine0, shadeCombine1),
            gbi::f3dex2::texture(0, 0, 0, 0, 0),
            gbi::f3dex2::geometryMode(0, shadeBit | smoothShadingBit),
            gbi::f3dex2::matrix(matrixAddress, 4 | 2 | 1),
            gbi::f3dex2::matrix(matrixAddress + 64, 2 | 1),
            gbi::f3dex2::moveMem(8, 0, viewportAddress),
            gbi::f3dex2::vertex(3, 0, vertexAddress),
            gbi::f3dex2::triangle(0, 1, 2)};
}

// An RGBA16 pixel, 5-5-5-1, as packed RGBA8 (red in the low byte), each channel widened as the
// render target holds it.
uint32_t rgba8(uint16_t p) {
    const auto widen = [](uint32_t v) { return (v << 3) | (v >> 2); };
    return widen((p >> 11) & 31) | widen((p >> 6) & 31) << 8 | widen((p >> 1) & 31) << 16 |
           ((p & 1) != 0 ? 0xFFu << 24 : 0);
}

void writePng(const std::string& path, const std::vector<uint32_t>& texels, uint32_t w, uint32_t h) {
    stbi_write_png(path.c_str(), static_cast<int>(w), static_cast<int>(h), 4, texels.data(), static_cast<int>(w * 4));
}

// Both pictures are written when they differ.
template <typename Pixel>
void expectPicture(const std::vector<Pixel>& expected, const std::vector<Pixel>& actual, uint32_t w, uint32_t h,
                   uint32_t (*toRGBA8)(Pixel)) {
    if (actual == expected) return;
    size_t wrong = 0;
    std::string first;
    std::vector<uint32_t> a(actual.size()), e(expected.size());
    for (size_t i = 0; i < actual.size(); i++) {
        if (actual[i] != expected[i] && wrong++ < 4) {
            first += " (" + std::to_string(i % w) + ", " + std::to_string(i / w) + "): " + std::to_string(actual[i]) +
                     " for " + std::to_string(expected[i]) + ";";
        }
        a[i] = toRGBA8(actual[i]);
        e[i] = toRGBA8(expected[i]);
    }
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(info->name()) + "_" + std::to_string(w / width);
    writePng(name + ".expected.png", e, w, h);
    writePng(name + ".actual.png", a, w, h);
    ADD_FAILURE() << wrong << " pixels differ, first" << first << " both images written as " << name << ".*.png";
}

uint32_t asIs(uint32_t texel) { return texel; }

// A 16 x 16 RGBA16 texture of distinct texels, copied by a copy-mode texture rectangle to (100, 50).
constexpr uint32_t textureAddress = 0x200000;
constexpr uint32_t textureSide = 16;
constexpr Pixel textureCorner{100, 50};
constexpr uint32_t copyCycle = 2u << 20;

uint16_t texel(uint32_t s, uint32_t t) {
    return static_cast<uint16_t>((2 * s) << 11 | (2 * t) << 6 | ((s + t) & 31) << 1 | 1);
}

std::vector<GBICommand> copyTextureRectangle(testsupport::PhysicalRdram& rdram) {
    for (uint32_t t = 0; t < textureSide; t++) {
        for (uint32_t s = 0; s < textureSide; s++) rdram.write16(textureAddress + 2 * (t * textureSide + s), texel(s, t));
    }
    const uint32_t line = textureSide * 2 / 8;
    const uint32_t last = (textureSide - 1) * 4;
    std::vector<GBICommand> commands = {
        gbi::rdp::setTextureImage(0, 2, textureSide, textureAddress),
        gbi::rdp::setTile(0, 2, line, 0, 7, 0, 0, 0, 0, 0, 0, 0),
        gbi::rdp::loadSync(),
        gbi::rdp::loadTile(7, 0, 0, last, last),
        gbi::rdp::pipeSync(),
        gbi::rdp::setTile(0, 2, line, 0, 0, 0, 0, 0, 0, 0, 0, 0),
        gbi::rdp::setTileSize(0, 0, 0, last, last),
        gbi::rdp::setOtherMode(copyCycle | noDither, 0)};
    // Copy mode includes the lower-right corner and steps four texels a cycle.
    for (const GBICommand& command :
         gbi::rdp::texRect(textureCorner.x * 4, textureCorner.y * 4, (textureCorner.x + textureSide - 1) * 4,
                           (textureCorner.y + textureSide - 1) * 4, 0, 0, 0, 4 << 10, 1 << 10,
                           gbi::f3dex2::rdpHalf1Opcode, gbi::f3dex2::rdpHalf2Opcode)) {
        commands.push_back(command);
    }
    return commands;
}

// The picture a frame of `commands` after a background fill should give: the texture's texels at
// their place, each one scale by scale target pixels.
template <typename Value, typename Convert>
std::vector<Value> texturedPicture(uint32_t scale, Convert convert) {
    const uint32_t w = width * scale;
    std::vector<Value> expected(w * height * scale, convert(background));
    for (uint32_t y = 0; y < textureSide * scale; y++) {
        for (uint32_t x = 0; x < textureSide * scale; x++) {
            expected[(textureCorner.y * scale + y) * w + textureCorner.x * scale + x] = convert(texel(x / scale, y / scale));
        }
    }
    return expected;
}

// A 320 x 240 RGBA16 background, copied over the screen by S2DEX2's G_BG_COPY in bands of the six
// rows TMEM holds. Its rows repeat every eight bands: a device without descriptor indexing binds 32
// textures a frame, fewer than the 40 bands of distinct rows would need.
constexpr uint32_t backgroundImage = 0x300000;
constexpr uint32_t backgroundRecord = 0x2F0000;

uint16_t backgroundPixel(uint32_t x, uint32_t y) {
    const uint32_t row = y % 48;
    return static_cast<uint16_t>((x & 31) << 11 | (row & 31) << 6 | ((x / 32 + row / 32) & 31) << 1 | 1);
}

std::vector<GBICommand> copyBackground(testsupport::PhysicalRdram& rdram) {
    for (uint32_t y = 0; y < height; y++) {
        for (uint32_t x = 0; x < width; x++) rdram.write16(backgroundImage + 2 * (y * width + x), backgroundPixel(x, y));
    }
    testsupport::Background record;
    record.imageW = record.frameW = width * 4;
    record.imageH = record.frameH = height * 4;
    record.imagePtr = backgroundImage;
    record.imageFmt = 0;
    record.imageSiz = 2;
    record.tmemWOrScaleW = width * 2 / 8;
    record.tmemHOrScaleH = 6 * 4;
    rdram.writeBackground(backgroundRecord, record);
    return {gbi::rdp::setOtherMode(copyCycle | noDither, 0), gbi::s2dex2::backgroundCopy(backgroundRecord)};
}

template <typename Value, typename Convert>
std::vector<Value> backgroundPicture(uint32_t scale, Convert convert) {
    const uint32_t w = width * scale;
    std::vector<Value> expected(w * height * scale);
    for (uint32_t y = 0; y < height * scale; y++) {
        for (uint32_t x = 0; x < w; x++) expected[y * w + x] = convert(backgroundPixel(x / scale, y / scale));
    }
    return expected;
}

class OracleGpu : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gpu.open()) GTEST_SKIP() << "no Vulkan device";
        library = std::make_unique<ShaderLibrary>(false, false);
        library->setupCommonShaders(gpu.renderInterface.get(), gpu.device.get());
        library->setupMultisamplingShaders(gpu.renderInterface.get(), gpu.device.get(), {});
        cache = std::make_unique<ShaderCache>(0, 1);
        cache->setupUberShader(gpu.device.get(), brell::RenderShaderFormat::SPIRV, *library, {});
        for (auto& uploader : uploaders) uploader = std::make_unique<BufferUploader>(gpu.device.get());
        textureDirectWorker =
            std::make_unique<RenderWorker>(gpu.device.get(), "Texture Direct", brell::RenderCommandListType::DIRECT);
        textureCopyWorker =
            std::make_unique<RenderWorker>(gpu.device.get(), "Texture Copy", brell::RenderCommandListType::COPY);
        textureCache = std::make_unique<TextureCache>(textureDirectWorker.get(), textureCopyWorker.get(), 0, library.get());
        harness = std::make_unique<testsupport::DisplayListHarness>();
        testsupport::DisplayListHarness& h = *harness;
        StateShared shared = h.state.shared;
        shared.device = gpu.device.get();
        shared.framebufferGraphicsWorker = gpu.worker.get();
        shared.shaderLibrary = library.get();
        shared.shaderCache = cache.get();
        shared.textureCache = textureCache.get();
        for (size_t i = 0; i < 3; i++) shared.bufferUploaders[i] = uploaders[i].get();
        h.state.setup(shared);
        h.useFamily(GBIFamily::F3DEX2);
        h.emulatorConfig.renderToRAM = true;
    }

    void TearDown() override {
        if (gpu.device == nullptr) return;
        // Everything that holds GPU objects goes before the device.
        harness.reset();
        textureCache.reset();
        textureCopyWorker.reset();
        textureDirectWorker.reset();
        for (auto& uploader : uploaders) uploader.reset();
        cache.reset();
        library.reset();
        for (const std::string& message : gpu.close()) ADD_FAILURE() << "validation: " << message;
    }

    void fillRDRAM(uint16_t value) {
        testsupport::DisplayListHarness& h = *harness;
        for (uint32_t i = 0; i < width * height; i++) h.rdram.write16(image + 2 * i, value);
    }

    // The frame's commands after the colour image and full-screen scissor, then a full sync.
    void runFrame(std::vector<GBICommand> commands) {
        testsupport::DisplayListHarness& h = *harness;
        std::vector<GBICommand> list = {gbi::rdp::setColorImage(0, 2, width, image),
                                        gbi::rdp::setScissor(0, 0, 0, width * 4, height * 4),
                                        gbi::rdp::setOtherMode(fillCycle | noDither, 0)};
        list.insert(list.end(), commands.begin(), commands.end());
        list.push_back(gbi::rdp::fullSync());
        list.push_back(gbi::f3dex2::endDisplayList());
        h.run(0x1000, list);
    }

    std::vector<uint16_t> rdramImage() {
        testsupport::DisplayListHarness& h = *harness;
        std::vector<uint16_t> pixels(width * height);
        for (uint32_t i = 0; i < width * height; i++) pixels[i] = h.rdram.read16(image + 2 * i);
        return pixels;
    }

    void expectImage(const std::vector<uint16_t>& expected) {
        expectPicture<uint16_t>(expected, rdramImage(), width, height, rgba8);
    }

    testsupport::ZorvGpu gpu;
    std::unique_ptr<testsupport::DisplayListHarness> harness;
    std::unique_ptr<ShaderLibrary> library;
    std::unique_ptr<ShaderCache> cache;
    std::unique_ptr<BufferUploader> uploaders[3];
    std::unique_ptr<RenderWorker> textureDirectWorker;
    std::unique_ptr<RenderWorker> textureCopyWorker;
    std::unique_ptr<TextureCache> textureCache;
};

TEST_F(OracleGpu, a_fill_colour_over_the_screen_becomes_every_rdram_word) {
    fillRDRAM(background);
    runFrame({gbi::rdp::setFillColor(0xF801F801), gbi::rdp::fillRect(0, 0, (width - 1) * 4, (height - 1) * 4)});
    expectImage(std::vector<uint16_t>(width * height, red));
}

TEST_F(OracleGpu, a_fill_a_scissor_and_a_single_row_change_only_their_pixels) {
    struct Case {
        uint32_t ulx, uly, lrx, lry;  // the fill, inclusive pixels
        uint32_t sulx, suly, slrx, slry;  // the scissor, exclusive pixels
    };
    const Case cases[] = {
        {40, 20, 119, 59, 0, 0, width, height},
        {0, 0, width - 1, height - 1, 64, 48, 256, 192},
        {10, 0, 49, 0, 0, 0, width, height},  // one row high: only its drawn part is written back
    };
    for (const Case& c : cases) {
        fillRDRAM(background);
        runFrame({gbi::rdp::setScissor(0, c.sulx * 4, c.suly * 4, c.slrx * 4, c.slry * 4),
                  gbi::rdp::setFillColor(0xF801F801), gbi::rdp::fillRect(c.ulx * 4, c.uly * 4, c.lrx * 4, c.lry * 4)});
        std::vector<uint16_t> expected(width * height, background);
        for (uint32_t y = std::max(c.uly, c.suly); y < std::min(c.lry + 1, c.slry); y++) {
            for (uint32_t x = std::max(c.ulx, c.sulx); x < std::min(c.lrx + 1, c.slrx); x++) expected[y * width + x] = red;
        }
        expectImage(expected);
    }
}

// The same lists drawn by the workload thread: the full sync hands the workload over, the thread
// draws it into the colour image's render target, which is read back at the frame's scale.
class OracleWorkloadGpu : public OracleGpu {
protected:
    void SetUp() override {
        OracleGpu::SetUp();
        if (gpu.device == nullptr) return;
        harness->emulatorConfig.renderToRAM = false;
        workloadWorker = std::make_unique<RenderWorker>(gpu.device.get(), "Workload Graphics",
                                                        brell::RenderCommandListType::DIRECT);
        for (auto& uploader : queueUploaders) uploader = std::make_unique<BufferUploader>(gpu.device.get());
        shared = std::make_unique<SharedResources>();
        shared->userConfigChanged = false;
        shared->discardFramebuffers = false;
        shared->userConfig.resolution = UserConfiguration::Resolution::Manual;
        harness->workloadQueue.setup({.device = gpu.device.get(),
                                      .workloadGraphicsWorker = workloadWorker.get(),
                                      .bufferUploaders = {queueUploaders[0].get(), queueUploaders[1].get(),
                                                          queueUploaders[2].get()},
                                      .presentQueue = &harness->presentQueue,
                                      .sharedResources = shared.get(),
                                      .shaderCache = cache.get(),
                                      .textureCache = textureCache.get(),
                                      .shaderLibrary = library.get()});
    }

    void TearDown() override {
        // The queue's thread and objects go with the harness, before the worker and the targets.
        harness.reset();
        shared.reset();
        for (auto& uploader : queueUploaders) uploader.reset();
        workloadWorker.reset();
        OracleGpu::TearDown();
    }

    // Runs the frame at the scale and reads the colour image's target back once it is drawn: its
    // first `rows` console rows, the target being as high as the frame drew.
    std::vector<uint32_t> drawnImage(std::vector<GBICommand> commands, uint32_t scale, uint32_t rows = height) {
        shared->userConfig.resolutionMultiplier = scale;
        runFrame(std::move(commands));
        WorkloadQueue& queue = harness->workloadQueue;
        queue.waitForWorkloadId(queue.workload(queue.previousCursor()).workloadId);
        queue.waitForThreadLock();
        std::lock_guard lock(shared->renderTargetMutex);
        RenderTarget& target = shared->renderTargetManager.get({image, width, 2, renderTargetUsageColor});
        EXPECT_GE(target.width, width * scale);
        EXPECT_GE(target.height, rows * scale);
        if (target.isEmpty()) return {};
        return gpu.readTexels(target.getResolvedTexture(), width * scale, rows * scale);
    }

    std::unique_ptr<SharedResources> shared;
    std::unique_ptr<RenderWorker> workloadWorker;
    std::unique_ptr<BufferUploader> queueUploaders[3];
};

TEST_F(OracleWorkloadGpu, fills_and_a_scissor_are_drawn_by_the_workload_thread_at_scales_1_and_2) {
    // Each frame first fills the screen with the background, so that no earlier picture shows.
    struct Case {
        uint32_t ulx, uly, lrx, lry;      // the red fill, inclusive pixels
        uint32_t sulx, suly, slrx, slry;  // its scissor, exclusive pixels
    };
    const Case cases[] = {
        {40, 20, 119, 59, 0, 0, width, height},
        {0, 0, width - 1, height - 1, 64, 48, 256, 192},
    };
    const uint32_t backgroundFill = uint32_t{background} << 16 | background;
    for (uint32_t scale : {1u, 2u}) {
        for (const Case& c : cases) {
            const std::vector<uint32_t> actual = drawnImage(
                {gbi::rdp::setFillColor(backgroundFill), gbi::rdp::fillRect(0, 0, (width - 1) * 4, (height - 1) * 4),
                 gbi::rdp::setScissor(0, c.sulx * 4, c.suly * 4, c.slrx * 4, c.slry * 4),
                 gbi::rdp::setFillColor(0xF801F801), gbi::rdp::fillRect(c.ulx * 4, c.uly * 4, c.lrx * 4, c.lry * 4)},
                scale);
            const uint32_t w = width * scale;
            std::vector<uint32_t> expected(w * height * scale, rgba8(background));
            for (uint32_t y = std::max(c.uly, c.suly) * scale; y < std::min(c.lry + 1, c.slry) * scale; y++) {
                for (uint32_t x = std::max(c.ulx, c.sulx) * scale; x < std::min(c.lrx + 1, c.slrx) * scale; x++) {
                    expected[y * w + x] = rgba8(red);
                }
            }
            expectPicture<uint32_t>(expected, actual, w, height * scale, asIs);
        }
    }
}

TEST_F(OracleGpu, a_copy_mode_texture_rectangle_puts_each_texel_at_its_pixel) {
    fillRDRAM(background);
    runFrame(copyTextureRectangle(harness->rdram));
    expectImage(texturedPicture<uint16_t>(1, [](uint16_t p) { return p; }));
}

TEST_F(OracleGpu, a_copied_background_becomes_the_rdram_image) {
    harness->useFamily(GBIFamily::S2DEX2);
    fillRDRAM(background);
    runFrame(copyBackground(harness->rdram));
    expectImage(backgroundPicture<uint16_t>(1, [](uint16_t p) { return p; }));
}

TEST_F(OracleGpu, a_shaded_triangle_reaches_rdram_in_its_colour) {
    fillRDRAM(background);
    runFrame(shadeTriangle(harness->rdram));
    testsupport::PhysicalRdram& rdram = harness->rdram;
    const auto at = [&](Pixel p) { return rdram.read16(image + 2 * (p.y * width + p.x)); };
    EXPECT_EQ(at(insideTriangle), magenta);
    for (Pixel p : outsideTriangle) EXPECT_EQ(at(p), background) << p.x << ", " << p.y;
}

TEST_F(OracleWorkloadGpu, a_copy_mode_texture_rectangle_is_drawn_texel_for_texel_at_scales_1_and_2) {
    for (uint32_t scale : {1u, 2u}) {
        std::vector<GBICommand> commands = {gbi::rdp::setFillColor(uint32_t{background} << 16 | background),
                                            gbi::rdp::fillRect(0, 0, (width - 1) * 4, (height - 1) * 4)};
        for (const GBICommand& command : copyTextureRectangle(harness->rdram)) commands.push_back(command);
        expectPicture<uint32_t>(texturedPicture<uint32_t>(scale, rgba8), drawnImage(commands, scale), width * scale,
                                height * scale, asIs);
    }
}

TEST_F(OracleWorkloadGpu, a_copied_background_is_drawn_pixel_for_pixel_at_scales_1_and_2) {
    harness->useFamily(GBIFamily::S2DEX2);
    for (uint32_t scale : {1u, 2u}) {
        expectPicture<uint32_t>(backgroundPicture<uint32_t>(scale, rgba8), drawnImage(copyBackground(harness->rdram), scale),
                                width * scale, height * scale, asIs);
    }
}

TEST_F(OracleWorkloadGpu, a_shaded_triangle_is_drawn_in_its_colour_at_scales_1_and_2) {
    for (uint32_t scale : {1u, 2u}) {
        // The background ends above the screen's bottom, so that the pair is shorter than the screen.
        std::vector<GBICommand> commands = {gbi::rdp::setFillColor(uint32_t{background} << 16 | background),
                                            gbi::rdp::fillRect(0, 0, (width - 1) * 4, 179 * 4)};
        for (const GBICommand& command : shadeTriangle(harness->rdram)) commands.push_back(command);
        const std::vector<uint32_t> texels = drawnImage(commands, scale, 180);
        ASSERT_EQ(texels.size(), size_t{width * 180 * scale * scale});
        const auto at = [&](Pixel p) { return texels[(p.y * scale) * width * scale + p.x * scale]; };
        EXPECT_EQ(at(insideTriangle), 0xFFF800F8u) << "scale " << scale;
        for (Pixel p : outsideTriangle) EXPECT_EQ(at(p), rgba8(background)) << p.x << ", " << p.y;
    }
}

}  // namespace
}  // namespace Zorv
