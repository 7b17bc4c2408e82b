// The three ways into the menus and the main menu page.

#include <gtest/gtest.h>

#include "front_end_fixture.h"
#include "game/boot.h"
#include "game/flow.h"
#include "game/graphics.h"

namespace {

using namespace front_end_test;
using game::MenuState;
using testsupport::RoutineCall;

class EntryObjects : public FrontEndTest {
protected:
    // Menu values as a player leaves them.
    void leave_menus_as_used() {
        // These values differ from the ones a fresh start sets, so a test can tell a reset from a
        // value that was kept: main cursor 3 becomes 0 on a fresh start and stays 3 on a return.
        menus().set_value(MenuState::main_cursor, 3);
        menus().set_value(MenuState::two_player_cursor, 0);
        menus().set_value(MenuState::list_cursor, 1);
        menus().set_value(MenuState::car_cursor, 7);
        menus().set_value(MenuState::list_count, 6);
        game::race_settings(rdram.base()).set_simultaneous_setting(1, 0x7777);
        game::race_settings(rdram.base()).set_simultaneous_setting(2, 4);
        game::sound_mode_setting_u16_800DB3D8.set(rdram.base(), 0x83);
    }
};

TEST_F(EntryObjects, a_fresh_start_resets_the_menus_plays_the_menu_music_and_slides_the_main_menu_in) {
    leave_menus_as_used();
    const std::uint32_t entry = enter(game::address::start_front_end_menus);
    rig.run_frame();

    EXPECT_EQ(menus().value(MenuState::list_count), 3);
    EXPECT_EQ(menus().value(MenuState::list_cursor), 3);
    EXPECT_EQ(menus().value(MenuState::main_cursor), 0);
    EXPECT_EQ(menus().value(MenuState::car_cursor), 0);
    EXPECT_EQ(menus().value(MenuState::two_player_cursor), 1);
    EXPECT_EQ(rdram.read_s16(0x8015FD8C), 9);
    EXPECT_EQ(rdram.read_u16(0x8015FD8A), 0x7777) << "kept";
    EXPECT_EQ(rdram.read_s16(0x8015FD80), 1);
    EXPECT_EQ(rdram.read_s16(0x8015FD90), 1);
    EXPECT_EQ(game::sound_mode_setting_u16_800DB3D8.get(rdram.base()), 0);
    EXPECT_EQ(game::transition_picture_cursor_u32_801CB108.get(rdram.base()), game::transition_pictures_801C03A0);
    // The whole call list of the frame is compared: the music is loaded before it is started, and
    // no other call is recorded.
    EXPECT_EQ(rig.fakes.frame().calls, (std::vector<RoutineCall>{{"load_music", {2}}, {"start_music", {1}}}));
    EXPECT_EQ(scroller(entry).page_alpha(), 255);
    EXPECT_EQ(scroller(entry).callback(), game::address::enter_main_menu_page);
    const auto shared = rig.objects();
    // Stops the test here if there are fewer than four objects, since indexes 1 to 3 are read
    // next. The first two of those are children of the entry object, and 0x4003 has no parent.
    ASSERT_GE(shared.size(), 4u);
    EXPECT_EQ(shared[1].id, 0x4001u);
    EXPECT_EQ(shared[1].parent, entry);
    EXPECT_EQ(shared[2].id, 0x4002u);
    EXPECT_EQ(shared[2].parent, entry);
    EXPECT_EQ(shared[3].id, 0x4003u);
    EXPECT_EQ(shared[3].parent, 0u);

    rig.run_frame();  // the main menu page is built and starts to slide
    // The strip moves 16 a frame from 0: 17 frames give 17 * 16 = 272, and the eighteenth reaches
    // the target, 288. The controller that reads the pad takes over in that frame.
    rig.run_frames(17);
    EXPECT_EQ(scroller(entry).x(), 272.0);
    rig.run_frame();
    EXPECT_EQ(scroller(entry).x(), 288.0);
    EXPECT_EQ(scroller(entry).arrived(), 1);
    EXPECT_EQ(scroller(entry).callback(), game::address::run_main_menu_page);
}

TEST_F(EntryObjects, either_unlock_marker_gives_the_list_page_its_extra_rows) {
    // The loop value is the address of the marker under test. Both are cleared first and one is
    // set, so each alone is shown to unlock.
    for (const std::uint32_t marker : {0x800E8870u, game::menu_state_80162CA0 + MenuState::unlock_marker}) {
        SCOPED_TRACE(marker);
        rdram.write_u16(0x800E8870, 0);
        menus().set_value(MenuState::unlock_marker, 0);
        rdram.write_u16(marker, 0x1234);
        // Runs the start step directly; no frame is needed, as the list values are set in the step
        // itself.
        run_as(enter(game::address::start_front_end_menus), start_front_end_menus);
        EXPECT_EQ(menus().value(MenuState::list_count), 6);
        EXPECT_EQ(menus().value(MenuState::list_cursor), 6);
    }
}

TEST_F(EntryObjects, the_main_menu_items_follow_the_strip_and_light_the_cursors_item) {
    enter(game::address::start_front_end_menus);
    rig.run_frames(3);  // start, page built, first slide frame: the items' first drawn frame
    // Anchored at their x plus the target 288, drawn at the anchor minus the strip's x (16).
    EXPECT_EQ(last_drawn_x(0x4112), item_x(2) + 288.0 - 16.0);
    // Three frames before plus 17 here make the 20 frames of the whole way in. The strip then
    // rests at 288, so an item is drawn at its plain x.
    rig.run_frames(17);
    for (std::uint32_t item = 0; item < 5; ++item) {
        const auto label = rig.fakes.draws_of(0x4110 + item).back();
        const auto panel = rig.fakes.draws_of(0x4120 + item).back();
        EXPECT_EQ(label.x, item_x(item));
        EXPECT_EQ(label.animation, 294 + item);
        // The cursor is on item 0 after a fresh start: its label has brightness 255 and its panel
        // alpha 128, while the other four items have 32 for both.
        EXPECT_EQ(label.brightness, item == 0 ? 255 : 32);
        EXPECT_EQ(panel.alpha, item == 0 ? 128 : 32);
        EXPECT_EQ(panel.animation, 119);
    }
    // The shared sprites: the item sprite in the cursor's palette, the fading one at the page alpha.
    EXPECT_EQ(rig.fakes.draws_of(0x4002).back().palette_offset, 0);
    EXPECT_EQ(rig.fakes.draws_of(0x4001).back().alpha, 255);
    EXPECT_EQ(rig.fakes.persistent.size(), 1u) << "the background";
}

class MainMenu : public EntryObjects {
protected:
    // A fresh start up to the main menu at rest, taking input.
    std::uint32_t at_main_menu() {
        const std::uint32_t entry = enter(game::address::start_front_end_menus);
        // Twenty frames are one for the start, one to build the page and 18 steps of 16 up to 288.
        // The limit of 40 is there to end a wait that does not succeed.
        const int frames =
            rig.run_until([&] { return scroller(entry).callback() == game::address::run_main_menu_page; }, 40);
        EXPECT_EQ(frames, 20);
        return entry;
    }
    std::int16_t main_cursor() { return menus().value(MenuState::main_cursor); }
};

TEST_F(MainMenu, up_and_down_wrap_over_the_five_items) {
    at_main_menu();
    rig.press(button::up);
    rig.run_frame();
    EXPECT_EQ(main_cursor(), 4);
    EXPECT_EQ(rig.fakes.frame().calls, (std::vector<RoutineCall>{{"play_sound_effect", {4, 2, 128}}}));
    EXPECT_EQ(rig.fakes.draws_of(0x4002).back().palette_offset, 4) << "the item sprite follows the cursor";
    rig.press(button::down);
    rig.run_frame();
    EXPECT_EQ(main_cursor(), 0);
}

TEST_F(MainMenu, a_on_an_item_stores_the_page_block_and_goes_to_the_items_page) {
    const std::uint32_t pages[] = {game::address::slide_to_series_page, game::address::slide_to_race_type_page,
                                   game::address::slide_to_two_player_page, game::address::slide_to_list_page,
                                   game::address::slide_to_options_page};
    const std::uint32_t entry = resting_page(288.0, game::address::run_main_menu_page);
    for (std::int16_t item = 0; item < 5; ++item) {
        menus().set_value(MenuState::main_cursor, item);
        // The confirmation before has replaced the controller, so it is put back for each item.
        scroller(entry).set_callback(game::address::run_main_menu_page);
        rig.press(button::a);
        run_as(entry, run_main_menu_page);
        EXPECT_EQ(scroller(entry).callback(), pages[item]);
        // The block 0x4100 to 0x41FF takes in the main menu's own objects, such as the labels from
        // 0x4110 and the panels from 0x4120, so they can be killed as one range.
        EXPECT_EQ(scroller(entry).kill_low(), 0x4100);
        EXPECT_EQ(scroller(entry).kill_high(), 0x41FF);
    }
    // A cursor outside the five items confirms nothing more.
    menus().set_value(MenuState::main_cursor, 7);
    scroller(entry).set_callback(game::address::run_main_menu_page);
    rig.press(button::a);
    run_as(entry, run_main_menu_page);
    EXPECT_EQ(scroller(entry).callback(), game::address::run_main_menu_page);
}

TEST_F(MainMenu, b_fades_out_then_leaves_the_front_end_in_one_frame) {
    const std::uint32_t entry = at_main_menu();
    rig.press(button::b);
    rig.run_frame();
    EXPECT_EQ(scroller(entry).callback(), game::address::leave_front_end_menus);
    rig.run_frame();
    EXPECT_EQ(rig.fakes.calls_to("start_fade_out"),
              (std::vector<RoutineCall>{{"start_fade_out", {255, 255, 255, 16}}}));
    // The fade lasts 16 frames and began in the frame above, so this loop runs frames 2 to 16. The
    // screen result must stay 0 through all of them.
    for (int frame = 2; frame <= 16; ++frame) {
        rig.press(button::b);  // no longer read
        rig.run_frame();
        EXPECT_EQ(game::screen_result_s8_800E8835.get(rdram.base()), 0) << frame;
    }
    EXPECT_EQ(rig.fakes.frame().fade_state, -4);
    EXPECT_EQ(rig.fakes.calls_to("clear_extra_draw_list").size(), 0u);
    rig.run_frame();

    // 0xFE is -2 as a signed byte, which is how the screen result is typed. The result, the
    // clearing of the extra draw list and the kill range fall in this same frame.
    EXPECT_EQ(rdram.read_u8(0x800E8835), 0xFE);
    EXPECT_EQ(rig.fakes.calls_to("clear_extra_draw_list").size(), 1u);
    EXPECT_EQ(rig.fakes.frame().calls.back(), (RoutineCall{"queue_object_kill_range", {0x4000, 0x5FFF}}));
    EXPECT_EQ(rdram.read_u32(entry), game::address::kill_current_object);
    EXPECT_TRUE(rig.objects().empty());
    // B was pressed in 15 further frames, so a single sound also shows that those presses were not
    // read.
    EXPECT_EQ(rig.fakes.calls_to("play_sound_effect").size(), 1u) << "one cancel sound";
}

TEST_F(EntryObjects, a_return_fades_in_on_the_main_menu_as_the_player_left_it) {
    leave_menus_as_used();
    const std::uint32_t entry = enter(game::address::return_to_front_end_menus);
    // Pressed in the very first frame, to show that the cursor stays on 3 while the fade runs.
    rig.press(button::down);
    rig.run_frame();

    EXPECT_EQ(menus().value(MenuState::main_cursor), 3);
    EXPECT_EQ(menus().value(MenuState::car_cursor), 7);
    EXPECT_EQ(menus().value(MenuState::list_count), 6);
    EXPECT_EQ(rig.fakes.calls_to("start_fade_in"), (std::vector<RoutineCall>{{"start_fade_in", {255, 255, 255, 16}}}));
    EXPECT_EQ(scroller(entry).x(), 288.0) << "in place at once";
    // The page is in place at once, but its controller is parked as the return callback; the
    // waiting step installs it after the fade.
    EXPECT_EQ(scroller(entry).callback(), game::address::wait_fade_then_return);
    EXPECT_EQ(scroller(entry).return_callback(), game::address::run_main_menu_page);
    EXPECT_EQ(rig.object_with_id(0x4010), 0u) << "no transition pictures";

    // Input counts only once the fade has ended: 16 frames of fade, one to hand over.
    for (int frame = 2; frame <= 17; ++frame) {
        rig.press(button::down);
        rig.run_frame();
    }
    EXPECT_EQ(menus().value(MenuState::main_cursor), 3);
    EXPECT_EQ(scroller(entry).callback(), game::address::run_main_menu_page);
    EXPECT_EQ(rig.fakes.draws_of(0x4080).front().x, 16.0) << "the page frame rests at once";
    rig.press(button::down);
    rig.run_frame();
    EXPECT_EQ(menus().value(MenuState::main_cursor), 4);
}

// Stands in for the restore step of the page that started a game mode.
constexpr std::uint32_t restore_step = 0x80701000;
constexpr std::uint32_t restored_controller = 0x80701100;
// Puts the page at rest: x and target are equal and the step is 0, so nothing is left to slide.
// The controller it sets must not run before the fade is over, which the test checks.
void restore_page(std::uint8_t* rdram, vantor::RegisterContext*) {
    const game::PageScroller page{rdram, game::current_object_u32_800DB5D0.get(rdram)};
    page.set_x(864.0);
    page.set_target(864.0);
    page.set_step(0.0);
    page.set_callback(restored_controller);
}
// Counts the controller's runs. It is at file level and outlives a test, so the test sets it to 0
// first.
int controller_runs = 0;
void restored_page_controller(std::uint8_t*, vantor::RegisterContext*) { ++controller_runs; }

TEST_F(EntryObjects, a_resume_restores_the_page_named_by_the_reentry_word_and_waits_for_the_fade) {
    bind(restore_step, restore_page);
    bind(restored_controller, restored_page_controller);
    controller_runs = 0;
    leave_menus_as_used();
    menus().set_reentry(restore_step);
    const std::uint32_t entry = enter(game::address::resume_front_end_menus);
    rig.run_frame();

    EXPECT_EQ(scroller(entry).x(), 864.0);
    EXPECT_EQ(menus().value(MenuState::list_cursor), 1);
    EXPECT_EQ(rig.fakes.calls_to("start_fade_in").size(), 1u);
    EXPECT_EQ(rig.fakes.calls_to("load_music"), (std::vector<RoutineCall>{{"load_music", {2}}}));
    // Together with the frame above this makes 17 frames without a run: 16 of fade and one to hand
    // over. The controller first runs in the eighteenth.
    rig.run_frames(16);
    EXPECT_EQ(controller_runs, 0);
    rig.run_frame();
    EXPECT_EQ(controller_runs, 1);
}

TEST_F(MainMenu, the_back_set_up_slides_the_strip_back_to_the_main_menu) {
    const std::uint32_t entry = resting_page(576.0, game::address::slide_back_to_main_menu_page);
    rig.run_frame();
    EXPECT_EQ(scroller(entry).frame_direction(), 255) << "for the new page frame";
    EXPECT_EQ(scroller(entry).return_callback(), game::address::run_main_menu_page);
    // One frame for the set-up, then 16 a frame downwards: 576 - 17 * 16 = 304, and one more step
    // reaches 288.
    rig.run_frames(17);
    EXPECT_EQ(scroller(entry).x(), 304.0);
    rig.run_frame();
    EXPECT_EQ(scroller(entry).x(), 288.0);
    EXPECT_EQ(scroller(entry).callback(), game::address::run_main_menu_page);
    EXPECT_EQ(rig.object_with_id(0x4010), 0u) << "no transition pictures on the way back";
    EXPECT_EQ(last_drawn_x(0x4110), item_x(0));
}

TEST_F(MainMenu, the_unreferenced_wait_runs_the_main_menu_three_frames_later) {
    const std::uint32_t entry = resting_page(288.0, game::address::wait_then_run_main_menu);
    // After three frames the step is still the plain wait, with the sub-result at -10; the fourth
    // frame installs the main menu's controller.
    rig.run_frames(3);
    EXPECT_EQ(game::screen_subresult_s8_800E8836.get(rdram.base()), -10);
    EXPECT_EQ(scroller(entry).callback(), game::address::wait_step);
    rig.run_frame();
    EXPECT_EQ(scroller(entry).callback(), game::address::run_main_menu_page);
}

}  // namespace
