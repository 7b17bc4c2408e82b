/*
 * Checks the answers given to the runtime's platform callbacks: which controllers are connected,
 * which microcode a task runs, what a game thread is called, and where the first window goes. Most
 * cases are tables of inputs and expected results. The window tests work on plain numbers and need
 * no display.
 */
#include <gtest/gtest.h>

#include "halvane/threads.h"
#include "main/platform_callbacks.h"
#include "rsp/n_aspMain.h"
#include "testsupport/rdram.h"
#include "vantorinput/player_assignment.h"

namespace vantor::callbacks {
namespace {

TEST(DeviceInfo, single_player_mode_shows_one_controller_with_a_pak_on_port_0) {
    vantorinput::set_single_player_mode(true);
    struct Case {
        int port;
        std::uint32_t kind;
        std::uint32_t pak;
    };
    for (const Case& c : {Case{0, 1, 1}, Case{1, 0, 0}, Case{2, 0, 0}, Case{3, 0, 0}}) {
        const halvane::ConnectedDeviceInfo info = get_connected_device_info(c.port);
        EXPECT_EQ(info.device_kind, c.kind) << c.port;
        EXPECT_EQ(info.pak_flag, c.pak) << c.port;
    }
}

TEST(RspMicrocode, audio_tasks_run_the_audio_microcode_and_other_tasks_have_none) {
    OSTask task{};
    task.type = 2;
    EXPECT_EQ(get_rsp_microcode(&task), &::rsp::n_aspMain);
    // The values on both sides of 2 are included, so a range check in place of an exact match
    // would fail.
    for (std::uint32_t type : {0u, 1u, 3u, 7u}) {
        task.type = type;
        testing::internal::CaptureStderr();
        EXPECT_EQ(get_rsp_microcode(&task), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unknown task: " + std::to_string(type) + "\n");
    }
}

TEST(GameThreadName, is_the_game_label_and_the_signed_thread_id) {
    testsupport::Rdram rdram;
    constexpr std::uint32_t thread = 0x80100000u;
    for (std::int32_t id : {3, 40, -1}) {
        // The id is stored as a raw 32-bit word at offset 0x14. For -1 that is 0xFFFFFFFF, which
        // has to come out as "-1" and not 4294967295.
        rdram.write_u32(thread + 0x14, static_cast<std::uint32_t>(id));
        EXPECT_EQ(get_game_thread_name(halvane::GameThread{rdram.base(), thread}), "[Game] " + std::to_string(id));
    }
}

TEST(FirstWindowSize, is_1600_by_900_where_the_display_holds_it_else_the_largest_16_by_9_it_holds) {
    const struct {
        int usable_width, usable_height;
        WindowSize size;
    } cases[] = {
        {1920, 1080, {1600, 900}}, {1600, 900, {1600, 900}}, {3840, 2160, {1600, 900}},
        {1280, 800, {1280, 720}},  {1366, 728, {1294, 727}}, {1440, 860, {1440, 810}},
        {1600, 860, {1528, 859}},
    };
    // Both sides round down, the height from the rounded width: 1366 x 728 allows 728 * 16 / 9 =
    // 1294 wide, and 1294 * 9 / 16 gives 727, not 728.
    for (const auto& c : cases) {
        EXPECT_EQ(first_window_size(c.usable_width, c.usable_height), c.size)
            << c.usable_width << " x " << c.usable_height;
    }
}

// A panel of 30 at the bottom, a frame of 20 above, 5 below and 1 at each side.
TEST(FirstWindowArea, puts_the_whole_frame_in_the_usable_area_centred_there) {
    const FrameBorders frame{20, 1, 5, 1};
    const struct {
        DesktopRect usable;
        FrameBorders borders;
        DesktopRect area;
    } cases[] = {
        {{0, 0, 1366, 738}, frame, {49, 20, 1267, 712}},
        {{0, 0, 1280, 770}, frame, {1, 33, 1278, 718}},
        {{0, 0, 1920, 1050}, frame, {160, 82, 1600, 900}},
        {{0, 0, 1920, 1050}, {}, {160, 75, 1600, 900}},
        // A panel on the left and a second display to the right of the first.
        {{60, 0, 1306, 768}, frame, {61, 25, 1304, 733}},
        {{1920, 0, 1366, 738}, frame, {1969, 20, 1267, 712}},
    };
    // In the first case the borders leave 1364 x 713, which holds 1267 x 712. With its frame that
    // is 1269 x 737, so the margins halve to 48 and 0, and adding the left and top borders puts
    // the area at 49, 20.
    for (const auto& c : cases) {
        const DesktopRect area = first_window_area(c.usable, c.borders);
        EXPECT_EQ(area, c.area) << c.usable.x << "," << c.usable.y << " " << c.usable.width << " x " << c.usable.height
                                << ": " << area.x << "," << area.y << " " << area.width << " x " << area.height;
        // The area excludes the frame, so the borders are added back on each side. This checks the
        // fit apart from the table's numbers, also where the usable area does not start at 0, 0.
        EXPECT_GE(area.x - c.borders.left, c.usable.x);
        EXPECT_GE(area.y - c.borders.top, c.usable.y);
        EXPECT_LE(area.x + area.width + c.borders.right, c.usable.x + c.usable.width);
        EXPECT_LE(area.y + area.height + c.borders.bottom, c.usable.y + c.usable.height);
    }
}

}  // namespace
}  // namespace vantor::callbacks
