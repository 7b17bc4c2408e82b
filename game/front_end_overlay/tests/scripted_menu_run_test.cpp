// The flow's scripted run from power-on with the front end's own screens in place of the scripted
// menu entry: the title's START brings up the real main menu; B there leaves for the flow's full
// reset, and a race chosen through the race type, car and course pages starts game mode 2. After
// a race of game mode 2 with a new record the real name entry and result screen answer the flow.

#include <gtest/gtest.h>

#include <algorithm>

#include "flow_world.h"
#include "front_end_fixture.h"
#include "game/boot.h"
#include "game/flow.h"
#include "game/flow_chains.h"
#include "game/input.h"
#include "game/loader.h"

namespace {

using namespace flow_test;
namespace address = game::address;

void stage_done(std::uint8_t* rdram) { game::attract_stage_done_u8_800EAB18.set(rdram, 1); }

class ScriptedMenuRun : public FlowChainTest {
protected:
    ScriptedMenuRun() {
        for (const front_end_test::Listed& listed : front_end_test::overlay_functions()) {
            bind(listed.address, listed.function);
        }
        for (const front_end_test::Listed& recorder : front_end_test::model_recorders(fakes)) {
            bind(recorder.address, recorder.function);
        }
        front_end_test::write_rom_data(fakes);
    }

    // From power-on through the attract sequence and the title to the flow's wait for the menus.
    void open_the_menus() {
        world().randoms = {5, 9};
        world().screens[game::attract_stage1_object_80010BBC] = {effect(30, stage_done), effect(90, stage_done)};
        world().screens[game::attract_stage2_object_80010F34] = {effect(200, stage_done)};
        ASSERT_GE(run_screens_until(address::attract_watch_stage2, 300), 0);
        press_start(1);  // leaves the attract sequence for the title
        ASSERT_GE(run_screens_until(address::title_wait_step, 20), 0);
        run_frames(50);
        press_start(1);
        ASSERT_GE(run_screens_until(address::menu_wait_step, 60), 0);
    }
    // One frame with `buttons` pressed on the first pad (directions repeat for that frame only).
    void press(std::uint16_t buttons) {
        rdram.write_u16(game::pad_pressed_u16_800F1410[0].address, buttons);
        rdram.write_u16(game::pad_repeat_u16_800F1418[0].address, buttons);
        fakes.begin_frame(0);
        run_frame();
        fakes.run_2d_pass();
        rdram.write_u16(game::pad_repeat_u16_800F1418[0].address, 0);
    }
    int run_until_entry_step(std::uint32_t entry_step, int limit) {
        return run_screens_until([&] { return has_object(entry_step); }, limit);
    }

    // From power-on through the race type, car and course pages to the course's A; the fade-outs
    // before that A.
    std::size_t choose_a_race_of_game_mode_2() {
        open_the_menus();
        EXPECT_GE(run_until_entry_step(address::run_main_menu_page, 30), 0);
        press(testsupport::button::down);
        press(testsupport::button::a);
        EXPECT_GE(run_until_entry_step(address::run_race_type_page, 30), 0);
        press(testsupport::button::a);
        EXPECT_GE(run_until_entry_step(address::run_car_page, 30), 0);
        press(testsupport::button::a);  // car 1
        press(testsupport::button::a);  // the second choice's first value
        EXPECT_GE(run_until_entry_step(address::run_course_page, 100), 0);
        const std::size_t fade_outs = fakes.calls_to("start_fade_out").size();
        press(testsupport::button::a);
        return fade_outs;
    }
    // The game mode 2 chosen, on to its mode menu, taking input.
    void open_the_mode_menu() {
        choose_a_race_of_game_mode_2();
        ASSERT_GE(run_until_entry_step(address::run_mode_page, 120), 0);
        EXPECT_EQ(step(), address::prerace_wait_screen_step);
    }

    // Frames of the flow with the 2D pass, which moves the fade, after each.
    int run_screens_until(const std::function<bool()>& done, int limit) {
        for (int frames = 0; frames < limit; ++frames) {
            if (done()) {
                return frames;
            }
            fakes.begin_frame(frames + 1);
            run_frame();
            fakes.run_2d_pass();
        }
        return -1;
    }
    int run_screens_until(std::uint32_t flow_step, int limit) {
        return run_screens_until([&] { return step() == flow_step; }, limit);
    }

    // Constructed after the flow's stage, so its fakes stand in for the stage's own.
    testsupport::ScreenFakes fakes{rdram};
};


TEST_F(ScriptedMenuRun, the_title_opens_the_real_main_menu_and_b_there_leads_to_the_full_reset) {
    open_the_menus();

    // The entry object runs its first step in the frame after the flow created it.
    ASSERT_GE(run_screens_until([&] { return has_object(address::enter_main_menu_page); }, 3), 0);
    EXPECT_EQ(fakes.calls_to("load_music").size(), 1u);
    const int slide = run_screens_until([&] { return has_object(address::run_main_menu_page); }, 30);
    EXPECT_EQ(slide, 19) << "built, then 18 frames of slide";
    EXPECT_EQ(step(), address::menu_wait_step);

    const std::size_t fade_outs = fakes.calls_to("start_fade_out").size();
    rdram.write_u16(game::pad_pressed_u16_800F1410[0].address, testsupport::button::b);
    ASSERT_GE(run_screens_until(address::flow_full_reset_step, 40), 0);
    EXPECT_EQ(fakes.calls_to("start_fade_out").size(), fade_outs + 1);
    EXPECT_EQ(fakes.frame().fade_state, -4);
    for (const LiveObject& object : objects()) {
        EXPECT_FALSE(object.id >= 0x4000 && object.id <= 0x5FFF) << std::hex << object.id;
    }
}

TEST_F(ScriptedMenuRun, a_race_chosen_on_the_race_type_car_and_course_pages_starts_game_mode_2_on_its_course) {
    const std::size_t fade_outs = choose_a_race_of_game_mode_2();
    ASSERT_GE(run_screens_until(address::mode_setup_done_step, 40), 0);
    EXPECT_EQ(rdram.read_s16(0x800E884C), 2);
    EXPECT_EQ(rdram.read_s16(0x800E8868), front_end_test::courses[0]);
    EXPECT_EQ(rdram.read_s16(0x800E8850), 1);
    EXPECT_EQ(rdram.read_s16(0x800E8858), 1) << "the player's car first";
    EXPECT_EQ(rdram.read_u32(game::menu_state_80162CA0 + game::MenuState::reentry_routine),
              address::restore_course_page);
    EXPECT_EQ(fakes.calls_to("start_fade_out").size(), fade_outs + 1);
    for (const LiveObject& object : objects()) {
        EXPECT_FALSE(object.id >= 0x4000 && object.id <= 0x4FFF) << std::hex << object.id;
    }
}

TEST_F(ScriptedMenuRun, the_race_row_of_the_mode_menu_leads_through_the_pre_race_screens_to_the_race_load) {
    world().screens[game::second_prerace_screen_800112D0] = {report(5, -4)};
    open_the_mode_menu();
    EXPECT_TRUE(has_object(address::background_idle_step));
    const std::size_t stops = fakes.calls_to("stop_music").size();
    press(testsupport::button::down);
    press(testsupport::button::a);
    ASSERT_GE(run_screens_until(address::prerace_start_second_screen, 40), 0);
    EXPECT_EQ(rdram.read_s16(0x800E884E), 2) << "the race row's sub-mode";
    EXPECT_EQ(fakes.calls_to("stop_music").size(), stops + 1);
    ASSERT_GE(run_screens_until(address::race_load_step, 60), 0);
    for (const LiveObject& object : objects()) {
        EXPECT_FALSE(object.id >= 0x4000 && object.id <= 0x4FFF) << std::hex << object.id;
    }
}

TEST_F(ScriptedMenuRun, the_main_menu_row_of_the_mode_menu_opens_the_front_end_again_on_the_main_menu) {
    open_the_mode_menu();
    const std::size_t stops = fakes.calls_to("stop_music").size();
    for (int row = 0; row < 4; ++row) {
        press(testsupport::button::down);
    }
    press(testsupport::button::a);
    ASSERT_GE(run_screens_until(address::menu_load_second_step, 40), 0);
    EXPECT_EQ(fakes.calls_to("stop_music").size(), stops);
    ASSERT_GE(run_until_entry_step(address::run_main_menu_page, 60), 0);
    EXPECT_EQ(step(), address::menu_wait_step);
}

TEST_F(ScriptedMenuRun, after_a_mode_2_race_with_a_new_record_the_name_entry_and_result_screen_answer_the_flow) {
    rdram.write_u16(0x800E884C, 2);
    rdram.write_u16(game::language_u16_80093790.address, 0);
    rdram.write_u16(game::frame_time_s16_800DB24A.address, 166);
    rdram.write_u16(game::record_flags_u16_8015FD1C.address, 0x0004);
    rdram.write_u32(game::record_text_buffer_u32_80162D80.address, game::record_texts_80162D88);
    set_step(address::post_race_load_step);
    ASSERT_GE(run_screens_until([&] { return has_object(address::run_name_entry); }, 40), 0);
    EXPECT_TRUE(has_object(address::draw_new_record_notice));
    press(testsupport::button::left);
    press(testsupport::button::up);
    press(testsupport::button::a);  // the end key: a name without letters
    EXPECT_EQ(step(), address::post_race_record_texts_step);
    ASSERT_GE(run_screens_until(address::post_race_wait_save_step, 300), 0);
    // The flow prints the record's text from the name in its word (its stand-in of the formatter
    // leaves the name as the entry handed it over: the end key's letter alone).
    EXPECT_EQ(rdram.read_u32(game::flow_object_800E8810 + 0x1C), std::uint32_t{front_end_test::grid_letter(0, 3, 9)}
                                                                     << 24);
    const auto prints = world().calls_to("game_sprintf");
    EXPECT_TRUE(std::any_of(prints.begin(), prints.end(), [](const Call& call) {
        return call.args[0] == game::record_texts_80162D88 && call.args[1] == game::record_formats_800AA3C0 &&
               call.args[2] == game::flow_object_800E8810 + 0x1C;
    }));
    ASSERT_EQ(world().posted.size(), 1u);
    EXPECT_EQ(rdram.read_s16(world().posted[0]), 4) << "the records' save";
    for (const LiveObject& object : objects()) {
        EXPECT_FALSE(object.id >= 0x4000 && object.id <= 0x5FFF) << std::hex << object.id;
    }

    ASSERT_GE(run_screens_until(address::post_race_wait_mode_screen, 10), 0);
    ASSERT_GE(run_screens_until([&] { return has_object(address::result_screen_modes_2_8_wait_button); }, 40), 0);
    press(testsupport::button::a);
    ASSERT_GE(run_screens_until([&] { return step() != address::post_race_wait_mode_screen; }, 40), 0);
    EXPECT_EQ(game::screen_result_s8_800E8835.get(rdram.base()), -6);
}

}  // namespace
