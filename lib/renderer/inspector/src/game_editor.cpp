// The "Game editor" window: the renderer's settings, texture packs and frame times, drawn into
// every inspector frame on the game-side thread that owns the renderer state.

#include "zorv/game_editor.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <string>
#include <vector>

#include "zorv/application.h"
#include "zorv/debugger_panel.h"
#include "zorv/file_dialog.h"
#include "zorv/inspector.h"
#include "zorv/plot.h"
#include "zorv/present_queue.h"
#include "zorv/profiling_timer.h"
#include "zorv/render_target.h"
#include "zorv/screen_viewport.h"
#include "zorv/shader_cache.h"
#include "zorv/shader_library.h"
#include "zorv/shared_resources.h"
#include "zorv/state.h"
#include "zorv/texture_cache.h"
#include "zorv/workload_queue.h"

namespace Zorv {
namespace GameEditor {
namespace {

using API = UserConfiguration::GraphicsAPI;

// One past the three colour formats, 0 to 2, so it can stand for a format not yet seen.
constexpr int32_t noColorFormat = 3;

// A combo over an enumeration whose values count from 0, in value order.
template <typename Enum, size_t N>
void combo(const char* label, Enum& value, const std::array<const char*, N>& items) {
    // ImGui edits a plain int, so the value goes through a copy and is written back only when the
    // user picks an item. The names must follow the order of the enumeration.
    int index = static_cast<int>(value);
    if (ImGui::Combo(label, &index, items.data(), static_cast<int>(N))) value = static_cast<Enum>(index);
}

void heading(const char* text) {
    ImGui::NewLine();
    ImGui::Separator();
    ImGui::TextUnformatted(text);
    ImGui::Separator();
}

// ImGui writes through the bool pointers during the call, so they must point at the settings
// themselves and not at copies.
void indentedCheckboxes(const char* title, std::initializer_list<std::pair<const char*, bool*>> boxes) {
    ImGui::TextUnformatted(title);
    ImGui::Indent();
    for (const auto& [label, value] : boxes) ImGui::Checkbox(label, value);
    ImGui::Unindent();
}

// Lists just the sample counts the device can use, unlike combo, which offers every name. The
// whole control is greyed when the device has no sample locations.
void antialiasingCombo(UserConfiguration& user, const ConfigurationDevice& device) {
    static constexpr std::array<const char*, 4> names = {"None", "MSAA 2X", "MSAA 4X", "MSAA 8X"};
    ImGui::BeginDisabled(!device.sampleLocations);
    const int current = static_cast<int>(user.antialiasing);
    // The clamp keeps the lookup inside the four names, even when the stored setting lies outside
    // 0 to 3.
    if (ImGui::BeginCombo("Antialiasing", names[std::clamp(current, 0, 3)])) {
        for (const UserConfiguration::Antialiasing option : antialiasingChoices(device)) {
            const int i = static_cast<int>(option);
            const bool selected = i == current;
            if (ImGui::Selectable(names[i], selected)) user.antialiasing = option;
            if (selected) ImGui::SetItemDefaultFocus();
        }
        ImGui::EndCombo();
    }
    ImGui::EndDisabled();
}

}  // namespace

// Returns the options whose sample count both the colour and the depth format support, in
// ascending order of the option.
std::vector<UserConfiguration::Antialiasing> antialiasingChoices(const ConfigurationDevice& device) {
    std::vector<UserConfiguration::Antialiasing> choices;
    for (int i = 0; i < 4; i++) {
        const auto option = static_cast<UserConfiguration::Antialiasing>(i);
        const uint32_t count = UserConfiguration::sampleCountFromAntialiasing(option);
        // The counts are bit masks. With 7 for colour and 5 for depth, a count of 4 passes both
        // tests, while a count of 2 fails on depth.
        if ((device.colorSampleCounts & count) != 0 && (device.depthSampleCounts & count) != 0) {
            choices.push_back(option);
        }
    }
    return choices;
}

// Compares the settings as they were before the frame with those the widgets left behind.
// Resolution is kept apart from the other user settings because publishChanges also discards the
// framebuffers for it.
Changes changesBetween(const UserConfiguration& userBefore, const UserConfiguration& user,
                       const EmulatorConfiguration& emulatorBefore, const EmulatorConfiguration& emulator,
                       const EnhancementConfiguration& enhancementBefore, const EnhancementConfiguration& enhancement) {
    Changes changes;
    changes.resolution = userBefore.resolution != user.resolution ||
                         userBefore.resolutionMultiplier != user.resolutionMultiplier ||
                         userBefore.aspectRatio != user.aspectRatio || userBefore.aspectTarget != user.aspectTarget;
    // The four resolution fields are put back to their old values, so whatever still differs is
    // some other setting. Raising the multiplier from 2 to 4 therefore sets resolution and leaves
    // user false.
    UserConfiguration rest = user;
    rest.resolution = userBefore.resolution;
    rest.resolutionMultiplier = userBefore.resolutionMultiplier;
    rest.aspectRatio = userBefore.aspectRatio;
    rest.aspectTarget = userBefore.aspectTarget;
    changes.user = !(rest == userBefore);
    changes.emulator = !(emulator == emulatorBefore);
    // These four fields decide whether the shared copy is refreshed. An edit to forceBranch alone
    // does not refresh it, but the next refresh carries it along, since the whole structure is
    // copied.
    changes.enhancement = enhancementBefore.presentationMode != enhancement.presentationMode ||
                          enhancementBefore.removeBlackBorders != enhancement.removeBlackBorders ||
                          enhancementBefore.fixLRWithScissor != enhancement.fixLRWithScissor ||
                          enhancementBefore.scaleLOD != enhancement.scaleLOD;
    return changes;
}

// Returns null when there is nothing to say. The choice is resolved before the comparison, so an
// automatic choice that ends at the API already in use asks for no restart.
const char* graphicsAPIMessage(API chosen, API inUse) {
    // Support is checked first, so an unsupported choice gets this message and never the one about
    // a restart.
    if (!UserConfiguration::isGraphicsAPISupported(chosen)) return unavailableMessage;
    return UserConfiguration::resolveGraphicsAPI(chosen) != inUse ? restartMessage : nullptr;
}

// The first call stores the current format in firstSeen and so returns null. Later calls ask for a
// restart while the setting differs from it, and stop asking once it is set back.
const char* colorFormatMessage(int32_t& firstSeen, UserConfiguration::InternalColorFormat current) {
    if (firstSeen == noColorFormat) firstSeen = static_cast<int32_t>(current);
    return static_cast<int32_t>(current) != firstSeen ? restartMessage : nullptr;
}

// Copies the changed settings to the shared resources. The result tells the caller whether the
// user settings, the only persistent ones, need saving; changes to the other two groups do not
// count.
bool publishChanges(const Changes& changes, UserConfiguration& user, const EmulatorConfiguration& emulator,
                    const EnhancementConfiguration& enhancement, SharedResources& shared) {
    const bool userChanged = changes.user || changes.resolution;
    // Validates the caller's own object, before the lock is taken, so the window and the shared
    // copy end up with the same values.
    if (userChanged) user.validate();
    std::lock_guard lock(shared.configurationMutex);
    if (userChanged) {
        // Settings and flags change under one lock, so a reader holding the mutex does not see a
        // raised flag with the old settings.
        shared.userConfig = user;
        shared.userConfigChanged = true;
        shared.discardFramebuffers = changes.resolution;
        shared.userConfigApplied = false;
    }
    if (changes.enhancement) shared.enhancementConfig = enhancement;
    if (changes.emulator) shared.emulatorConfig = emulator;
    return userChanged;
}

// Turns a mouse position in the window into pixels of the native picture. There is no result when
// the mouse is outside the viewport or the sizes allow no division.
std::optional<Point> nativePoint(float mouseX, float mouseY, float viewportX, float viewportY, float viewportWidth,
                                 float viewportHeight, float sx, float sy, uint32_t viWidth, uint32_t viHeight) {
    // The left and top edges belong to the viewport, the right and bottom edges do not. Testing sy
    // here keeps the later sx / sy from dividing by zero.
    if (mouseX < viewportX || mouseY < viewportY || mouseX >= viewportX + viewportWidth ||
        mouseY >= viewportY + viewportHeight || viewportWidth <= 0.0f || viewportHeight <= 0.0f || sy == 0.0f) {
        return std::nullopt;
    }
    const float halfWidth = static_cast<float>(viWidth) / 2.0f;
    const float halfHeight = static_cast<float>(viHeight) / 2.0f;
    // The picture is widened by sx / sy; the y axis is not flipped.
    const float nx = (mouseX - (viewportX + viewportWidth / 2.0f)) / (viewportWidth / 2.0f) * (sx / sy);
    const float ny = (mouseY - (viewportY + viewportHeight / 2.0f)) / (viewportHeight / 2.0f);
    // Maps -1 to 1 onto the picture. For a 960 by 720 viewport at the origin, equal scales and a
    // 320 by 240 picture, the mouse at (480, 180) gives nx = 0 and ny = -0.5, hence (160, 60).
    // With sx / sy above 1, x may fall below 0 or beyond the picture's width.
    return Point{nx * halfWidth + halfWidth, ny * halfHeight + halfHeight};
}

// The widgets edit the passed structures in place and publish nothing. State::inspect finds the
// edits afterwards by comparing with the copies it took before the frame.
void drawConfigurationTab(UserConfiguration& user, EmulatorConfiguration& emulator,
                          EnhancementConfiguration& enhancement, const ConfigurationDevice& device) {
    // The colour format of the window's first frame, for the rest of the process.
    static int32_t firstColorFormat = noColorFormat;
    static constexpr std::array<const char*, 3> aspectModes = {"Original", "Expand", "Manual"};

    heading("User Configuration (persistent)");
    combo("Graphics API", user.graphicsAPI, std::array{"D3D12", "Vulkan", "Metal", "Automatic"});
    if (const char* message = graphicsAPIMessage(user.graphicsAPI, device.apiInUse)) ImGui::TextUnformatted(message);
    combo("Resolution Mode", user.resolution, std::array{"Original", "Window Integer Scale", "Manual"});
    // The number is offered in manual mode only; in the other modes it keeps its value. The aspect
    // ratio and refresh rate fields below work the same way.
    if (user.resolution == UserConfiguration::Resolution::Manual) {
        ImGui::InputDouble("Resolution Multiplier", &user.resolutionMultiplier, 0.0, 0.0, "%.6f");
    }
    // The buttons step by 1, or by 100 with Ctrl held. No range is applied here; publishChanges
    // runs the validation before the value is shared.
    ImGui::InputInt("Downsample Multiplier", &user.downsampleMultiplier, 1, 100);
    antialiasingCombo(user, device);
    combo("Filtering", user.filtering, std::array{"Nearest", "Linear", "Pixel Scaling"});
    combo("Aspect Ratio Mode", user.aspectRatio, aspectModes);
    if (user.aspectRatio == UserConfiguration::AspectRatio::Manual) {
        ImGui::InputDouble("Aspect Ratio", &user.aspectTarget, 0.0, 0.0, "%.6f");
    }
    combo("Extended GBI Aspect Ratio Mode", user.extAspectRatio, aspectModes);
    if (user.extAspectRatio == UserConfiguration::AspectRatio::Manual) {
        ImGui::InputDouble("Extended GBI Aspect Ratio", &user.extAspectTarget, 0.0, 0.0, "%.6f");
    }
    combo("Upscale 2D Mode", user.upscale2D, std::array{"Original", "Scaled Only", "All"});
    combo("Refresh Rate Mode", user.refreshRate, std::array{"Original", "Display", "Manual"});
    if (user.refreshRate == UserConfiguration::RefreshRate::Manual) {
        ImGui::InputInt("Refresh Rate Target", &user.refreshRateTarget, 1, 100);
    }
    // The result is dropped on purpose: the call records the format before the combo can change
    // it. Without it, an edit made in the very first frame would be taken for the format in use.
    colorFormatMessage(firstColorFormat, user.internalColorFormat);
    combo("Color Format", user.internalColorFormat, std::array{"Standard", "High", "Automatic"});
    if (const char* message = colorFormatMessage(firstColorFormat, user.internalColorFormat)) {
        ImGui::TextUnformatted(message);
    }
    combo("Hardware Resolve", user.hardwareResolve, std::array{"Disabled", "Enabled", "Automatic"});
    ImGui::Checkbox("Three-Point Filtering", &user.threePointFiltering);
    ImGui::Checkbox("High Performance State", &user.idleWorkActive);

    heading("Emulator Configuration (not persistent)");
    indentedCheckboxes("Dither", {{"Post Blend Noise", &emulator.postBlendNoise},
                                  {"Post Blend Noise Negative", &emulator.postBlendNoiseNegative}});
    indentedCheckboxes("Framebuffer",
                       {{"Render to RAM", &emulator.renderToRAM}, {"Copy with GPU", &emulator.copyWithGPU}});

    heading("Enhancement Configuration (not persistent)");
    indentedCheckboxes("Framebuffer", {{"Reinterpretation Fix ULS", &enhancement.reinterpretationFixULS}});
    ImGui::TextUnformatted("Presentation");
    ImGui::Indent();
    // ImGui hides the text after ## but counts it in the widget's identity, which keeps this short
    // label from clashing with another one in the window.
    combo("Mode##Presentation", enhancement.presentationMode, std::array{"Console", "Skip Buffering", "Present Early"});
    ImGui::Checkbox("Remove Black Borders", &enhancement.removeBlackBorders);
    ImGui::Unindent();
    indentedCheckboxes("Rect", {{"Fix LR with Scissor", &enhancement.fixLRWithScissor}});
    indentedCheckboxes("F3DEX", {{"Force Branch", &enhancement.forceBranch}});
    indentedCheckboxes("S2DEX", {{"Fix Bilerp Mismatch", &enhancement.fixBilerpMismatch},
                                 {"Framebuffer Fast Path", &enhancement.framebufferFastPath}});
    indentedCheckboxes("Textures", {{"Scale LOD", &enhancement.scaleLOD}});
}

// Draws from the gathered data alone. Timers, flags, device and swap chain may each be null, in
// which case their rows are left out.
void drawRenderTab(const RenderTabData& data) {
    std::vector<Plot::Line> lines;
    for (const TimerLine& line : data.timers) {
        if (line.timer == nullptr) continue;
        lines.push_back({line.label,
                         {line.timer->history(), line.timer->historySize(), line.timer->historyIndex()},
                         line.hiddenAtFirst});
    }
    // The averages and pool figures appear only when the plot reports true; the rest of the tab is
    // drawn either way.
    if (Plot::lines("Frametimes", {"ms", 0.0, 20.0}, lines)) {
        for (const TimerLine& line : data.timers) {
            if (line.timer == nullptr) continue;
            const double average = line.timer->average();
            // The format must take two doubles, the milliseconds and the matching rate. An average
            // of 16 ms is shown with 1000 / 16 = 62.5 FPS.
            ImGui::Text(line.averageFormat, average, 1000.0 / average);
        }
        ImGui::NewLine();
        constexpr double megabyte = 1024.0 * 1024.0;
        // Bytes are divided by 1,048,576, so 268,435,456 bytes read as 256.0 MB.
        ImGui::Text("Texture Pool Used: %.1f MB\n", static_cast<double>(data.poolUsedBytes) / megabyte);
        ImGui::Text("Texture Pool Cached: %.1f MB\n", static_cast<double>(data.poolCachedBytes) / megabyte);
        ImGui::Text("Texture Pool Limit: %1.f MB\n", static_cast<double>(data.poolLimitBytes) / megabyte);
        // Microseconds become milliseconds here, so 2500 is shown as 2.5.
        ImGui::Text("Average Texture Stream: %fms\n", static_cast<double>(data.averageStreamMicroseconds) / 1000.0);
    }
    ImGui::NewLine();
    ImGui::Text("Specialized Shaders: %u", data.specializedShaders);
    ImGui::NewLine();
    for (const auto& [label, flag] : {std::pair{"Ubershaders Only", data.ubershadersOnly},
                                      std::pair{"Ubershaders Visible", data.ubershadersVisible}}) {
        if (flag == nullptr) continue;
        // ImGui needs a plain bool to write to, so the flag is loaded into a local and the
        // checkbox's state is stored back.
        bool value = flag->load();
        ImGui::Checkbox(label, &value);
        flag->exchange(value);
    }
    ImGui::NewLine();
    static constexpr std::array<const char*, 3> apiNames = {"D3D12", "Vulkan", "Metal"};
    // The range test guards the array access; values outside 0 to 2 are shown as Unknown.
    ImGui::Text("Graphics API: %s", data.graphicsAPI >= 0 && data.graphicsAPI <= 2 ? apiNames[data.graphicsAPI]
                                                                                     : "Unknown");
    ImGui::Text("Display Refresh Rate (OS): %d\n", static_cast<int>(data.windowRefreshRate));
    // The rows below all read the device, so nothing may be added after this line that should
    // appear without one.
    if (data.device == nullptr) return;
    const brell::RenderDeviceCapabilities& caps = data.device->getCapabilities();
    // The swap chain is asked for its rate only on devices that report display timing.
    if (caps.displayTiming && data.swapChain != nullptr) {
        ImGui::Text("Display Refresh Rate (RHI): %d\n", static_cast<int>(data.swapChain->getRefreshRate()));
    }
    const brell::RenderDeviceDescription& description = data.device->getDescription();
    ImGui::Text("Vendor ID: 0x%08x", description.vendor);
    // The cast makes the argument match %llx, whatever type the driver version has on the
    // platform.
    ImGui::Text("Driver Version: 0x%016llx", static_cast<unsigned long long>(description.driverVersion));
    // Each text is itself a format string with one %d, which the loop fills with 1 or 0. A new row
    // needs the same shape.
    for (const auto& [format, value] : {std::pair{"Raytracing: %d", caps.raytracing},
                                        std::pair{"Raytracing State Update: %d", caps.raytracingStateUpdate},
                                        std::pair{"Sample Locations: %d", caps.sampleLocations},
                                        std::pair{"Descriptor Indexing: %d", caps.descriptorIndexing},
                                        std::pair{"Scalar Block Layout: %d", caps.scalarBlockLayout},
                                        std::pair{"Sampler Mirror Clamp To Edge: %d", caps.samplerMirrorClampToEdge},
                                        std::pair{"Present Wait: %d", caps.presentWait},
                                        std::pair{"Display Timing: %d", caps.displayTiming},
                                        std::pair{"Prefer HDR: %d", caps.preferHDR}}) {
        ImGui::Text(format, value ? 1 : 0);
    }
}

}  // namespace GameEditor

namespace {

using namespace GameEditor;

// What a deferred dialog of the Textures tab is for.
enum class DialogPurpose : uint32_t { LoadPack, LoadDirectory, StartDumping, LoadPacks, LoadDirectories };

// The Textures tab's dialog between frames. Process-wide like the window itself: one renderer
// state draws it.
FileDialog::DeferredDialog& textureDialog() {
    // Lives until the program ends, so the pointer held by an open dialog's callback stays valid
    // between frames.
    static FileDialog::DeferredDialog dialog;
    return dialog;
}

std::vector<FileDialogFilter> packFilters() { return {FileDialogFilter("ZVK Files", "zvk")}; }

// Records the wish only. State::inspect shows the dialog once it has released the inspector lock.
void requestDialog(DialogPurpose purpose) {
    const bool folder = purpose == DialogPurpose::LoadDirectory || purpose == DialogPurpose::StartDumping ||
                        purpose == DialogPurpose::LoadDirectories;
    // The plural purposes collect one choice per dialog and show the dialog again until the user
    // cancels.
    const bool untilCancelled = purpose == DialogPurpose::LoadPacks || purpose == DialogPurpose::LoadDirectories;
    textureDialog().request(folder ? FileDialog::Kind::PickFolder : FileDialog::Kind::OpenFile,
                            folder ? std::vector<FileDialogFilter>{} : packFilters(), static_cast<uint32_t>(purpose),
                            untilCancelled);
}

// A closed dialog's path takes effect here, in the frame after it closed.
void applyDialogResult(State& state) {
    // Taking the result also returns the dialog to Idle, which enables the tab's buttons again.
    std::optional<FileDialog::DeferredDialog::Result> result = textureDialog().takeResult();
    if (!result.has_value()) return;
    TextureCache& cache = *state.shared.textureCache;
    // The purpose travelled through the dialog as a plain number, cast in requestDialog and cast
    // back here.
    const auto purpose = static_cast<DialogPurpose>(result->purpose);
    const std::filesystem::path path(result->path);
    switch (purpose) {
        case DialogPurpose::LoadPack:
        case DialogPurpose::LoadDirectory:
            // A cancel arrives as an empty path and loads nothing.
            if (!result->path.empty()) cache.loadReplacementDirectories({ReplacementDirectory{path, {}}});
            break;
        case DialogPurpose::StartDumping:
            // A cancel leaves dumping off, but every texture met from now on still counts as new.
            state.textureDumpDirectory = result->path;
            state.textureManager.dumpedHashes.clear();
            break;
        case DialogPurpose::LoadPacks:
        case DialogPurpose::LoadDirectories: {
            std::vector<ReplacementDirectory> directories;
            for (const std::u16string& chosen : result->paths) directories.push_back({chosen, {}});
            // All choices go to the cache in a single call. Cancelling the first dialog leaves the
            // list empty, and the cache is not touched.
            if (!directories.empty()) cache.loadReplacementDirectories(directories);
            break;
        }
    }
}

void drawTexturesTab(State& state) {
    TextureCache& cache = *state.shared.textureCache;
    // The directory list and the editing state are read once per frame. A click on a button
    // therefore does not change which controls the rest of this frame shows.
    const std::vector<ReplacementDirectory> directories = cache.replacementDirectories();
    const TextureCache::ReplacementEditing editing = cache.replacementEditing();
    for (const ReplacementDirectory& directory : directories) {
        const std::u8string path = directory.path.u8string();
        // u8string gives char8_t text, while ImGui takes UTF-8 as plain char, hence the cast.
        ImGui::Text("Texture replacement path: %s", reinterpret_cast<const char*>(path.c_str()));
    }
    if (!directories.empty()) {
        // The combos stay visible but greyed when the pack is not a single directory; the note
        // below them gives the reason.
        ImGui::BeginDisabled(!editing.singleDirectory);
        static constexpr std::array<const char*, 2> shiftNames = {"None", "Half"};
        static constexpr std::array<const char*, 3> operationNames = {"Preload", "Stream", "Stall"};
        int shift = static_cast<int>(editing.configuration.defaultShift);
        if (ImGui::Combo("Default Shift", &shift, shiftNames.data(), static_cast<int>(shiftNames.size()))) {
            cache.setReplacementDefaultShift(static_cast<ReplacementShift>(shift));
        }
        // The combo writes to this local, so the warning below follows a new choice in the same
        // frame.
        int operation = static_cast<int>(editing.configuration.defaultOperation);
        if (ImGui::Combo("Default Operation", &operation, operationNames.data(),
                         static_cast<int>(operationNames.size()))) {
            cache.setReplacementDefaultOperation(static_cast<ReplacementOperation>(operation));
        }
        if (operation != static_cast<int>(ReplacementOperation::Stream)) {
            ImGui::Text("Operation modes other than 'Stream' are not good for performance.");
            ImGui::Text("Only set this if you know what you're doing!");
        }
        ImGui::EndDisabled();
        if (!editing.singleDirectory) {
            ImGui::Text("Properties can only be edited when loading a texture pack as a single directory.");
        }
    }
    // The negative height ends the area 64 pixels above the bottom of the window, which leaves
    // room for the buttons.
    ImGui::BeginChild("##textureReplacements", ImVec2(0.0f, -64.0f), false, 0);
    ImGui::EndChild();

    // A dialog already on its way greys the buttons that would ask for another.
    const bool dialogBusy = textureDialog().busy();
    // Saving and the dumping button are in this block too, so they are greyed along with the
    // loading buttons.
    ImGui::BeginDisabled(dialogBusy);
    if (ImGui::Button("Load pack")) requestDialog(DialogPurpose::LoadPack);
    ImGui::SameLine();
    if (ImGui::Button("Load directory")) requestDialog(DialogPurpose::LoadDirectory);
    ImGui::SameLine();
    if (ImGui::Button("Save directory")) cache.saveReplacementDatabase();
    ImGui::SameLine();
    // The path doubles as the state of dumping: empty means off. Starting goes through a dialog
    // and takes effect in applyDialogResult, while stopping clears the path at once.
    if (state.textureDumpDirectory.empty()) {
        if (ImGui::Button("Start dumping textures")) requestDialog(DialogPurpose::StartDumping);
    } else if (ImGui::Button("Stop dumping textures")) {
        state.textureDumpDirectory.clear();
    }
    ImGui::EndDisabled();
    // Unused entries can be removed only from a single directory, whereas unloading works with
    // however many are loaded.
    if (!directories.empty() && editing.singleDirectory) {
        ImGui::SameLine();
        if (ImGui::Button("Remove unused entries")) cache.removeUnusedEntriesFromDatabase();
    }
    if (!directories.empty()) {
        ImGui::SameLine();
        if (ImGui::Button("Unload textures")) cache.clearReplacements();
    }
    ImGui::BeginDisabled(dialogBusy);
    if (ImGui::Button("Load packs")) requestDialog(DialogPurpose::LoadPacks);
    ImGui::SameLine();
    if (ImGui::Button("Load directories")) requestDialog(DialogPurpose::LoadDirectories);
    ImGui::EndDisabled();
}

// Gathers the figures of the Render tab from the queues, caches and device, so that drawRenderTab
// itself needs no renderer state.
void drawRenderTabOf(State& state) {
    Application& application = *state.shared.application;
    const WorkloadQueue& workloads = *state.shared.workloadQueue;
    // The entries point at the live timers, which are read while the tab is drawn. The Update
    // Screen (API) entry is the one that starts hidden in the plot.
    const std::array<TimerLine, 10> timers = {
        TimerLine{"Present", "Average Present (OS): %fms (%.1f FPS)\n", &state.shared.presentQueue->presentTimer},
        TimerLine{"Renderer (CPU)", "Average Renderer (CPU): %fms (%.1f FPS)\n", &workloads.processingTimes()},
        TimerLine{"Renderer (GPU)", "Average Renderer (GPU): %fms (%.1f FPS)\n", &workloads.gpuTimes()},
        TimerLine{"Matching", "Average Matching (CPU): %fms (%.1f FPS)\n", &workloads.matchingTimes()},
        TimerLine{"Workload", "Average Workload: %fms (%.1f FPS)\n", &workloads.groupTimes()},
        TimerLine{"Display List (API)", "Average Display List (API): %fms (%.1f FPS)\n", &application.displayListTimer},
        TimerLine{"Display List (CPU)", "Average Display List (CPU): %fms (%.1f FPS)\n", &state.displayListTimer},
        TimerLine{"Update Screen (API)", "Average Update Screen (API): %fms (%.1f FPS)\n",
                  &application.screenUpdateTimer, true},
        TimerLine{"Update Screen (VI Changed)", "Average Update Screen (VI Changed): %fms (%.1f FPS)\n",
                  &state.viChangeTimer},
        TimerLine{"Update Screen (CPU)", "Average Update Screen (CPU): %fms (%.1f FPS)\n", &state.screenUpdateTimer}};
    RenderTabData data;
    data.timers = timers;
    data.specializedShaders = state.shared.shaderCache->compiledShaderCount();
    // The tab gets the addresses of the queue's own flags, so a checkbox acts on the queue
    // directly and does not pass through publishChanges.
    data.ubershadersOnly = &state.shared.workloadQueue->ubershadersOnly;
    data.ubershadersVisible = &state.shared.workloadQueue->ubershadersVisible;
    data.graphicsAPI = static_cast<int32_t>(state.shared.graphicsAPI);
    // Without a window the rate is shown as 0.
    data.windowRefreshRate = state.shared.appWindow != nullptr ? state.shared.appWindow->getRefreshRate() : 0;
    data.device = state.shared.device;
    data.swapChain = state.shared.swapChain;
    TextureCache& cache = *state.shared.textureCache;
    cache.getReplacementPoolStats(data.poolUsedBytes, data.poolCachedBytes, data.poolLimitBytes);
    data.averageStreamMicroseconds = cache.getAverageStreamLoadTime();
    drawRenderTab(data);
}

// The debugger's dialog between frames, process-wide like the Textures tab's.
DebuggerFiles& debuggerFiles() {
    // Static for the same reason as the Textures tab's dialog: an object that spans frames must
    // not end with one.
    static DebuggerFiles files;
    return files;
}

// A right click on the game image, outside every inspector window, picks the draw calls under it.
void pickOnRightClick(State& state, Workload& workload) {
    // The false turns off key repeat, so holding the button down picks once.
    if (!ImGui::IsMouseClicked(ImGuiMouseButton_Right, false) || ImGui::GetIO().WantCaptureMouse) return;
    if (state.shared.swapChain == nullptr) return;
    SharedResources& shared = *state.shared.sharedResources;
    float scale[2] = {1.0f, 1.0f};
    bool removeBlackBorders = false;
    {
        std::lock_guard lock(shared.configurationMutex);
        // The values are copied under the lock, which is released before the viewport is worked
        // out and the calls are searched.
        scale[0] = shared.resolutionScale.x;
        scale[1] = shared.resolutionScale.y;
        removeBlackBorders = shared.enhancementConfig.removeBlackBorders;
    }
    brell::RenderViewport viewport;
    brell::RenderRect rectangle;
    // Fills both the viewport and the rectangle; only the viewport is needed to place the mouse.
    computeScreenViewport(*state.shared.swapChain, state.lastVI, scale,
                          static_cast<uint32_t>(state.shared.userConfig->downsampleMultiplier), removeBlackBorders,
                          viewport, rectangle);
    const VI::Size size = state.lastVI.outputSize();
    const ImVec2 mouse = ImGui::GetMousePos();
    // Only the ratio of the two scales matters to nativePoint, so equal scales leave x unwidened.
    const std::optional<Point> point = nativePoint(mouse.x, mouse.y, viewport.x, viewport.y, viewport.width,
                                                   viewport.height, scale[0], scale[1], size.width, size.height);
    // No point means that the click fell beside the picture, and nothing is picked.
    if (point.has_value()) state.debugger.pickDrawCalls(workload, point->x, point->y);
}

}  // namespace

// Runs one inspector frame. It copies the settings, draws the window under the inspector lock,
// starts any requested dialog after releasing it, and finally compares the settings with the
// copies to apply, publish and save what changed.
void State::inspect() {
    Application& application = *shared.application;
    UserConfiguration& user = *shared.userConfig;
    // These must be copies: the tabs edit the originals in place, so references would leave
    // nothing to compare.
    const UserConfiguration userBefore = user;
    const EmulatorConfiguration emulatorBefore = *shared.emulatorConfig;
    const EnhancementConfiguration enhancementBefore = *shared.enhancementConfig;
    const uint32_t sampleCountBefore = user.msaaSampleCount();
    bool tabsShown = false;
    {
        // Held from newFrame to endFrame, so that the inspector can neither go away nor be used
        // elsewhere under this lock in the middle of a frame.
        std::lock_guard inspectorLock(shared.presentQueue->inspectorMutex);
        Inspector* inspector = shared.presentQueue->inspector.get();
        // Without an inspector the frame ends here; closed dialogs keep their results and
        // requested ones wait.
        if (inspector == nullptr) return;
        // Comes before the tabs are drawn, so the Textures tab reads the cache and the dump
        // directory after the choice has been applied.
        applyDialogResult(*this);
        inspector->newFrame();
        // The exchange reads and clears the flag in one step, so one opening of the inspector
        // switches the free camera off once.
        if (application.inspectorOpened.exchange(false)) debugger.camera.enabled = 0;
        // The workload the last full sync closed.
        Workload& workload = shared.workloadQueue->workload(lastFullSyncWriteCursor);
        if (debugger.camera.enabled != 0) {
            const ImGuiIO& io = ImGui::GetIO();
            const int32_t mouse[2] = {static_cast<int32_t>(io.MousePos.x), static_cast<int32_t>(io.MousePos.y)};
            const int32_t size[2] = {static_cast<int32_t>(io.DisplaySize.x), static_cast<int32_t>(io.DisplaySize.y)};
            Debugger::updateCamera(debugger.cameraMouse, debugger.camera, mouse, size);
        }
        // Picking comes directly before the popup is drawn, so a new popup shows in the same
        // frame. Both must run at the same level of ImGui's identity stack, here outside the
        // window, or the popup's name would not match.
        pickOnRightClick(*this, workload);
        const bool showDebugger = debugger.drawCallPopup(workload);

        // Collapsed, the window shows no tab and nothing counts as changed.
        if (ImGui::Begin("Game editor") && ImGui::BeginTabBar("##tabs")) {
            tabsShown = true;
            if (ImGui::BeginTabItem("Configuration")) {
                // Filled anew in each frame that shows the tab. The sample counts are asked for
                // the formats of the render targets, and the colour format depends on whether HDR
                // is in use.
                ConfigurationDevice device;
                device.apiInUse = static_cast<UserConfiguration::GraphicsAPI>(shared.graphicsAPI);
                device.sampleLocations = shared.device->getCapabilities().sampleLocations;
                device.colorSampleCounts =
                    shared.device->getSampleCounts(RenderTarget::colorBufferFormat(shared.shaderLibrary->usesHDR));
                device.depthSampleCounts = shared.device->getSampleCounts(RenderTarget::depthBufferFormat());
                drawConfigurationTab(user, *shared.emulatorConfig, *shared.enhancementConfig, device);
                ImGui::EndTabItem();
            }
            if (ImGui::BeginTabItem("Textures")) {
                drawTexturesTab(*this);
                ImGui::EndTabItem();
            }
            // The tab is forced to the front as long as a picked call is pending, so clicking a
            // popup entry leads to the debugger from any tab.
            if (ImGui::BeginTabItem("Debugger", nullptr, showDebugger ? ImGuiTabItemFlags_SetSelected : 0)) {
                // The tools hold plain pointers, so the textures must stay alive until
                // debugger.draw has returned.
                const std::unique_ptr<DebuggerTextures> textures = makeDebuggerTextures(*shared.textureCache);
                Debugger::Tools tools{textures.get(), &debuggerFiles(), inspector};
                DrawCallKey key;
                bool createMod = false;
                debugger.draw(workload, lastVI, framebufferManager, tools, key, createMod);
                // draw reports through key and createMod that a modification of a call was asked
                // for, and the library inspector then opens on that call.
                if (createMod) drawCallLibraryInspector.openOnDrawCall(key);
                ImGui::EndTabItem();
            }
            if (ImGui::BeginTabItem("Render")) {
                drawRenderTabOf(*this);
                ImGui::EndTabItem();
            }
            ImGui::EndTabBar();
        }
        // ImGui requires End after every Begin, even for a collapsed window, while EndTabItem and
        // EndTabBar belong only to calls that returned true.
        ImGui::End();
        inspector->endFrame();
    }
    // Outside every lock, so that the present thread goes on while the user chooses.
    textureDialog().startRequested();
    debuggerFiles().startRequested();

    if (!tabsShown) return;
    // Compares the resulting sample counts rather than the settings, and runs after the inspector
    // lock has been released.
    if (user.msaaSampleCount() != sampleCountBefore) application.updateMultisampling();
    if (user.hardwareResolve != userBefore.hardwareResolve) {
        // Targets read the flag at each resolve, so the choice applies from the next one.
        shared.shaderLibrary->usesHardwareResolve = user.hardwareResolve != UserConfiguration::HardwareResolve::Disabled;
    }
    const Changes changes = changesBetween(userBefore, user, emulatorBefore, *shared.emulatorConfig,
                                           enhancementBefore, *shared.enhancementConfig);
    if (publishChanges(changes, user, *shared.emulatorConfig, *shared.enhancementConfig,
                       *shared.sharedResources)) {
        // Only user settings are persistent, so edits to the emulator or enhancement settings
        // alone do not ask for a save.
        saveUserConfiguration = true;
    }
}

}  // namespace Zorv
