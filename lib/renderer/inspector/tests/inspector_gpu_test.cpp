// The inspector on lavapipe under the validation layer: a frame with one filled window drawn
// over a cleared image of the swap chain's format, in the present step's render pass.

#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "testsupport/zorv_gpu.h"
#include "zorv/inspector.h"
#include "zorv/render_worker.h"

namespace Zorv {
namespace {

// Packs an opaque colour with red in the lowest byte and alpha in the highest: rgba(0, 0, 255)
// gives 0xFFFF0000 and rgba(255, 0, 0) gives 0xFF0000FF.
constexpr uint32_t rgba(uint32_t r, uint32_t g, uint32_t b) { return r | (g << 8) | (b << 16) | (0xFFu << 24); }

constexpr uint32_t cleared = rgba(0, 0, 255);
constexpr uint32_t filled = rgba(255, 0, 0);

// Draws into a texture of its own, so no swap-chain image has to be acquired or presented; the
// chain supplies the format and size and is handed to the inspector. The same present step runs
// twice, once before any inspector frame and once after a frame with one window. Reading the
// texels back after each run shows first that the overlay adds nothing, then that it changes the
// window's rectangle alone.
TEST(InspectorGpu, draws_its_window_over_the_presented_image_and_keeps_the_rest) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* sdlWindow = SDL_CreateWindow("inspector", 0, 0, 128, 96, SDL_WINDOW_VULKAN);
    ASSERT_NE(sdlWindow, nullptr) << SDL_GetError();
    testsupport::ZorvGpu gpu;
    ASSERT_TRUE(gpu.open());
    brell::RenderDevice& device = *gpu.device;
    {
        RenderWorker presentWorker(&device, "Present Graphics", brell::RenderCommandListType::DIRECT);
        brell::RenderSwapChainDesc swapChainDesc;
        swapChainDesc.renderWindow.window = sdlWindow;
        swapChainDesc.format = brell::RenderFormat::B8G8R8A8_UNORM;
        std::unique_ptr<brell::RenderSwapChain> swapChain = presentWorker.commandQueue->createSwapChain(swapChainDesc);
        ASSERT_NE(swapChain, nullptr);
        // The chain is sized before its width and height are read, since the image below copies
        // them.
        ASSERT_TRUE(swapChain->resize());
        const uint32_t width = swapChain->getWidth();
        const uint32_t height = swapChain->getHeight();
        // The size comes from the chain and need not be the 128 by 96 asked for. The test window
        // ends at x 64 and y 56, so these minimums leave cleared texels to its right and below it.
        ASSERT_GE(width, 96u);
        ASSERT_GE(height, 80u);

        // An image like the presented one: the swap chain's format, its size.
        brell::RenderTextureDesc imageDesc;
        imageDesc.width = width;
        imageDesc.height = height;
        imageDesc.format = swapChainDesc.format;
        imageDesc.flags = brell::RenderTextureFlag::RENDER_TARGET;
        std::unique_ptr<brell::RenderTexture> image = device.createTexture(imageDesc);
        const brell::RenderTexture* attachments[] = {image.get()};
        brell::RenderFramebufferDesc framebufferDesc;
        framebufferDesc.colorAttachments = attachments;
        framebufferDesc.colorAttachmentsCount = 1;
        std::unique_ptr<brell::RenderFramebuffer> framebuffer = device.createFramebuffer(framebufferDesc);

        auto inspector = std::make_unique<Inspector>(&device, swapChain.get(), 1, sdlWindow);
        ImGui::GetIO().IniFilename = nullptr;
        ImGuiStyle& style = ImGui::GetStyle();
        // With no border and no rounded corners the window is one plain rectangle, so each texel
        // can be compared exactly. The opaque background colour replaces the blue instead of
        // blending with it.
        style.WindowBorderSize = 0.0f;
        style.WindowRounding = 0.0f;
        style.Colors[ImGuiCol_WindowBg] = ImVec4(1.0f, 0.0f, 0.0f, 1.0f);

        // The present step: clear, then the overlay in the same pass.
        const auto present = [&] {
            // The execution object lives for one call of the lambda, so each present has ended its
            // own execution before the texels are read.
            RenderWorkerExecution execution(&presentWorker);
            brell::RenderCommandList& list = *presentWorker.commandList;
            const brell::RenderTextureBarrier toColor{image.get(), brell::RenderTextureLayout::COLOR_WRITE};
            // The image has to be in the colour-write layout before the clear and the overlay
            // write to it.
            list.barriers(brell::RenderBarrierStage::GRAPHICS, nullptr, 0, &toColor, 1);
            list.setFramebuffer(framebuffer.get());
            list.clearColor(0, {0.0f, 0.0f, 1.0f, 1.0f});
            // Drawn with no change of framebuffer after the clear, so the blue stays wherever the
            // overlay puts nothing.
            inspector->draw(&list);
        };

        present();
        const std::vector<uint32_t> beforeFrame = gpu.readTexels(image.get(), width, height);
        EXPECT_EQ(std::count(beforeFrame.begin(), beforeFrame.end(), cleared), static_cast<long>(width * height))
            << "nothing is drawn before the first frame ends";

        inspector->newFrame();
        ImGui::SetNextWindowPos(ImVec2(16.0f, 16.0f));
        ImGui::SetNextWindowSize(ImVec2(48.0f, 40.0f));
        // NoDecoration leaves out the title bar, scrollbar and resize grip, so the window shows
        // its background colour alone.
        ImGui::Begin("Filled", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::End();
        inspector->endFrame();
        present();
        const std::vector<uint32_t> texels = gpu.readTexels(image.get(), width, height);
        for (uint32_t y = 0; y < height; y++) {
            for (uint32_t x = 0; x < width; x++) {
                // The window's position plus its size gives the exclusive ends: 16 + 48 = 64
                // across and 16 + 40 = 56 down. Texel (63, 55) is red, while (64, 55) and (63, 56)
                // are still blue.
                const bool inside = x >= 16 && x < 64 && y >= 16 && y < 56;
                ASSERT_EQ(texels[y * width + x], inside ? filled : cleared) << x << ", " << y;
            }
        }
        // Users go before what they use: the inspector before the swap chain it was built with,
        // and the framebuffer before the image attached to it. The worker, declared first in this
        // block, is destroyed last.
        inspector.reset();
        framebuffer.reset();
        image.reset();
        swapChain.reset();
    }
    // Closed only after the block has released its device objects; each message it returns fails
    // the test.
    for (const std::string& message : gpu.close()) ADD_FAILURE() << "validation: " << message;
    SDL_DestroyWindow(sdlWindow);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
}  // namespace Zorv
