#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "present_fakes.h"
#include "test_pictures.h"
#include "testsupport/display_list_harness.h"
#include "testsupport/zorv_gpu.h"
#include "zorv/present_drawer.h"
#include "zorv/render_target.h"
#include "zorv/render_worker.h"
#include "zorv/shader_library.h"
#include "zorv/vi.h"

// The present stage on lavapipe under the validation layer: the drawer read back and compared with
// the pixels the fitting rules give, and the queue presenting into a real window.

namespace Zorv {
namespace {

uint32_t rgba(uint32_t r, uint32_t g, uint32_t b) { return r | (g << 8) | (b << 16) | (0xFFu << 24); }

VI vi32x24() { return picture16(0, 32, 22); }

std::unique_ptr<brell::RenderTexture> colorTexture(brell::RenderDevice& device, uint32_t width, uint32_t height,
                                                   brell::RenderFormat format) {
    brell::RenderTextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.format = format;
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
            RenderWorkerExecution execution(&worker);
            brell::RenderCommandList& list = *worker.commandList;
            // The image: red on its left half, green on its right.
            const brell::RenderTextureBarrier toWrite[] = {{image.get(), brell::RenderTextureLayout::COLOR_WRITE},
                                                           {window.get(), brell::RenderTextureLayout::COLOR_WRITE}};
            list.barriers(brell::RenderBarrierStage::GRAPHICS, nullptr, 0, toWrite, 2);
            list.setFramebuffer(imageFramebuffer.get());
            list.clearColor(0, {1.0f, 0.0f, 0.0f, 1.0f});
            const brell::RenderRect rightHalf{imageWidth / 2, 0, imageWidth, imageHeight};
            list.clearColor(0, {0.0f, 1.0f, 0.0f, 1.0f}, &rightHalf, 1);
            const brell::RenderTextureBarrier toRead{image.get(), brell::RenderTextureLayout::SHADER_READ};
            list.barriers(brell::RenderBarrierStage::GRAPHICS, nullptr, 0, &toRead, 1);

            list.setFramebuffer(windowFramebuffer.get());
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
                const uint32_t expected = x < 16 || x >= 48 ? rgba(0, 0, 0) : x < 32 ? rgba(255, 0, 0) : rgba(0, 255, 0);
                ASSERT_EQ(texels[y * windowWidth + x], expected) << x << ", " << y;
            }
        }
    }
    for (const std::string& message : gpu.close()) ADD_FAILURE() << "validation: " << message;
}

TEST(PresentQueueGpu, a_window_shows_a_hundred_entries_and_the_queue_stops_cleanly) {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* sdlWindow = SDL_CreateWindow("present", 0, 0, 640, 360, SDL_WINDOW_VULKAN);
    ASSERT_NE(sdlWindow, nullptr) << SDL_GetError();
    testsupport::ZorvGpu gpu;
    ASSERT_TRUE(gpu.open());
    testsupport::FakePort port;
    testsupport::PortBinding binding(port);
    brell::RenderDevice& device = *gpu.device;
    {
        ShaderLibrary library(false, false);
        library.setupCommonShaders(gpu.renderInterface.get(), &device);
        library.setupMultisamplingShaders(gpu.renderInterface.get(), &device, {});
        RenderWorker presentWorker(&device, "Present Graphics", brell::RenderCommandListType::DIRECT);
        brell::RenderSwapChainDesc desc;
        desc.renderWindow.window = sdlWindow;
        desc.format = brell::RenderFormat::B8G8R8A8_UNORM;
        desc.textureCount = 2;
        std::unique_ptr<brell::RenderSwapChain> swapChain = presentWorker.commandQueue->createSwapChain(desc);
        ASSERT_NE(swapChain, nullptr);

        // A drawn 320 x 240 framebuffer at the VI origin with its render target.
        constexpr uint32_t address = 0x00200000;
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

        FakeNeighbours neighbours;
        PresentQueue queue;
        queue.setup({.device = &device,
                     .swapChain = swapChain.get(),
                     .presentWorker = &presentWorker,
                     .sharedResources = &shared,
                     .shaderLibrary = &library,
                     .graphicsAPI = 1,
                     .neighbours = &neighbours});
        constexpr UserConfiguration::Filtering filters[] = {UserConfiguration::Filtering::Nearest,
                                                            UserConfiguration::Filtering::Linear,
                                                            UserConfiguration::Filtering::AntiAliasedPixelScaling};
        for (uint64_t id = 1; id <= 100; id++) {
            {
                std::lock_guard lock(shared.configurationMutex);
                shared.userConfig.filtering = filters[id % 3];
            }
            PresentQueue::Present& entry = queue.currentPresent();
            // The first picture is before the VI shows anything.
            entry.vi = id == 1 ? VI{} : shown;
            entry.presentId = id;
            entry.workloadId = id;
            queue.advanceToNextPresent();
            queue.waitForPresentId(id);
            ASSERT_EQ(queue.lastPresentedId(), id);
        }
        queue.waitForThreadLock();
        queue.requestStop();
        queue.join();
        swapChain.reset();
    }
    for (const std::string& message : gpu.close()) ADD_FAILURE() << "validation: " << message;
    SDL_DestroyWindow(sdlWindow);
    SDL_Quit();
}

}  // namespace
}  // namespace Zorv
