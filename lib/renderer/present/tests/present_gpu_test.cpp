/*
 * Renders for real and compares the results with values worked out on the CPU. The first test
 * calls the drawer directly on offscreen textures; the others hand entries to a queue whose own
 * thread presents them, and wait for each id before going on. Framebuffers, render targets and
 * palettes are prepared on the test thread before that thread starts. Closing the GPU yields the
 * validation messages, and each of them counts as a failure, so everything made on the device has
 * to be released first.
 */
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "present_fakes.h"
#include "test_pictures.h"
#include "testsupport/display_list_harness.h"
#include "testsupport/physical_rdram.h"
#include "testsupport/zorv_gpu.h"
#include "zorv/present_drawer.h"
#include "zorv/render_target.h"
#include "zorv/render_worker.h"
#include "zorv/shader_library.h"
#include "zorv/texture_cache.h"
#include "zorv/tile_copy.h"
#include "zorv/vi.h"

// The present stage on lavapipe under the validation layer: the drawer read back and compared with
// the pixels the fitting rules give, and the queue presenting into a real window.

namespace Zorv {
namespace {

// Red is in the low byte, although the window textures are B8G8R8A8: the comparisons rely on
// texels read back in RGBA order.
uint32_t rgba(uint32_t r, uint32_t g, uint32_t b) { return r | (g << 8) | (b << 16) | (0xFFu << 24); }

// An RGBA16 pixel as packed RGBA8 (red in the low byte), each channel widened.
uint32_t rgba8(uint16_t p) {
    // The top three of the five bits are repeated below them, so 31 becomes 255 and 16 becomes 128
    // | 4 = 132.
    const auto widen = [](uint32_t v) { return (v << 3) | (v >> 2); };
    return widen((p >> 11) & 31) | widen((p >> 6) & 31) << 8 | widen((p >> 1) & 31) << 16 |
           ((p & 1) != 0 ? 0xFFu << 24 : 0);
}

// As the asserts in the first test confirm, a height of 22 here gives an output of 32 x 24.
VI vi32x24() { return picture16(0, 32, 22); }

std::unique_ptr<brell::RenderTexture> colorTexture(brell::RenderDevice& device, uint32_t width, uint32_t height,
                                                   brell::RenderFormat format) {
    brell::RenderTextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.format = format;
    // Without this flag the texture could not be a framebuffer's colour attachment.
    desc.flags = brell::RenderTextureFlag::RENDER_TARGET;
    return device.createTexture(desc);
}

std::unique_ptr<brell::RenderFramebuffer> framebufferOf(brell::RenderDevice& device, const brell::RenderTexture* texture) {
    const brell::RenderTexture* attachments[] = {texture};
    brell::RenderFramebufferDesc desc;
    desc.colorAttachments = attachments;
    desc.colorAttachmentsCount = 1;
    return device.createFramebuffer(desc);
}

TEST(PresentDrawerGpu, the_image_lands_centred_between_black_bars) {
    // Declared ahead of the inner block so that the library, textures, framebuffers and drawer in
    // it are destroyed before gpu.close() is called.
    testsupport::ZorvGpu gpu;
    ASSERT_TRUE(gpu.open());
    testsupport::FakePort port;
    testsupport::PortBinding binding(port);
    brell::RenderDevice& device = *gpu.device;
    RenderWorker& worker = *gpu.worker;
    {
        ShaderLibrary library(false, false);
        library.setupCommonShaders(gpu.renderInterface.get(), &device);
        constexpr uint32_t windowWidth = 64, windowHeight = 24, imageWidth = 32, imageHeight = 24;
        ASSERT_EQ(vi32x24().outputSize().width, imageWidth);
        ASSERT_EQ(vi32x24().outputSize().height, imageHeight);
        auto image = colorTexture(device, imageWidth, imageHeight, brell::RenderFormat::R8G8B8A8_UNORM);
        auto window = colorTexture(device, windowWidth, windowHeight, brell::RenderFormat::B8G8R8A8_UNORM);
        auto imageFramebuffer = framebufferOf(device, image.get());
        auto windowFramebuffer = framebufferOf(device, window.get());
        PresentDrawer drawer;
        {
            // The commands are recorded while this object lives; its block ends before the texels
            // are read back.
            RenderWorkerExecution execution(&worker);
            brell::RenderCommandList& list = *worker.commandList;
            // The image: red on its left half, green on its right.
            const brell::RenderTextureBarrier toWrite[] = {{image.get(), brell::RenderTextureLayout::COLOR_WRITE},
                                                           {window.get(), brell::RenderTextureLayout::COLOR_WRITE}};
            // Both textures are cleared as colour attachments, so both start in COLOR_WRITE. Only
            // the image then moves on to SHADER_READ, because the drawer samples it while the
            // window stays the target.
            list.barriers(brell::RenderBarrierStage::GRAPHICS, nullptr, 0, toWrite, 2);
            list.setFramebuffer(imageFramebuffer.get());
            list.clearColor(0, {1.0f, 0.0f, 0.0f, 1.0f});
            const brell::RenderRect rightHalf{imageWidth / 2, 0, imageWidth, imageHeight};
            list.clearColor(0, {0.0f, 1.0f, 0.0f, 1.0f}, &rightHalf, 1);
            const brell::RenderTextureBarrier toRead{image.get(), brell::RenderTextureLayout::SHADER_READ};
            list.barriers(brell::RenderBarrierStage::GRAPHICS, nullptr, 0, &toRead, 1);

            list.setFramebuffer(windowFramebuffer.get());
            // The bars come from this clear: the drawer's viewport and scissor leave the columns
            // beside the image untouched.
            list.clearColor(0, {0.0f, 0.0f, 0.0f, 1.0f});
            PresentDrawer::Source source;
            source.texture = image.get();
            source.width = imageWidth;
            source.height = imageHeight;
            drawer.draw(&device, &list, source, windowWidth, windowHeight, library,
                        UserConfiguration::Filtering::Nearest, vi32x24(), true);
        }
        // Scale 1: 16 columns of black on each side.
        const std::vector<uint32_t> texels = gpu.readTexels(window.get(), windowWidth, windowHeight);
        for (uint32_t y = 0; y < windowHeight; y++) {
            for (uint32_t x = 0; x < windowWidth; x++) {
                // The ratios are 64 / 32 = 2 and 24 / 24 = 1, so the image keeps its size and
                // starts at (64 - 32) / 2 = 16. Columns 16 to 31 are red, 32 to 47 green and the
                // rest black. Nearest filtering keeps the edge between red and green sharp enough
                // for an exact comparison.
                const uint32_t expected = x < 16 || x >= 48 ? rgba(0, 0, 0) : x < 32 ? rgba(255, 0, 0) : rgba(0, 255, 0);
                ASSERT_EQ(texels[y * windowWidth + x], expected) << x << ", " << y;
            }
        }
    }
    for (const std::string& message : gpu.close()) ADD_FAILURE() << "validation: " << message;
}

// A window on the test's private display with a swap chain, on lavapipe under the validation
// layer, and the shader library: what a queue presents with.
class PresentQueueGpu : public ::testing::Test {
protected:
    // A failed ASSERT returns from here at once, but GoogleTest still runs TearDown, so that must
    // cope with members that were never filled.
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        // The Vulkan flag is what lets a surface, and so the swap chain, be made on this window.
        window = SDL_CreateWindow("present", 0, 0, 640, 360, SDL_WINDOW_VULKAN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        ASSERT_TRUE(gpu.open());
        library = std::make_unique<ShaderLibrary>(false, false);
        library->setupCommonShaders(gpu.renderInterface.get(), gpu.device.get());
        library->setupMultisamplingShaders(gpu.renderInterface.get(), gpu.device.get(), {});
        presentWorker =
            std::make_unique<RenderWorker>(gpu.device.get(), "Present Graphics", brell::RenderCommandListType::DIRECT);
        brell::RenderSwapChainDesc desc;
        desc.renderWindow.window = window;
        desc.format = brell::RenderFormat::B8G8R8A8_UNORM;
        desc.textureCount = 2;
        swapChain = presentWorker->commandQueue->createSwapChain(desc);
        ASSERT_NE(swapChain, nullptr);
    }
    // The reverse of the set-up: the swap chain goes before the worker whose command queue made
    // it, both go before the device, and the window outlasts the swap chain that presents into it.
    void TearDown() override {
        swapChain.reset();
        presentWorker.reset();
        library.reset();
        for (const std::string& message : gpu.close()) ADD_FAILURE() << "validation: " << message;
        if (window != nullptr) SDL_DestroyWindow(window);
        SDL_Quit();
    }

    // Starts the queue's thread on the window over those resources (and that cache's palettes).
    void start(PresentQueue& queue, SharedResources& shared, FakeNeighbours& neighbours,
               TextureCache* textureCache = nullptr) {
        // The queue gets raw pointers, so whatever is passed in must outlive its thread. With the
        // fake neighbours its clock and sleeps are simulated, and pacing costs no real time.
        queue.setup({.device = gpu.device.get(),
                     .swapChain = swapChain.get(),
                     .presentWorker = presentWorker.get(),
                     .sharedResources = &shared,
                     .shaderLibrary = library.get(),
                     .textureCache = textureCache,
                     .graphicsAPI = 1,
                     .neighbours = &neighbours});
    }

    SDL_Window* window = nullptr;
    // Declared before the objects made on its device, so that it is also destroyed after them.
    testsupport::ZorvGpu gpu;
    testsupport::FakePort port;
    testsupport::PortBinding binding{port};
    std::unique_ptr<ShaderLibrary> library;
    std::unique_ptr<RenderWorker> presentWorker;
    std::unique_ptr<brell::RenderSwapChain> swapChain;
};

TEST_F(PresentQueueGpu, a_window_shows_a_hundred_entries_and_the_queue_stops_cleanly) {
    // A drawn 320 x 240 framebuffer at the VI origin with its render target.
    constexpr uint32_t address = 0x00200000;
    // The VI's origin must be the address registered below, or the queue would have no framebuffer
    // to match with the picture.
    const VI shown = picture16(address, 320, 238);
    SharedResources shared;
    shared.discardFramebuffers = false;
    shared.framebufferManager.get(address, 2, 320, 240);
    shared.drawnFramebufferAddresses = {address};
    shared.frameSlots[0].planned = 1;
    {
        RenderWorkerExecution execution(gpu.worker.get());
        shared.renderTargetManager.get({address, 320, 2, renderTargetUsageColor})
            .setupColor(gpu.worker.get(), 320, 240);
    }

    // Declared after the shared resources and before the queue: destruction runs backwards, so the
    // queue goes first and what it points to follows.
    FakeNeighbours neighbours;
    PresentQueue queue;
    start(queue, shared, neighbours);
    constexpr UserConfiguration::Filtering filters[] = {UserConfiguration::Filtering::Nearest,
                                                        UserConfiguration::Filtering::Linear,
                                                        UserConfiguration::Filtering::AntiAliasedPixelScaling};
    for (uint64_t id = 1; id <= 100; id++) {
        {
            // The queue's thread is already running and the configuration is shared with it. The
            // lock ends with this block, so it is not held during the wait for the present.
            std::lock_guard lock(shared.configurationMutex);
            // Each entry changes the filter: 1 % 3 gives Linear, 2 % 3 anti-aliased pixel scaling
            // and 3 % 3 Nearest, then round again.
            shared.userConfig.filtering = filters[id % 3];
        }
        // This is the entry at the write cursor; it must be filled completely before
        // advanceToNextPresent() hands it to the thread.
        PresentQueue::Present& entry = queue.currentPresent();
        // The first picture is before the VI shows anything.
        entry.vi = id == 1 ? VI{} : shown;
        entry.presentId = id;
        entry.workloadId = id;
        queue.advanceToNextPresent();
        // Waiting for every id keeps one entry in flight at a time, which is why the last
        // presented id can be compared for equality.
        queue.waitForPresentId(id);
        ASSERT_EQ(queue.lastPresentedId(), id);
    }
    queue.waitForThreadLock();
    // The request must come before join(), which waits for the thread to end.
    queue.requestStop();
    queue.join();
}

// The present performs its entry's framebuffer operations with passes of its own, which read the
// palettes of reinterpretations from the texture cache: a tile copy of the displayed framebuffer
// read as CI8 takes each texel's colour from the cache's TMEM image of the palette, the high byte
// of each 16-bit pixel first.
TEST_F(PresentQueueGpu, a_reinterpretation_the_present_performs_reads_its_palette_from_the_texture_cache) {
    // Both workers are declared before the cache, which holds on to them by pointer.
    RenderWorker textureDirect(gpu.device.get(), "Texture Direct", brell::RenderCommandListType::DIRECT);
    RenderWorker textureCopy(gpu.device.get(), "Texture Copy", brell::RenderCommandListType::COPY);

    // The palette as TMEM holds it after LOADTLUT: entry i's two bytes at 0x800 + 8 i.
    constexpr uint64_t paletteHash = 0x9A1E77E;
    // As red, green, blue, alpha, entries 1 to 3 are opaque pure red, green and blue. Entry 4 is
    // 16, 3, 31, 1, which widens to 132, 24, 255 and opaque, so a mix-up of channels or bytes
    // shows. Index 0 is never expected.
    const uint16_t entries[5] = {0, 0xF801, 0x07C1, 0x003F, 0x80FF};
    std::vector<uint8_t> tmem(4096);
    for (uint32_t i = 0; i < 5; i++) {
        // The high byte goes first: entry 4 puts 0x80 at 0x820 and 0xFF at 0x821. The other six
        // bytes of each step stay zero.
        tmem[0x800 + 8 * i] = static_cast<uint8_t>(entries[i] >> 8);
        tmem[0x800 + 8 * i + 1] = static_cast<uint8_t>(entries[i]);
    }
    TextureCache cache(&textureDirect, &textureCopy, 0, library.get());
    cache.queueGPUUploadTMEM(paletteHash, 1, tmem.data(), static_cast<uint32_t>(tmem.size()), 16, 16, 0x8000, {},
                             false);
    // The upload is queued, so the palette has to arrive before the present looks it up by its
    // hash.
    cache.waitForUploadQueue();

    // A 16 x 8 framebuffer drawn as the game's CPU left it: pixels 0x0102 on its left half,
    // 0x0304 on its right, the indices 1 and 2, 3 and 4.
    constexpr uint32_t address = 0x00200000, w = 16, h = 8;
    testsupport::PhysicalRdram rdram;
    for (uint32_t y = 0; y < h; y++) {
        // Two bytes per pixel in rows of 16, so row 1 starts 32 bytes after the address.
        for (uint32_t x = 0; x < w; x++) rdram.write16(address + 2 * (y * w + x), x < w / 2 ? 0x0102 : 0x0304);
    }
    SharedResources shared;
    shared.discardFramebuffers = false;
    Framebuffer& framebuffer = shared.framebufferManager.get(address, 2, w, h);
    framebuffer.lastWriteType = writeTypeColor;
    shared.drawnFramebufferAddresses = {address};
    shared.frameSlots[0].planned = 1;
    FramebufferChangePool pool;
    {
        // The pixels travel from RDRAM into the change and from there into the render target, in
        // that order within one execution. The target then holds what the tile copy will read.
        RenderWorkerExecution execution(gpu.worker.get());
        RenderTarget& target = shared.renderTargetManager.get({address, w, 2, renderTargetUsageColor});
        target.setupColor(gpu.worker.get(), w, h);
        FramebufferChange& change = pool.use(gpu.worker.get(), false, w, h, false);
        const FramebufferPipelines pipelines = library->framebufferPipelines();
        framebuffer.uploadRDRAM(gpu.worker.get(), change, rdram.base() + address, h, 0, true, pipelines);
        target.copyFromChanges(gpu.worker.get(), change, w, h, 0, pipelines);
    }

    FakeNeighbours neighbours;
    PresentQueue queue;
    start(queue, shared, neighbours, &cache);
    // The first operation stores its result under copyId, the second reads that and stores its own
    // under readId, which the test looks up at the end.
    constexpr uint64_t copyId = 1, readId = 2;
    FramebufferTile tile;
    tile.address = address;
    tile.siz = 2;
    tile.right = w;
    tile.bottom = h;
    tile.lineWidth = w;
    tile.ditherPattern = 3;  // none
    PresentQueue::Present& entry = queue.currentPresent();
    entry.vi = picture16(address, w, h);
    entry.presentId = 1;
    entry.workloadId = 1;
    // The order matters, as the reinterpretation at index 1 needs the copy made at index 0.
    entry.framebufferOperations.resize(2);
    FramebufferOperation::makeTileCopy(entry.framebufferOperations[0], copyId, tile);
    constexpr uint8_t colorIndexed = 2;
    FramebufferOperation::makeReinterpretTile(entry.framebufferOperations[1], copyId, 2, 0, readId, 1, colorIndexed, 0,
                                              0, 0, 0, 0xFFFFFFFF, 0xFFFFFFFF, paletteHash, 0x8000, 0);
    queue.advanceToNextPresent();
    queue.waitForPresentId(1);
    // The test thread reads the framebuffer manager next without taking a lock, so the queue's
    // thread has to be done with the entry.
    queue.waitForThreadLock();

    const TileCopy* read = shared.framebufferManager.findTileCopy(readId);
    ASSERT_NE(read, nullptr);
    ASSERT_NE(read->texture, nullptr);
    // Twice as wide as the framebuffer, because each 16-bit pixel is read as two 8-bit indices.
    const std::vector<uint32_t> texels = gpu.readTexels(read->texture.get(), 2 * w, h);
    for (uint32_t y = 0; y < h; y++) {
        for (uint32_t x = 0; x < 2 * w; x++) {
            // Even columns take a pixel's high byte and odd ones its low byte: columns 0 and 1
            // expect entries 1 and 2, columns 16 and 17 entries 3 and 4.
            const uint16_t expected = entries[(x < w ? 1 : 3) + (x & 1)];
            ASSERT_EQ(texels[y * 2 * w + x], rgba8(expected)) << x << ", " << y;
        }
    }
    queue.requestStop();
    queue.join();
}

}  // namespace
}  // namespace Zorv
