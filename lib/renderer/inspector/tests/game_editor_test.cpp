// The game editor's rules: where the game image lies, what counts as which change and how it is
// handed on, the messages of its controls, picking, the Render tab's visibility rule, and the
// application's input while a dialog is open.

#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <string>
#include <vector>

#include "headless_imgui.h"
#include "testsupport/recording_device.h"
#include "zorv/application.h"
#include "zorv/file_dialog.h"
#include "zorv/game_editor.h"
#include "zorv/present_queue.h"
#include "zorv/profiling_timer.h"
#include "zorv/screen_viewport.h"
#include "zorv/shared_resources.h"
#include "zorv/state.h"

namespace Zorv {
namespace {

using namespace GameEditor;
using API = UserConfiguration::GraphicsAPI;

// The expected picture is 4:3. At 1600x900 the height limits it: 900 * 4 / 3 = 1200 wide, and the
// 400 left over give 200 on each side. At 800x1000 the width limits it: 800 * 3 / 4 = 600 high,
// with 200 above and below. The viewport holds a size but the rectangle holds edges, hence 200 +
// 1200 = 1400 on the right.
TEST(ScreenViewport, centres_the_image_at_the_largest_size_that_fits) {
    struct Case {
        uint32_t width, height;
        brell::RenderViewport viewport;
        brell::RenderRect rectangle;
    };
    const float scale[2] = {1.0f, 1.0f};
    for (const Case& c : {Case{1600, 900, {200, 0, 1200, 900}, {200, 0, 1400, 900}},
                          Case{800, 1000, {0, 200, 800, 600}, {0, 200, 800, 800}}}) {
        brell::RenderViewport viewport;
        brell::RenderRect rectangle;
        computeScreenViewport(c.width, c.height, VI{}, scale, 1, false, viewport, rectangle);
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        EXPECT_FLOAT_EQ(viewport.x, c.viewport.x);
        EXPECT_FLOAT_EQ(viewport.y, c.viewport.y);
        EXPECT_FLOAT_EQ(viewport.width, c.viewport.width);
        EXPECT_FLOAT_EQ(viewport.height, c.viewport.height);
        EXPECT_EQ(viewport.minDepth, 0.0f);
        EXPECT_EQ(viewport.maxDepth, 1.0f);
        EXPECT_EQ(rectangle.left, c.rectangle.left);
        EXPECT_EQ(rectangle.top, c.rectangle.top);
        EXPECT_EQ(rectangle.right, c.rectangle.right);
        EXPECT_EQ(rectangle.bottom, c.rectangle.bottom);
    }
}

TEST(GameEditorChanges, only_the_resolution_group_discards_framebuffers) {
    struct Case {
        const char* edit;
        // A plain function pointer, so the lambdas in the table cannot capture anything; each gets
        // all three configurations and edits one.
        void (*apply)(UserConfiguration&, EmulatorConfiguration&, EnhancementConfiguration&);
        Changes expected;
    };
    // The expected flags are positional: user, resolution, enhancement, emulator. Both aspect
    // ratios are user settings, yet only the first belongs to the resolution group, and Force
    // Branch sets no flag at all.
    const Case cases[] = {
        {"Aspect Ratio Mode", [](auto& u, auto&, auto&) { u.aspectRatio = UserConfiguration::AspectRatio::Expand; },
         {false, true, false, false}},
        {"Extended GBI Aspect Ratio Mode",
         [](auto& u, auto&, auto&) { u.extAspectRatio = UserConfiguration::AspectRatio::Expand; },
         {true, false, false, false}},
        {"Resolution Multiplier", [](auto& u, auto&, auto&) { u.resolutionMultiplier = 3.0; },
         {false, true, false, false}},
        {"Filtering", [](auto& u, auto&, auto&) { u.filtering = UserConfiguration::Filtering::Linear; },
         {true, false, false, false}},
        {"Render to RAM", [](auto&, auto& e, auto&) { e.renderToRAM = !e.renderToRAM; }, {false, false, false, true}},
        {"Scale LOD", [](auto&, auto&, auto& h) { h.scaleLOD = !h.scaleLOD; }, {false, false, true, false}},
        {"Force Branch (read by the game side)", [](auto&, auto&, auto& h) { h.forceBranch = !h.forceBranch; },
         {false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit);
        UserConfiguration user;
        EmulatorConfiguration emulator;
        EnhancementConfiguration enhancement;
        c.apply(user, emulator, enhancement);
        // The {} arguments are the defaults, and the edited copies also started from defaults, so
        // the one edit is the whole difference. An edit that sets a field to its default would
        // count as no change, which is why the booleans are flipped rather than set.
        const Changes changes = changesBetween({}, user, {}, emulator, {}, enhancement);
        EXPECT_EQ(changes.user, c.expected.user);
        EXPECT_EQ(changes.resolution, c.expected.resolution);
        EXPECT_EQ(changes.enhancement, c.expected.enhancement);
        EXPECT_EQ(changes.emulator, c.expected.emulator);

        SharedResources shared;
        // Both flags start opposite to what a save leaves behind, so a publish that wrongly
        // touches them and one that forgets to are both noticed.
        shared.userConfigChanged = false;
        shared.userConfigApplied = true;
        const bool save = publishChanges(changes, user, emulator, enhancement, shared);
        EXPECT_EQ(save, c.expected.user || c.expected.resolution);
        EXPECT_EQ(shared.userConfigChanged, save);
        EXPECT_EQ(shared.userConfigApplied, !save);
        // The test gives discardFramebuffers no starting value of its own, so it is compared only
        // when a save has written it.
        if (save) {
            EXPECT_EQ(shared.discardFramebuffers, c.expected.resolution);
        }
        // A group without its flag must stay at the defaults in the shared copy, even when the
        // user settings were published in the same call.
        EXPECT_EQ(shared.emulatorConfig, c.expected.emulator ? emulator : EmulatorConfiguration{});
        EXPECT_EQ(shared.enhancementConfig, c.expected.enhancement ? enhancement : EnhancementConfiguration{});
    }
}

TEST(GameEditorChanges, metal_is_refused_with_a_message_and_handed_on_as_automatic) {
    // A null message means the choice is accepted. Automatic is compared with the API it resolves
    // to, so it does not count as a mismatch.
    EXPECT_STREQ(graphicsAPIMessage(API::Metal, API::Vulkan), unavailableMessage);
    EXPECT_EQ(graphicsAPIMessage(API::Vulkan, API::Vulkan), nullptr);
    EXPECT_EQ(graphicsAPIMessage(API::Automatic, UserConfiguration::resolveGraphicsAPI(API::Automatic)), nullptr);

    UserConfiguration user;
    user.graphicsAPI = API::Metal;
    SharedResources shared;
    EXPECT_TRUE(publishChanges({true, false, false, false}, user, {}, {}, shared));
    // publishChanges() corrects the caller's configuration as well as the shared copy, so the
    // caller keeps Automatic rather than the refused choice.
    EXPECT_EQ(user.graphicsAPI, API::Automatic);
    EXPECT_EQ(shared.userConfig.graphicsAPI, API::Automatic);
}

TEST(GameEditorChanges, the_colour_format_asks_for_a_restart_while_it_differs_from_the_first_frame) {
    using Format = UserConfiguration::InternalColorFormat;
    // Kept across all four calls, since the comparison is with the first frame and not the
    // previous one: the step from Automatic back to High is a change, yet it clears the message.
    int32_t firstSeen = 3;
    struct Frame {
        Format format;
        bool restart;
    };
    for (const Frame& f : {Frame{Format::High, false}, Frame{Format::Standard, true}, Frame{Format::Automatic, true},
                           Frame{Format::High, false}}) {
        EXPECT_EQ(colorFormatMessage(firstSeen, f.format) != nullptr, f.restart) << static_cast<int>(f.format);
    }
}

TEST(GameEditorChanges, antialiasing_offers_only_the_sample_counts_both_target_formats_have) {
    using AA = UserConfiguration::Antialiasing;
    namespace Count = brell::RenderSampleCount;
    // The counts are bit masks, and a choice needs its bit in both. In the last case 1|4 and 1|2|4
    // share 1 and 4, so MSAA2X is left out although a higher count is offered.
    struct Case {
        brell::RenderSampleCounts color, depth;
        std::vector<AA> choices;
    };
    for (const Case& c :
         {Case{Count::COUNT_1 | Count::COUNT_2 | Count::COUNT_4 | Count::COUNT_8,
               Count::COUNT_1 | Count::COUNT_2 | Count::COUNT_4 | Count::COUNT_8,
               {AA::None, AA::MSAA2X, AA::MSAA4X, AA::MSAA8X}},
          Case{Count::COUNT_1 | Count::COUNT_2 | Count::COUNT_4 | Count::COUNT_8,
               Count::COUNT_1 | Count::COUNT_2 | Count::COUNT_4,
               {AA::None, AA::MSAA2X, AA::MSAA4X}},
          Case{Count::COUNT_1 | Count::COUNT_4, Count::COUNT_1 | Count::COUNT_2 | Count::COUNT_4, {AA::None, AA::MSAA4X}}}) {
        ConfigurationDevice device;
        device.colorSampleCounts = c.color;
        device.depthSampleCounts = c.depth;
        EXPECT_EQ(antialiasingChoices(device), c.choices) << std::hex << c.color << " " << c.depth;
    }
}

TEST(GameEditorPicking, the_centre_of_the_image_is_the_centre_of_the_picture_and_outside_picks_nothing) {
    // The window point is taken relative to the image and scaled to the native size: (800 - 200) /
    // 1200 * 320 = 160 across and 450 / 900 * 240 = 120 down.
    const std::optional<Point> centre = nativePoint(800, 450, 200, 0, 1200, 900, 1.0f, 1.0f, 320, 240);
    ASSERT_TRUE(centre.has_value());
    EXPECT_FLOAT_EQ(centre->x, 160.0f);
    EXPECT_FLOAT_EQ(centre->y, 120.0f);
    // The top left corner of the image still counts as inside and gives 0, 0, while x = 100 below
    // lies left of the image's edge at 200.
    const std::optional<Point> corner = nativePoint(200, 0, 200, 0, 1200, 900, 1.0f, 1.0f, 320, 240);
    ASSERT_TRUE(corner.has_value());
    EXPECT_FLOAT_EQ(corner->x, 0.0f);
    EXPECT_FLOAT_EQ(corner->y, 0.0f);
    EXPECT_FALSE(nativePoint(100, 450, 200, 0, 1200, 900, 1.0f, 1.0f, 320, 240).has_value()) << "black border";
}

using ConfigurationTab = HeadlessInspector;

TEST_F(ConfigurationTab, frames_without_input_change_nothing) {
    UserConfiguration user;
    user.resolution = UserConfiguration::Resolution::Manual;
    user.aspectRatio = UserConfiguration::AspectRatio::Manual;
    user.refreshRate = UserConfiguration::RefreshRate::Manual;
    EmulatorConfiguration emulator;
    EnhancementConfiguration enhancement;
    // Copied after the three Manual settings, so these do not count as changes themselves.
    const UserConfiguration userBefore = user;
    // ImGui keeps widget state between frames, so the second pass also covers a tab that has been
    // drawn before.
    for (int i = 0; i < 2; i++) {
        frame([&] { drawConfigurationTab(user, emulator, enhancement, {}); }, 2000.0f);
    }
    EXPECT_FALSE(changesBetween(userBefore, user, {}, emulator, {}, enhancement).any());
}

// Frames of the Render tab in a window of the given height, scrolled to its end.
class RenderTab : public HeadlessInspector {
protected:
    // The texts of the last frame. Logging submits clipped items too, so this shows what the tab
    // draws with its plot in view.
    std::string shownText() {
        std::string shown;
        frame(
            [&] {
                ImGui::LogToBuffer();
                drawRenderTab(data());
                // The text is copied before LogFinish(), which empties the buffer.
                shown = ImGui::GetCurrentContext()->LogBuffer.c_str();
                ImGui::LogFinish();
            },
            2000.0f);
        return shown;
    }

    // The height of the tab's contents once the window has scrolled to its end.
    float contentHeight(float windowHeight) {
        float height = 0.0f;
        // A scroll takes effect in the next frame, and its limit comes from the content size of
        // the frame before. The first pass measures the contents, the second asks for the end, and
        // the third is drawn there, so its height is the one returned.
        for (int i = 0; i < 3; i++) {
            frame(
                [&] {
                    drawRenderTab(data());
                    // The cursor position is counted from the top of the contents with the scroll
                    // included, so heights from different scroll positions can be compared.
                    height = ImGui::GetCursorPosY();
                    ImGui::SetScrollY(ImGui::GetScrollMaxY());
                },
                windowHeight);
        }
        return height;
    }

    // Built anew for each frame; the device pointer refers to the fixture's own member, which
    // outlives the frame.
    RenderTabData data() {
        RenderTabData tab;
        tab.timers = timers;
        tab.device = &device;
        return tab;
    }

    ProfilingTimer present{4};
    ProfilingTimer screen{4};
    // Three kinds of line: a plain timer, one with no timer behind it, and one whose last flag
    // hides it in the plot while its average is still written.
    std::array<TimerLine, 3> timers = {
        TimerLine{"Present", "Average Present (OS): %fms (%.1f FPS)\n", &present},
        TimerLine{"Workload", "Average Workload: %fms (%.1f FPS)\n", nullptr},
        TimerLine{"Update Screen (API)", "Average Update Screen (API): %fms (%.1f FPS)\n", &screen, true}};
    testsupport::RecordingDevice device;
};

TEST_F(RenderTab, shows_the_averages_only_while_the_plot_is_in_view_and_the_device_always) {
    const std::string shown = shownText();
    EXPECT_NE(shown.find("Average Present (OS)"), std::string::npos);
    EXPECT_NE(shown.find("Average Update Screen (API)"), std::string::npos) << "hidden in the plot only";
    EXPECT_EQ(shown.find("Average Workload"), std::string::npos) << "a timer the renderer does not keep";
    EXPECT_NE(shown.find("Specialized Shaders: 0"), std::string::npos);
    EXPECT_NE(shown.find("Vendor ID"), std::string::npos);
    EXPECT_NE(shown.find("Prefer HDR: 0"), std::string::npos);

    // At 2000 the plot is in view; at 150, scrolled to the end, it is not. Present and Update
    // Screen then lose one line of text each, and Workload has none to lose in either case.
    const float inView = contentHeight(2000.0f);
    const float scrolledAway = contentHeight(150.0f);
    EXPECT_FLOAT_EQ(inView - scrolledAway, 2.0f * ImGui::GetTextLineHeightWithSpacing())
        << "the two averages are left out, the rest stays";
}

TEST_F(HeadlessInspector, no_input_reaches_the_inspector_while_a_file_dialog_is_open) {
    // The state gets pointers to the memory and the interrupt word, so both are declared before
    // the application and destroyed after it.
    std::vector<uint8_t> rdram(RDRAM::consoleSize);
    uint32_t interrupts = 0;
    Application application({}, {"zorv", {}, false, false});
    application.userConfig.developerMode = true;
    application.state = std::make_unique<State>(rdram.data(), &interrupts, nullptr);
    application.presentQueue = std::make_unique<PresentQueue>();
    // The fixture's own pointer is empty from here on, so the frames below go through the
    // reference to the inspector in the queue.
    application.presentQueue->inspector = std::move(inspector);

    Inspector& shown = *application.presentQueue->inspector;
    const auto overlayFrame = [&] {
        shown.newFrame();
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(ImVec2(200.0f, 200.0f));
        ImGui::Begin("Window");
        ImGui::End();
        shown.endFrame();
    };
    overlayFrame();
    // The result is not checked yet. ImGui works out what lies under the mouse at the start of a
    // frame, so it takes this event and another frame before it claims input over the window,
    // which covers 0 to 200 both ways.
    application.handleSdlEvent(mouseMotion(50, 50));
    overlayFrame();
    EXPECT_TRUE(application.handleSdlEvent(mouseMotion(60, 60)));
    FileDialog::dialogOpen = true;
    // The same event as before, so only the flag can account for the different answer.
    EXPECT_FALSE(application.handleSdlEvent(mouseMotion(60, 60)));
    // The flag is shared by the whole process and would otherwise stay up for the tests that
    // follow.
    FileDialog::dialogOpen = false;
    // Destroys the queue and its inspector while the application and its state still exist.
    application.presentQueue.reset();
}

}  // namespace
}  // namespace Zorv
