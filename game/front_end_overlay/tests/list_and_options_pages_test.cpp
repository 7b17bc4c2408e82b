// The list page (its course rows and variants, the start of game mode 6) and the options page
// (its value rows, the sound mode change, the save row's question and request 6, the unlock).

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "front_end_fixture.h"
#include "game/boot.h"
#include "game/call.h"
#include "game/flow.h"

namespace {

using namespace front_end_test;
namespace address = game::address;
using testsupport::RoutineCall;

// Both fixtures look up the page's content object by this id. It lies inside the 0x4500 to 0x45FF
// range that the list page queues for killing when it leaves.
constexpr std::uint32_t content_id = 0x4501;

class ListPage : public FrontEndTest {
protected:
    std::uint32_t open() {
        const std::uint32_t entry = enter(address::restore_list_page);
        rig.run_frames(2);
        return entry;
    }
    // Picks the rows out of the frame's drawn elements by font 3 and x 48, and keeps them in
    // drawing order, so the result also shows the order of the rows.
    std::vector<std::string> row_texts() const {
        std::vector<std::string> out;
        for (const auto& element : rig.fakes.frame().elements) {
            if (element.font == 3 && element.x == 48) {
                out.push_back(element.text);
            }
        }
        return out;
    }
};

TEST_F(ListPage, the_rows_stand_24_apart_and_either_marker_selects_the_long_table) {
    struct Case {
        std::int16_t completion;
        std::int16_t unlock;
        std::uint32_t first_text;
    };
    // Neither marker, then each one alone at 0x1234. Both are written in each case, so a marker
    // set by the case before cannot decide this one.
    for (const Case c : {Case{0, 0, list_row_text}, Case{0x1234, 0, unlocked_list_row_text},
                         Case{0, 0x1234, unlocked_list_row_text}}) {
        SCOPED_TRACE(c.first_text);
        game::completion_marker_s16_800E8870.set(rdram.base(), c.completion);
        menus().set_value(game::MenuState::unlock_marker, c.unlock);
        // A count of 3 gives four rows: 0 to 2 are courses and 3 is the row that leaves.
        menus().set_value(game::MenuState::list_count, 3);
        menus().set_value(game::MenuState::list_cursor, 1);
        open();
        std::vector<std::int32_t> ys;
        std::vector<std::int16_t> palettes;
        for (const auto& element : rig.fakes.frame().elements) {
            if (element.font == 3 && element.x == 48) {
                ys.push_back(element.y);
                palettes.push_back(element.palette);
            }
        }
        EXPECT_EQ(row_texts(), (std::vector<std::string>{numbered("E%u", c.first_text), numbered("E%u", c.first_text + 1),
                                                         numbered("E%u", c.first_text + 2),
                                                         numbered("E%u", c.first_text + 3)}));
        // Row n stands at 52 + 24n, so the fourth row is at 52 + 72 = 124.
        EXPECT_EQ(ys, (std::vector<std::int32_t>{52, 76, 100, 124}));
        EXPECT_EQ(palettes, (std::vector<std::int16_t>{9, 6, 9, 9}));
        clear_screens();
    }
}

TEST_F(ListPage, a_row_and_its_variant_give_the_course_index_and_start_game_mode_6) {
    struct Case {
        std::int16_t row;
        bool second_variant;
        std::int16_t course;
    };
    // Both cases fit twice the row, plus one for the second variant: row 0 gives 0, and row 2 with
    // the second variant gives 2 * 2 + 1 = 5.
    for (const Case c : {Case{0, false, 0}, Case{2, true, 5}}) {
        SCOPED_TRACE(c.course);
        menus().set_value(game::MenuState::list_count, 3);
        menus().set_value(game::MenuState::list_cursor, c.row);
        const std::uint32_t entry = open();
        rig.press(button::a);
        rig.run_frame();
        const std::uint32_t content = rig.object_with_id(content_id);
        // The first A does not start the mode yet. It switches the content object, whose step is
        // its first word, to the choice between the row's variants.
        EXPECT_EQ(rdram.read_u32(content), address::choose_list_row_option);
        if (c.second_variant) {
            rig.repeat(button::right);
            rig.run_frame();
        }
        rig.press(button::a);
        rig.run_frame();
        EXPECT_EQ(game::record_slot_s16_800E886C.get(rdram.base()), c.course);
        EXPECT_EQ(sprite(content).animation(), course_picture(0, c.course));
        ASSERT_GT(run_until_step(entry, address::finish_list_mode_start), 0);
        EXPECT_EQ(game::game_mode_s16_800E884C.get(rdram.base()), 6);
        rig.run_until([&] { return game::screen_result_s8_800E8835.get(rdram.base()) == 2; }, 40);
        // The reentry word is read once the result is 2. It names the restore step, which a resume
        // runs to bring this page back.
        EXPECT_EQ(menus().reentry(), address::restore_list_page);
        // Put back to 0, or the next case would find the 2 of this one and its wait would end at
        // once.
        game::screen_result_s8_800E8835.set(rdram.base(), 0);
        clear_screens();
    }
}

TEST_F(ListPage, b_on_a_course_row_moves_to_the_back_row_and_b_there_leaves) {
    menus().set_value(game::MenuState::list_count, 3);
    menus().set_value(game::MenuState::list_cursor, 1);
    const std::uint32_t entry = open();
    EXPECT_EQ(sprite(rig.object_with_id(content_id)).animation(), list_row_picture(1));
    rig.press(button::b);
    rig.run_frame();
    // With a count of 3 the back row has index 3. The first B moves the cursor there, and the page
    // keeps its step.
    EXPECT_EQ(menus().value(game::MenuState::list_cursor), 3);
    EXPECT_EQ(scroller(entry).callback(), address::run_list_page);
    rig.press(button::b);
    rig.run_frames(2);
    EXPECT_EQ(scroller(entry).callback(), address::slide_back_to_main_menu_page);
    const auto kills = rig.fakes.calls_to("queue_object_kill_range");
    EXPECT_EQ(kills.back(), (RoutineCall{"queue_object_kill_range", {0x4500, 0x45FF}}));
}

// Each call of the sound mode routine, as the frame number and the mode passed. It is at file
// level because the bound routine is a plain function with no access to the fixture.
std::vector<std::pair<int, std::uint32_t>> sound_modes;
int frame_now = 0;
void record_sound_mode(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    sound_modes.emplace_back(frame_now, game::argument(rdram, ctx, 0));
}
void no_pending_effect(std::uint8_t*, vantor::RegisterContext*) {}

class OptionsPage : public FrontEndTest {
protected:
    OptionsPage() {
        sound_modes.clear();
        rig.bind(address::set_sound_mono, record_sound_mode);
        rig.bind(address::resume_sounds, no_pending_effect);
    }
    std::uint32_t open() {
        const std::uint32_t entry = resting_page(288.0, address::slide_to_options_page);
        rig.run_frame();
        return entry;
    }
    void press(std::uint16_t buttons) {
        rig.press(buttons);
        rig.run_frame();
    }
};

TEST_F(OptionsPage, leaving_after_exactly_the_unlock_count_of_save_rows_unlocks_the_extras) {
    // One below, equal to and one above 13: the count must match exactly, so 14 visits do not
    // unlock.
    for (const int count : {12, 13, 14}) {
        SCOPED_TRACE(count);
        menus().set_value(game::MenuState::list_count, 3);
        menus().set_value(game::MenuState::list_cursor, 0);
        menus().set_value(game::MenuState::unlock_marker, 0);
        const std::uint32_t entry = open();
        menus().set_value(game::MenuState::options_cursor, 3);
        // Each round opens the question on the save row, row 3, and declines it, which leaves the
        // cursor on that row for the next A.
        for (int k = 0; k < count; ++k) {
            press(button::a);  // the question
            press(button::b);  // no: back to the rows
        }
        press(button::b);  // to the leave row
        press(button::a);
        rig.run_frame();
        EXPECT_EQ(scroller(entry).callback(), address::slide_back_to_main_menu_page);
        const bool unlocked = count == 13;
        // The unlock raises the count from 3 to 6 and puts the cursor on row 6, the new back row.
        // Otherwise the three values stay as set above.
        EXPECT_EQ(menus().value(game::MenuState::list_count), unlocked ? 6 : 3);
        EXPECT_EQ(menus().value(game::MenuState::list_cursor), unlocked ? 6 : 0);
        EXPECT_EQ(menus().value(game::MenuState::unlock_marker), unlocked ? 0x1234 : 0);
        clear_screens();
    }
}

TEST_F(OptionsPage, a_sound_mode_change_stops_the_sounds_then_hands_the_mode_over_once) {
    open();
    menus().set_value(game::MenuState::options_cursor, 2);
    rig.repeat(button::right);  // the sound-change object runs its first frame in this one
    // One entry per frame: object 0x4FFF is still there after frames 1 and 2 and gone after frame
    // 3.
    std::vector<bool> alive;
    for (int frame = 1; frame <= 3; ++frame) {
        frame_now = frame;
        rig.run_frame();
        const auto& calls = rig.fakes.frame().calls;
        const bool stopped = std::find(calls.begin(), calls.end(), RoutineCall{"stop_all_sounds", {}}) != calls.end();
        EXPECT_EQ(stopped, frame == 1) << frame;
        alive.push_back(rig.object_with_id(0x4FFF) != 0);
    }
    EXPECT_EQ(game::race_settings(rdram.base()).option(3), 1);
    // The single pair says that mode 1 was handed over once, in frame 2, one frame after the
    // sounds were stopped.
    EXPECT_EQ(sound_modes, (std::vector<std::pair<int, std::uint32_t>>{{2, 1}}));
    EXPECT_EQ(alive, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(game::sound_mode_setting_u16_800DB3D8.get(rdram.base()), 1);
}

TEST_F(OptionsPage, yes_posts_request_6_and_its_answer_brings_the_list_back_to_three_rows) {
    // Marker, count and cursor start at values the answer must change: 0x1234 to 0, 6 to 3 and 2
    // to 3.
    game::completion_marker_s16_800E8870.set(rdram.base(), 0x1234);
    menus().set_value(game::MenuState::list_count, 6);
    menus().set_value(game::MenuState::list_cursor, 2);
    open();
    const std::uint32_t content = rig.object_with_id(content_id);
    menus().set_value(game::MenuState::options_cursor, 3);
    press(button::a);
    EXPECT_EQ(rdram.read_u32(content), address::confirm_options_data_request);
    rig.run_frame();
    // The question has its extra line while the save chip answered; the answers stand lower.
    const auto no = elements_with("E173");
    ASSERT_EQ(no.size(), 1u);
    EXPECT_EQ(no[0].y, 140);
    // Palette 6 marks the chosen answer, so the question starts on no, E173, and right is needed
    // to reach yes, E174.
    EXPECT_EQ(no[0].palette, 6);
    rig.repeat(button::right);
    rig.run_frame();
    EXPECT_EQ(elements_with("E174").at(0).palette, 6);
    press(button::a);
    EXPECT_EQ(rdram.read_u32(content), address::wait_options_data_request);
    rig.run_frames(3);
    ASSERT_EQ(rig.answered_requests.size(), 1u);
    // The request record is found at +0x120 from the start of the content object, not in a place
    // of its own.
    EXPECT_EQ(rig.answered_requests[0].record, content + 0x120);
    EXPECT_EQ(rig.answered_requests[0].code, 6);
    EXPECT_EQ(rdram.read_u32(content), address::run_options_menu);
    EXPECT_EQ(game::completion_marker_s16_800E8870.get(rdram.base()), 0);
    EXPECT_EQ(menus().value(game::MenuState::list_count), 3);
    EXPECT_EQ(menus().value(game::MenuState::list_cursor), 3);
    EXPECT_EQ(game::data_row_count_u16_801CB102.get(rdram.base()), 1u);
}

TEST_F(OptionsPage, a_and_b_on_the_value_rows_move_to_the_leave_row) {
    open();
    for (const std::uint16_t buttons : {button::a, button::b}) {
        // The cursor is put back on row 1 for each button, because the press before left it on row
        // 4. Option 2, this row's value, must stay 0.
        menus().set_value(game::MenuState::options_cursor, 1);
        press(buttons);
        EXPECT_EQ(menus().value(game::MenuState::options_cursor), 4);
        EXPECT_EQ(game::race_settings(rdram.base()).option(2), 0);
    }
}

}  // namespace
