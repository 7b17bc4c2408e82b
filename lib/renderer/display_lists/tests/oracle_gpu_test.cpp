// The display-list oracle on lavapipe under the validation layer: small display lists run through
// the processor and a full sync that renders to RAM, the pixels then read from RDRAM and compared
// with what the console's rules give. A mismatch writes both images beside the test as PNG.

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

// One RGBA16 picture, 5-5-5-1, as RGBA8 for a PNG.
void writePng(const std::string& path, const std::vector<uint16_t>& pixels) {
    std::vector<uint8_t> rgba(pixels.size() * 4);
    for (size_t i = 0; i < pixels.size(); i++) {
        const uint16_t p = pixels[i];
        rgba[4 * i] = static_cast<uint8_t>(((p >> 11) & 31) << 3);
        rgba[4 * i + 1] = static_cast<uint8_t>(((p >> 6) & 31) << 3);
        rgba[4 * i + 2] = static_cast<uint8_t>(((p >> 1) & 31) << 3);
        rgba[4 * i + 3] = (p & 1) != 0 ? 255 : 0;
    }
    stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4);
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
        harness = std::make_unique<testsupport::DisplayListHarness>();
        testsupport::DisplayListHarness& h = *harness;
        StateShared shared = h.state.shared;
        shared.device = gpu.device.get();
        shared.framebufferGraphicsWorker = gpu.worker.get();
        shared.shaderLibrary = library.get();
        shared.shaderCache = cache.get();
        for (size_t i = 0; i < 3; i++) shared.bufferUploaders[i] = uploaders[i].get();
        h.state.setup(shared);
        h.useFamily(GBIFamily::F3DEX2);
        h.emulatorConfig.renderToRAM = true;
    }

    void TearDown() override {
        if (gpu.device == nullptr) return;
        // Everything that holds GPU objects goes before the device.
        harness.reset();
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
        const std::vector<uint16_t> actual = rdramImage();
        if (actual == expected) return;
        size_t wrong = 0;
        for (size_t i = 0; i < actual.size(); i++) wrong += actual[i] != expected[i] ? 1 : 0;
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        writePng(name + ".expected.png", expected);
        writePng(name + ".actual.png", actual);
        ADD_FAILURE() << wrong << " pixels differ; both images written as " << name << ".*.png";
    }

    testsupport::ZorvGpu gpu;
    std::unique_ptr<testsupport::DisplayListHarness> harness;
    std::unique_ptr<ShaderLibrary> library;
    std::unique_ptr<ShaderCache> cache;
    std::unique_ptr<BufferUploader> uploaders[3];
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

}  // namespace
}  // namespace Zorv
