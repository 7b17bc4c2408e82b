#pragma once

// The rules of the "Game editor" window that `State::inspect` draws into every inspector frame:
// which edits count as which kind of change, the messages its controls show, and how the edits
// reach the presentation side. The window itself is `State::inspect` (game_editor.cpp).

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "brell/render_interface.h"
#include "zorv/renderer_settings.h"
#include "zorv/user_configuration.h"

namespace Zorv {

class ProfilingTimer;
class SharedResources;

namespace GameEditor {

inline constexpr const char* restartMessage = "You must restart the application for this change to be applied.";
inline constexpr const char* unavailableMessage = "This API is not available on this platform!";

// What one frame of the window changed.
struct Changes {
    bool user = false;        // a user-configuration control
    bool resolution = false;  // the resolution group: changes the framebuffers' size
    bool enhancement = false;
    bool emulator = false;

    bool any() const { return user || resolution || enhancement || emulator; }
};

// The changes between the configurations before and after a frame's edits. The resolution group
// is the resolution mode and multiplier and the aspect-ratio mode and target; the extended GBI's
// aspect ratio is an ordinary change. Of the enhancements only the presentation mode, "Remove
// Black Borders", "Fix LR with Scissor" and "Scale LOD" count: the others are read by the
// game-side code directly.
Changes changesBetween(const UserConfiguration& userBefore, const UserConfiguration& user,
                       const EmulatorConfiguration& emulatorBefore, const EmulatorConfiguration& emulator,
                       const EnhancementConfiguration& enhancementBefore, const EnhancementConfiguration& enhancement);

// The text under "Graphics API", or null for none.
const char* graphicsAPIMessage(UserConfiguration::GraphicsAPI chosen, UserConfiguration::GraphicsAPI inUse);

// The text under "Color Format", or null. `firstSeen` is the format of the window's first frame:
// 3 (no format) until then, when it takes the current one.
const char* colorFormatMessage(int32_t& firstSeen, UserConfiguration::InternalColorFormat current);

// Hands the frame's changes to the presentation side: a user change validates the user
// configuration in place and publishes a copy, which must be applied and then saved (the
// returned true); the resolution group also discards the framebuffers.
bool publishChanges(const Changes& changes, UserConfiguration& user, const EmulatorConfiguration& emulator,
                    const EnhancementConfiguration& enhancement, SharedResources& shared);

// The point of the native picture under the mouse, in VI pixels, for a game image drawn into
// `viewport` at the resolution scale (sx, sy); none when the mouse is outside the image.
struct Point {
    float x = 0.0f;
    float y = 0.0f;
};
std::optional<Point> nativePoint(float mouseX, float mouseY, float viewportX, float viewportY, float viewportWidth,
                                 float viewportHeight, float sx, float sy, uint32_t viWidth, uint32_t viHeight);

// What the Configuration tab needs to know of the device.
struct ConfigurationDevice {
    UserConfiguration::GraphicsAPI apiInUse = UserConfiguration::GraphicsAPI::Vulkan;
    bool sampleLocations = false;
    // The device's sample counts for the render targets' colour and depth formats.
    brell::RenderSampleCounts colorSampleCounts = brell::RenderSampleCount::COUNT_1;
    brell::RenderSampleCounts depthSampleCounts = brell::RenderSampleCount::COUNT_1;
};

// The antialiasing entries the device can render with, in value order: those whose sample count
// both render-target formats offer. The combo is disabled without programmable sample locations.
std::vector<UserConfiguration::Antialiasing> antialiasingChoices(const ConfigurationDevice& device);

// Draws the Configuration tab's controls on the three configurations, editing them in place.
void drawConfigurationTab(UserConfiguration& user, EmulatorConfiguration& emulator,
                          EnhancementConfiguration& enhancement, const ConfigurationDevice& device);

// One frame-time line of the Render tab: its timer (null where the renderer keeps none) and the
// format of its average.
struct TimerLine {
    const char* label = "";
    const char* averageFormat = "";
    const ProfilingTimer* timer = nullptr;
    bool hiddenAtFirst = false;
};

struct RenderTabData {
    std::span<const TimerLine> timers;
    uint32_t specializedShaders = 0;
    std::atomic<bool>* ubershadersOnly = nullptr;
    std::atomic<bool>* ubershadersVisible = nullptr;
    int32_t graphicsAPI = 1;
    uint32_t windowRefreshRate = 0;
    const brell::RenderDevice* device = nullptr;
    const brell::RenderSwapChain* swapChain = nullptr;
};

// Draws the Render tab: the "Frametimes" plot and, only while it is visible, the averages under
// it; then the shader count, the ubershader switches and the device's facts.
void drawRenderTab(const RenderTabData& data);

}  // namespace GameEditor
}  // namespace Zorv
