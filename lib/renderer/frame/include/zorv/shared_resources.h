#pragma once

// What the Application, the game-side State and the workload and present threads share: the
// configuration copies with their change flags, the swap chain's size and the display's rate, the
// workload side's framebuffers and render targets, and the two frame slots through which the
// workload thread hands the frames of one game frame to the present thread.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "zorv/framebuffer_manager.h"
#include "zorv/render_target_manager.h"
#include "zorv/renderer_settings.h"
#include "zorv/user_configuration.h"

namespace Zorv {

// The frames of one game frame: planned by the workload thread, produced into interpolation
// targets, presented by the present thread. `final`: no further frame comes for the slot.
struct FrameSlot {
    uint32_t presented = 0;
    uint32_t produced = 0;
    uint32_t planned = 0;
    bool final = false;
};

// Lock order, where a thread holds more than one: configuration, render targets, drawn
// framebuffers, slots.
class SharedResources {
public:
    SharedResources() = default;
    SharedResources(const SharedResources&) = delete;
    SharedResources& operator=(const SharedResources&) = delete;

    // Guards every field up to the render-target mutex. The sizes and rates are atomic as well, so
    // that a reader who needs only the latest value of one of them can skip the lock.
    std::mutex configurationMutex;
    std::atomic<uint32_t> swapChainWidth{0};
    std::atomic<uint32_t> swapChainHeight{0};
    bool swapChainSizeChanged = false;
    std::atomic<uint32_t> displayRefreshRate{0};
    // The rate presents are paced to (0: none), and the rate of the game frames being presented
    // (0: unknown); both written by the workload thread.
    uint32_t targetRate = 0;
    uint32_t gameRate = 0;
    // Console pixels to render-target texels of the frames being presented (x and y).
    Vector4 resolutionScale{1.0f, 1.0f, 0.0f, 0.0f};
    UserConfiguration userConfig;
    EmulatorConfiguration emulatorConfig;
    EnhancementConfiguration enhancementConfig;
    bool userConfigChanged = true;
    bool discardFramebuffers = true;
    // Set by the workload thread once it has taken a changed user configuration over.
    bool userConfigApplied = false;

    // Guards the workload side's framebuffers and render targets.
    std::mutex renderTargetMutex;
    FramebufferManager framebufferManager;
    RenderTargetManager renderTargetManager;

    // Guards the RDRAM addresses of the framebuffers drawn for the frame being presented, in
    // drawing order (written by the workload thread).
    std::mutex drawnFramebuffersMutex;
    std::vector<uint32_t> drawnFramebufferAddresses;

    // Guards the frame slots, the current slot's index and the interpolated targets, of which
    // the first `produced` of the current slot hold finished frames.
    std::mutex slotMutex;
    std::condition_variable slotCondition;
    FrameSlot frameSlots[2];
    uint32_t currentSlot = 0;
    std::vector<std::unique_ptr<RenderTarget>> interpolatedTargets;
};

}  // namespace Zorv
