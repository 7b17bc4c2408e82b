/*
 * Runs VulkanSwapChain against a real device and an SDL window on X11, through presenting, vsync
 * changes, failed creations, lost surfaces and new window sizes. The fixture puts a spy in the
 * device's function table in place of vkCreateSwapchainKHR; it notes each present mode and can
 * fail a set number of calls. A new swap chain object holds no images until its first resize, so
 * the tests begin with that call. TearDown also turns validation messages into test failures.
 */
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gpu_fixture.h"
#include "validation.h"
#include "vulkan_swap_chain.h"

namespace brell {
namespace {

// Holds the mode of each creation tried since SetUp, failed ones included, so its size counts the
// calls. The spy's state is global because a plain function pointer carries no context.
std::vector<VkPresentModeKHR> createdModes;
PFN_vkCreateSwapchainKHR realCreateSwapchain = nullptr;
// The next `failuresLeft` creations fail with `failure` without reaching the driver.
int failuresLeft = 0;
VkResult failure = VK_SUCCESS;

VkResult VKAPI_CALL spyCreateSwapchain(VkDevice device, const VkSwapchainCreateInfoKHR* info,
                                       const VkAllocationCallbacks* allocator, VkSwapchainKHR* swapchain) {
    // Noted before a failure is staged, so that failed attempts count too: twelve failures and one
    // success leave 13 entries.
    createdModes.push_back(info->presentMode);
    if (failuresLeft > 0) {
        failuresLeft--;
        return failure;
    }
    return realCreateSwapchain(device, info, allocator, swapchain);
}

// A swap chain on an SDL window of the private X display the test runs on.
class SwapChain : public ::testing::Test {
protected:
    void SetUp() override {
        // The surface extensions are asked for only when SDL's video part runs before the instance is made.
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("brell", 0, 0, 320, 240, SDL_WINDOW_VULKAN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        ASSERT_TRUE(gpu.open(true));
        createdModes.clear();
        failuresLeft = 0;
        // The driver's function has to be saved before the entry is replaced; the other way round
        // the spy would call itself without end.
        realCreateSwapchain = gpu.device->fn.vkCreateSwapchainKHR;
        gpu.device->fn.vkCreateSwapchainKHR = spyCreateSwapchain;

        RenderSwapChainDesc desc;
        desc.renderWindow.window = window;
        desc.format = RenderFormat::B8G8R8A8_UNORM;
        desc.textureCount = 2;
        // The queue returns the interface type. Holding the concrete class gives the tests its own
        // fields, such as desc and currentPresentId, and release hands the ownership over.
        swapChain.reset(static_cast<VulkanSwapChain*>(gpu.queue->createSwapChain(desc).release()));
    }

    // GoogleTest runs this even when an ASSERT stopped SetUp halfway, hence the null checks on the
    // device and the window.
    void TearDown() override {
        // Vulkan objects must not be destroyed while the GPU uses them. After the wait they go in
        // order of dependence: framebuffers before the images they refer to, the swap chain before
        // its device, and the window last.
        if (gpu.device != nullptr) gpu.device->fn.vkDeviceWaitIdle(gpu.device->vk);
        framebuffers.clear();
        swapChain.reset();
        gpu.close();
        if (window != nullptr) SDL_DestroyWindow(window);
        SDL_Quit();
        // Read after everything is destroyed, so that messages raised by the destruction count as
        // well.
        for (const std::string& message : validation::takeValidationMessages()) {
            ADD_FAILURE() << "validation: " << message;
        }
    }

    // Makes one framebuffer per image in image order, so the index from acquireTexture also
    // selects the framebuffer. A resize replaces the images, after which this has to be called
    // again.
    void makeFramebuffers() {
        framebuffers.clear();
        for (uint32_t i = 0; i < swapChain->getTextureCount(); i++) {
            const RenderTexture* attachments[] = {swapChain->getTexture(i)};
            RenderFramebufferDesc desc;
            desc.colorAttachments = attachments;
            desc.colorAttachmentsCount = 1;
            framebuffers.push_back(gpu.device->createFramebuffer(desc));
        }
    }

    SDL_Window* window = nullptr;
    testing::GpuContext gpu;
    std::unique_ptr<VulkanSwapChain> swapChain;
    std::vector<std::unique_ptr<RenderFramebuffer>> framebuffers;
};

TEST_F(SwapChain, presents_a_hundred_frames_with_vsync) {
    ASSERT_TRUE(swapChain->needsResize());
    ASSERT_TRUE(swapChain->resize());
    EXPECT_FALSE(swapChain->needsResize());
    EXPECT_FALSE(swapChain->isEmpty());
    EXPECT_EQ(swapChain->getWidth(), 320u);
    EXPECT_EQ(swapChain->getHeight(), 240u);
    EXPECT_GE(swapChain->getTextureCount(), 2u);
    EXPECT_TRUE(swapChain->isVsyncEnabled());
    EXPECT_EQ(createdModes, std::vector<VkPresentModeKHR>{VK_PRESENT_MODE_FIFO_KHR});
    EXPECT_EQ(swapChain->getWindow().window, window);
    // Asking for present wait on a device without it neither waits nor chains present ids, and the refresh
    // rate is unknown without display timing: nothing calls a command the device lacks.
    ASSERT_FALSE(gpu.device->getCapabilities().presentWait);
    swapChain->desc.presentWaitEnabled = true;
    swapChain->desc.maxFrameLatency = 1;
    EXPECT_TRUE(swapChain->waitForPresentId(1000));
    swapChain->waitForPresent();
    if (!gpu.device->getCapabilities().displayTiming) {
        EXPECT_EQ(swapChain->getRefreshRate(), 0u);
    }
    makeFramebuffers();

    auto acquired = gpu.device->createCommandSemaphore();
    // One per image: a present may still be waiting on its semaphore when the next frame begins.
    std::vector<std::unique_ptr<RenderCommandSemaphore>> rendered;
    for (uint32_t i = 0; i < swapChain->getTextureCount(); i++)
        rendered.push_back(gpu.device->createCommandSemaphore());

    for (int frame = 0; frame < 100; frame++) {
        uint32_t index = 0;
        ASSERT_TRUE(swapChain->acquireTexture(acquired.get(), &index)) << "frame " << frame;
        RenderTexture* texture = swapChain->getTexture(index);
        RenderCommandList& list = *gpu.list;
        list.begin();
        const RenderTextureBarrier toColor{texture, RenderTextureLayout::COLOR_WRITE};
        list.barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &toColor, 1);
        list.setFramebuffer(framebuffers[index].get());
        list.clearColor(0, RenderColor{frame / 100.0f, 0.2f, 0.4f, 1.0f});
        // An image must be in the present layout when it is presented. No later stage has to wait
        // on this barrier, since the signalled semaphore orders the present after the rendering.
        const RenderTextureBarrier toPresent{texture, RenderTextureLayout::PRESENT};
        list.barriers(RenderBarrierStage::NONE, nullptr, 0, &toPresent, 1);
        list.end();
        const RenderCommandList* lists[] = {&list};
        RenderCommandSemaphore* waits[] = {acquired.get()};
        RenderCommandSemaphore* signals[] = {rendered[index].get()};
        gpu.queue->executeCommandLists(lists, 1, waits, 1, signals, 1, gpu.fence.get());
        ASSERT_TRUE(swapChain->present(index, signals, 1)) << "frame " << frame;
        // Once the fence is signalled, the command list and the acquire semaphore are free for the
        // next frame, which is why one of each is enough.
        gpu.queue->waitForCommandFence(gpu.fence.get());
        swapChain->waitForPresent();
    }
    // Present wait was asked for above, but the device lacks it, so no present id was counted in a
    // hundred frames.
    EXPECT_EQ(swapChain->currentPresentId, 0u);
    // The last presents may still wait on their semaphores.
    gpu.device->fn.vkDeviceWaitIdle(gpu.device->vk);
}

TEST_F(SwapChain, switching_vsync_off_takes_immediate_presentation_at_the_next_resize) {
    ASSERT_TRUE(swapChain->resize());
    ASSERT_TRUE(swapChain->immediatePresentModeSupported) << "the X11 surface offers immediate presentation";
    // This stores a request: needsResize turns true, while isVsyncEnabled keeps reporting the mode
    // of the current chain until resize builds a new one.
    swapChain->setVsyncEnabled(false);
    EXPECT_TRUE(swapChain->isVsyncEnabled()) << "nothing changes before the resize";
    EXPECT_TRUE(swapChain->needsResize());
    ASSERT_TRUE(swapChain->resize());
    EXPECT_FALSE(swapChain->isVsyncEnabled());
    EXPECT_EQ(createdModes, (std::vector<VkPresentModeKHR>{VK_PRESENT_MODE_FIFO_KHR, VK_PRESENT_MODE_IMMEDIATE_KHR}));

    swapChain->setVsyncEnabled(true);
    ASSERT_TRUE(swapChain->needsResize());
    ASSERT_TRUE(swapChain->resize());
    EXPECT_TRUE(swapChain->isVsyncEnabled());
}

TEST_F(SwapChain, a_creation_that_fails_at_every_resize_is_told_once_then_counted) {
    // Twelve goes past the first power of ten, so lines come at failure 1, at failure 10 and at
    // the success; 11 and 12 stay silent. VK_ERROR_INITIALIZATION_FAILED is -3, printed as
    // 0xFFFFFFFD.
    failuresLeft = 12;
    failure = VK_ERROR_INITIALIZATION_FAILED;
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 12; i++) {
        ASSERT_FALSE(swapChain->resize()) << i;
        // A failed creation leaves no images but keeps asking for a resize, so a caller that
        // checks needsResize each frame tries again.
        EXPECT_TRUE(swapChain->isEmpty());
        EXPECT_TRUE(swapChain->needsResize());
    }
    ASSERT_TRUE(swapChain->resize());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "vkCreateSwapchainKHR failed with error code 0xFFFFFFFD.\n"
              "vkCreateSwapchainKHR failed with error code 0xFFFFFFFD 10 times in a row so far.\n"
              "vkCreateSwapchainKHR succeeded after failing 12 times in a row.\n");
    EXPECT_EQ(createdModes.size(), 13u);
    EXPECT_FALSE(swapChain->isWindowLost()) << "a failure is no loss";
}

TEST_F(SwapChain, a_lost_surface_loses_the_window_for_good) {
    ASSERT_TRUE(swapChain->resize());
    EXPECT_FALSE(swapChain->isWindowLost());
    // Just one failure is staged, so the spy would let a second creation through. That the second
    // resize fails too, with two creations counted in total, shows that the swap chain itself
    // stops asking.
    failuresLeft = 1;
    failure = VK_ERROR_SURFACE_LOST_KHR;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(swapChain->resize());
    EXPECT_TRUE(swapChain->isWindowLost());
    EXPECT_TRUE(swapChain->isEmpty());
    EXPECT_FALSE(swapChain->resize()) << "nothing is asked of a lost surface";
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "vkCreateSwapchainKHR failed with error code 0xC4653600.\n");
    EXPECT_EQ(createdModes.size(), 2u);
}

TEST_F(SwapChain, a_window_destroyed_from_outside_is_lost_as_the_driver_tells) {
    ASSERT_TRUE(swapChain->resize());
    SDL_SysWMinfo info;
    // SDL reads the version to learn which layout of the structure the caller was built with, so
    // it must be set before the query.
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(window, &info)) << SDL_GetError();
    ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
    // As `xdotool windowclose` does it, from another connection. SDL's own requests on the gone
    // window fail from now on, and Xlib's default answer to a failed request ends the process.
    const XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    Display* outside = XOpenDisplay(nullptr);
    ASSERT_NE(outside, nullptr);
    XDestroyWindow(outside, info.info.x11.window);
    XCloseDisplay(outside);  // after the requests are through

    ::testing::internal::CaptureStderr();
    // Here the loss shows up in the surface capabilities query, which comes before the creation,
    // so the count of creations stays at 1.
    EXPECT_FALSE(swapChain->resize());
    EXPECT_TRUE(swapChain->isWindowLost());
    EXPECT_TRUE(swapChain->isEmpty());
    EXPECT_FALSE(swapChain->resize());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "vkGetPhysicalDeviceSurfaceCapabilitiesKHR failed with error code 0xC4653600.\n");
    EXPECT_EQ(createdModes.size(), 1u) << "no chain is asked for on a lost surface";

    // SDL's requests on the vanished window fail on the server, so the quiet error handler must
    // still be installed here. The null pointer keeps TearDown from destroying the window twice,
    // and XSync waits until the errors have arrived before the old handler returns.
    SDL_DestroyWindow(window);
    window = nullptr;
    XSync(info.info.x11.display, False);
    XSetErrorHandler(previous);
}

TEST_F(SwapChain, a_hidden_window_is_not_lost) {
    ASSERT_TRUE(swapChain->resize());
    SDL_HideWindow(window);
    SDL_MinimizeWindow(window);
    // Ten rounds of 10 ms give the hide and minimise requests time to take effect before the
    // resize.
    for (int i = 0; i < 10; i++) {
        SDL_PumpEvents();
        SDL_Delay(10);
    }
    EXPECT_TRUE(swapChain->resize()) << "an unmapped X window keeps its surface";
    EXPECT_FALSE(swapChain->isWindowLost());
}

TEST_F(SwapChain, follows_the_windows_drawable_size) {
    ASSERT_TRUE(swapChain->resize());
    SDL_SetWindowSize(window, 200, 100);
    // The X server applies the size asynchronously.
    for (int i = 0; i < 100 && !swapChain->needsResize(); i++) SDL_Delay(10);
    // The wait above ends as soon as the new size is noticed and gives up after 100 pauses of 10
    // ms, about a second, in which case the test stops here.
    ASSERT_TRUE(swapChain->needsResize());
    ASSERT_TRUE(swapChain->resize());
    EXPECT_EQ(swapChain->getWidth(), 200u);
    EXPECT_EQ(swapChain->getHeight(), 100u);
}

}  // namespace
}  // namespace brell
