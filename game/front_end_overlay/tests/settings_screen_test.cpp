// The settings screen that the mode and break menus call: its root's fades and answer, the panel
// over a player's setting record with its editor, reset and player switch, and the split panels.

#include <gtest/gtest.h>

#include "front_end_fixture.h"
#include "game/flow.h"
#include "game/input.h"
#include "game/loader.h"
#include "game/race.h"

namespace {

using namespace front_end_test;
using testsupport::Element2d;
using testsupport::RoutineCall;
namespace address = game::address;

// A player's setting record is eleven halfwords, 22 bytes, and player 1's follows directly after
// player 0's.
constexpr std::uint32_t records = 0x8015FD98;
constexpr std::uint32_t record_size = 22;

// The panel's fields.
constexpr std::uint32_t player_field = 0x22;
// Row 0's choice is the first of a run of halfwords: row r is at 0x120 + 2 * r. Halfword i of the
// record therefore appears in row i + 1, at 0x122 + 2 * i, the form the tests use to change a row
// directly.
constexpr std::uint32_t choice_field = 0x120;
constexpr std::uint32_t cursor_field = 0x140;
constexpr std::uint32_t editor_field = 0x146;

// Gives both records the same known start, 1 in halfword 0 and 0 in the rest. The panel works on
// its own copy of a record, so a setting changed by a test must be in place before open(), and a
// later change has to go into the panel's rows.
class SettingsScreen : public FrontEndTest {
protected:
    SettingsScreen() {
        for (std::uint32_t player = 0; player < 2; ++player) {
            for (std::uint32_t i = 0; i < 11; ++i) {
                set_setting(player, i, static_cast<std::int16_t>(i == 0 ? 1 : 0));
            }
        }
    }
    std::int16_t setting(std::uint32_t player, std::uint32_t i) {
        return rdram.read_s16(records + record_size * player + 2 * i);
    }
    void set_setting(std::uint32_t player, std::uint32_t i, std::int16_t value) {
        rdram.write_u16(records + record_size * player + 2 * i, static_cast<std::uint16_t>(value));
    }
    std::int16_t panel_value(std::uint32_t field) { return rdram.read_s16(panel + field); }
    void set_panel_value(std::uint32_t field, std::int16_t value) {
        rdram.write_u16(panel + field, static_cast<std::uint16_t>(value));
    }
    std::int16_t row(std::int32_t r) { return panel_value(0x120 + 2 * static_cast<std::uint32_t>(r)); }
    // The root's state is 255 while the screen fades in, 0 while it takes input, and 1 once the
    // panel has finished. For split panels the same halfword holds one ready bit per player.
    std::int16_t state() { return rdram.read_s16(root + 0x120); }

    // The screen opened by a menu's request 1 with `step`, up and taking input.
    void open(std::uint32_t step = address::open_settings_screen) {
        menus().set_value(game::MenuState::called_screen_request, 1);
        root = rig.create(step, 0x4800);
        rig.run_frames(2);
        panel = rig.object_with_id(0x4810);
        ASSERT_NE(panel, 0u);
        // Waits until the fade-in is over, because presses before that are ignored. An ASSERT in a
        // helper leaves only the helper, so the test that called open() would go on after a
        // failure here.
        ASSERT_GE(rig.run_until([&] { return state() == 0; }, 30), 0);
    }
    void press(std::uint16_t buttons, std::uint32_t pad = 0) {
        rig.press(buttons, pad);
        rig.run_frame();
    }

    std::uint32_t root = 0;
    std::uint32_t panel = 0;
};

// Follows the root from its first frame to its removal. Down and B during the fade-in leave the
// cursor at 0, and a state of 3 does not close the screen. After a 1 the answer comes only when
// the fade covers the screen, and it is the negative of the request, -1 for 1.
TEST_F(SettingsScreen, the_screen_ignores_row_input_while_it_fades_in_and_closes_only_on_the_panels_finish) {
    game::player_model_u16_800E8850[0].set(rdram.base(), 5);
    game::game_mode_s16_800E884C.set(rdram.base(), 2);
    menus().set_value(game::MenuState::called_screen_request, 1);
    root = rig.create(address::open_settings_screen, 0x4800);
    rig.run_frame();
    EXPECT_EQ(state(), 255);
    EXPECT_EQ(rdram.read_s16(root + 0x74), 5);
    EXPECT_EQ(rdram.read_u16(root + 0x22), 0u);
    const std::pair<std::uint32_t, std::uint32_t> children[] = {
        {0x4802, 0}, {0x4803, 0}, {0x4804, root}, {0x4810, root}};
    for (const auto& [id, parent] : children) {
        EXPECT_EQ(live_object(id).parent, parent) << std::hex << id;
    }
    panel = rig.object_with_id(0x4810);
    rig.run_frame();
    press(testsupport::button::down);
    press(testsupport::button::b);
    EXPECT_EQ(panel_value(cursor_field), 0);
    EXPECT_EQ(rig.fakes.draws_of(0x4802).back().animation, 287);

    ASSERT_GE(rig.run_until([&] { return state() == 0; }, 30), 0);
    rdram.write_u16(root + 0x120, 3);
    rig.run_frames(3);
    EXPECT_EQ(scroller(root).callback(), address::wait_settings_done) << "only exactly 1 closes";
    rdram.write_u16(root + 0x120, 1);
    rig.run_frame();
    EXPECT_EQ(state(), 0);
    EXPECT_EQ(scroller(root).callback(), address::close_settings_screen);
    const int covered = rig.run_until([&] { return menus().value(game::MenuState::called_screen_answer) != 0; }, 30);
    EXPECT_GE(covered, 16) << "not before the fade covers the screen";
    EXPECT_EQ(menus().value(game::MenuState::called_screen_answer), -1);
    // The range starts at the root's own id 0x4800 and takes in the children from 0x4802 up, so
    // one kill clears the whole screen.
    EXPECT_EQ(rig.fakes.calls_to("queue_object_kill_range").back().args, (std::vector<std::uint32_t>{0x4800, 0x4FFF}));
    rig.run_frames(2);
    EXPECT_TRUE(rig.objects().empty());
}

// The first root writes 0 at 0x22 and the player's model at 0x74 in its first frame. This entry
// point leaves both as they were, so whoever creates the root has to fill them in. The 5 set as
// the model would show up at 0x74 if it did not.
TEST_F(SettingsScreen, the_second_root_keeps_its_view_number_and_car) {
    game::player_model_u16_800E8850[0].set(rdram.base(), 5);
    root = rig.create(address::open_settings_screen_b, 0x4800);
    rdram.write_u16(root + 0x22, 7);
    rdram.write_u16(root + 0x74, 9);
    rig.run_frame();
    EXPECT_EQ(rdram.read_u16(root + 0x22), 7u);
    EXPECT_EQ(rdram.read_s16(root + 0x74), 9);
    EXPECT_EQ(scroller(root).callback(), address::wait_settings_fade_in_b);
    EXPECT_NE(rig.object_with_id(0x4810), 0u);
}

// B works in two stages: from another row it only returns to row 0, and there it finishes. Row 5
// shows halfword 4, and its 3 reaches the record only with the finish, so until then the record
// still reads 0.
TEST_F(SettingsScreen, b_goes_to_row_0_and_b_there_finishes_with_the_shown_record_stored) {
    open();
    EXPECT_EQ(panel_value(choice_field), 1);
    set_panel_value(cursor_field, 5);
    set_panel_value(0x122 + 2 * 4, 3);  // row 5
    press(testsupport::button::b);
    EXPECT_EQ(panel_value(cursor_field), 0);
    EXPECT_EQ(panel_value(choice_field), 1);
    EXPECT_EQ(setting(0, 4), 0) << "nothing stored yet";
    press(testsupport::button::b);
    rig.run_frame();
    EXPECT_EQ(state(), 1);
    EXPECT_EQ(setting(0, 4), 3);
    EXPECT_EQ(scroller(panel).callback(), address::hold_settings_panel);
}

TEST_F(SettingsScreen, a_on_reset_sets_halfwords_3_to_9_to_the_series_defaults_and_keeps_0_to_2) {
    for (const std::int16_t series : {3, 0}) {
        SCOPED_TRACE(series);
        game::track_number_s16_800E8868.set(rdram.base(), series);
        // Starting from 1 everywhere makes a reset halfword stand out from one that was kept, as
        // halfwords 0 to 2 must still read 1 afterwards.
        for (std::uint32_t i = 0; i < 10; ++i) {
            set_setting(0, i, 1);
        }
        open();
        press(testsupport::button::left);  // the reset choice; no wrap to a third value
        EXPECT_EQ(panel_value(choice_field), 0);
        press(testsupport::button::left);
        EXPECT_EQ(panel_value(choice_field), 0);
        // With the choice at 0, A resets instead of finishing. Unlike an edited row, the reset
        // goes into the record and the panel's rows at once, and the choice returns to 1.
        press(testsupport::button::a);
        EXPECT_EQ(scroller(panel).callback(), address::reset_player_settings);
        rig.run_frame();
        EXPECT_EQ(scroller(panel).callback(), address::select_settings_row);
        EXPECT_EQ(panel_value(choice_field), 1);
        for (std::uint32_t i = 0; i < 10; ++i) {
            std::int16_t expected = 1;
            // Halfwords 3 and 9 become 0 for either series. Halfwords 4 to 8 take the five
            // defaults of the series, so halfword 6 gets default 2, except that series 0 has 0 in
            // all five.
            if (i == 3 || i == 9) {
                expected = 0;
            } else if (i >= 4 && i <= 8 && series != 0) {
                expected = panel_default(series, static_cast<std::int32_t>(i) - 4);
            }
            EXPECT_EQ(setting(0, i), expected) << i;
            EXPECT_EQ(row(static_cast<std::int32_t>(i) + 1), expected) << i;
        }
        // The next round opens the screen again under the same object ids, so the old objects have
        // to go first.
        clear_screens();
    }
}

// Row 3 has the values 0 to 3 and wraps, so right from 3 gives 0. Row 1 has only 0 and 1 and stops
// at the ends. B puts back the value from before the edit, while A keeps the new one in the
// panel's row and leaves the record alone.
TEST_F(SettingsScreen, the_editor_changes_a_rows_value_a_keeps_it_and_b_restores_it) {
    open();
    set_panel_value(cursor_field, 3);  // last value 3: four options, wrapping
    set_panel_value(0x122 + 2 * 2, 3);
    press(testsupport::button::a);
    EXPECT_EQ(scroller(panel).callback(), address::edit_settings_value);
    EXPECT_EQ(panel_value(editor_field), 255);
    EXPECT_EQ(sprite(panel).animation(), window_picture(3));
    ASSERT_NE(rig.object_with_id(0x483F), 0u);

    press(testsupport::button::right);
    EXPECT_EQ(row(3), 0);
    const auto options = elements_with("O");
    ASSERT_EQ(options.size(), 4u);
    // The options stand 14 apart from x 103, at 103, 117, 131 and 145. Palette 3 marks the current
    // value, here the first after the wrap to 0.
    for (std::uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(options[i].x, static_cast<std::int32_t>(103 + 14 * i));
        EXPECT_EQ(options[i].y, 198);
        EXPECT_EQ(options[i].palette, i == 0 ? 3 : 2);
    }
    EXPECT_EQ(rig.fakes.draws_of(0x483F).back().animation, 353);
    EXPECT_EQ(rig.fakes.draws_of(0x483F).back().alpha, 128);
    press(testsupport::button::b);
    EXPECT_EQ(row(3), 3) << "B restores the value before";
    EXPECT_EQ(panel_value(editor_field), 0);
    rig.run_frames(2);
    EXPECT_EQ(rig.object_with_id(0x483F), 0u);

    // Row 1 has two values, which clamp.
    set_panel_value(cursor_field, 1);
    press(testsupport::button::a);
    press(testsupport::button::left);
    EXPECT_EQ(row(1), 0);
    press(testsupport::button::left);
    EXPECT_EQ(row(1), 0);
    EXPECT_EQ(elements_with("a")[0].text, "aL");
    press(testsupport::button::a);
    EXPECT_EQ(row(1), 0);
    EXPECT_EQ(setting(0, 0), 1) << "nothing stored while editing";
}

// Halfword 0x142 holds the last row, 10 in race class 24 and 9 otherwise, so halfword 9 of the
// record is shown as row 10 only in class 24.
TEST_F(SettingsScreen, the_list_shows_the_cursor_row_lit_and_an_eleventh_row_only_in_race_class_24) {
    for (const std::int16_t race_class : {24, 23}) {
        SCOPED_TRACE(race_class);
        game::race_class_s16_8015FC38.set(rdram.base(), race_class);
        set_setting(0, 9, 4);
        set_setting(0, 2, 2);
        open();
        EXPECT_EQ(panel_value(0x142), race_class == 24 ? 10 : 9);
        set_panel_value(cursor_field, 3);
        // Runs a frame without buttons so that the list is drawn again with the cursor just set.
        press(0);
        const auto labels = elements_with("L");
        // Labels and values alternate from row 2 on, so elements 0 and 1 belong to row 2, and
        // elements 2 and 3 are the label and the value of row 3.
        ASSERT_EQ(labels.size(), 8u + 8u);  // eight labels and eight values of rows 2..9
        EXPECT_EQ(labels[2].text, "L1");
        EXPECT_EQ(labels[2].x, 164);
        EXPECT_EQ(labels[2].y, 88);
        EXPECT_EQ(labels[2].shade, 255u);
        EXPECT_EQ(labels[3].text, "L2") << "row 3's value 2";
        EXPECT_EQ(labels[3].x, 280);
        EXPECT_EQ(labels[3].shade, 255u);
        EXPECT_EQ(labels[0].shade, 96u);
        EXPECT_EQ(elements_with("FL").size(), 1u);
        const auto tenth = elements_with("V10-");
        if (race_class == 24) {
            ASSERT_EQ(tenth.size(), 1u);
            EXPECT_EQ(tenth[0].text, "V10-4");
            EXPECT_EQ(tenth[0].y, 188);
        } else {
            EXPECT_TRUE(tenth.empty());
        }
        clear_screens();
    }
}

// A switch stores the shown record before it loads the other one, so player 0's row 3 value of 2
// is kept although nothing was finished. The pads must be counted before open(), as the hint
// object 0x4822 is expected right after it.
TEST_F(SettingsScreen, with_two_pads_in_mode_4_start_switches_between_the_players_records) {
    game::game_mode_s16_800E884C.set(rdram.base(), 4);
    rig.set_pad_count(2);
    set_setting(1, 1, 1);
    open();
    ASSERT_NE(rig.object_with_id(0x4822), 0u);
    EXPECT_EQ(rig.fakes.draws_of(0x4822).back().animation, 349);
    set_panel_value(0x122 + 2 * 2, 2);  // player 0's row 3
    press(testsupport::button::start, 1);
    EXPECT_EQ(setting(0, 2), 2);
    EXPECT_EQ(panel_value(player_field), 1);
    EXPECT_EQ(row(2), 1);
    EXPECT_EQ(rig.fakes.calls_to("play_sound_effect").back(), (RoutineCall{"play_sound_effect", {4, 1, 128}}));
    const auto hints = elements_with("H");
    ASSERT_EQ(hints.size(), 1u);
    EXPECT_EQ(hints[0].x, 24);
    EXPECT_EQ(hints[0].y, 212);
    // The hint's picture follows one frame after the switch, 349 for player 0 and 350 for player
    // 1.
    rig.run_frame();
    EXPECT_EQ(rig.fakes.draws_of(0x4822).back().animation, 350);

    // Player 1's pad works the panel now; its finish stores only player 1's record.
    press(testsupport::button::b, 1);
    rig.run_frame();
    EXPECT_EQ(state(), 1);
    EXPECT_EQ(setting(1, 1), 1);
}

TEST_F(SettingsScreen, with_one_pad_start_does_nothing_and_no_hint_shows) {
    game::game_mode_s16_800E884C.set(rdram.base(), 4);
    rig.set_pad_count(1);
    open();
    EXPECT_EQ(rig.object_with_id(0x4822), 0u);
    press(testsupport::button::start);
    EXPECT_EQ(panel_value(player_field), 0);
    EXPECT_TRUE(elements_with("H").empty());
}

// A split panel of player `bit` (1 or 2) under a parent whose ready bits are `parent_state`.
class SplitPanels : public SettingsScreen {
protected:
    // Creates the panel directly in its editing step, so no record is loaded and its rows hold the
    // zeros written here. The player bit also selects record and pad, bit 1 for index 0 and bit 2
    // for index 1. Two panels share one parent, and a second call overwrites the parent's ready
    // bits.
    std::uint32_t split_panel(std::uint16_t bit, std::uint16_t layout, std::uint16_t parent_state) {
        if (root == 0) {
            root = rig.create(address::empty_step, 0x4800);
        }
        rdram.write_u16(root + 0x120, parent_state);
        const std::uint32_t object = rig.create(address::edit_split_settings_panel, 0x4810 + bit, root);
        rdram.write_u16(object + 0x22, bit);
        rdram.write_f64(object + 0x40, 100.0);
        for (std::uint32_t field = 0x120; field <= 0x142; field += 2) {
            rdram.write_u16(object + field, 0);
        }
        // Has to come after the loop, which also clears 0x142.
        rdram.write_u16(object + 0x142, layout);
        return object;
    }
};

// B on row 0 stores the record and sets the player's bit in the parent's state, 0 to 1. While the
// panel waits, its header is dimmed to 64. A then clears the bit and returns to editing, and the
// sound count stays at 1.
TEST_F(SplitPanels, a_or_b_on_row_0_makes_the_player_ready_and_again_makes_him_edit) {
    const std::uint32_t one = split_panel(1, 10, 0);
    rdram.write_u16(one + 0x122 + 2 * 5, 7);
    press(testsupport::button::b);
    EXPECT_EQ(state(), 1);
    EXPECT_EQ(setting(0, 5), 7);
    EXPECT_EQ(scroller(one).callback(), address::wait_split_settings_ready);
    EXPECT_EQ(rig.fakes.calls_to("play_sound_effect").size(), 1u);
    press(0);
    EXPECT_EQ(elements_with("h0")[0].shade, 64u);
    press(testsupport::button::a);
    EXPECT_EQ(state(), 0);
    EXPECT_EQ(scroller(one).callback(), address::edit_split_settings_panel);
    EXPECT_EQ(rig.fakes.calls_to("play_sound_effect").size(), 1u) << "no sound on the way back";
}

// Row 1 is the reset row, and only A starts a reset there. B on it, or A on row 4, just moves the
// cursor to row 0. The reset writes halfwords 4 to 8 to the record and to the panel's rows in the
// next frame.
TEST_F(SplitPanels, a_on_row_1_resets_and_b_there_or_a_below_only_returns_to_row_0) {
    game::track_number_s16_800E8868.set(rdram.base(), 2);
    const std::uint32_t one = split_panel(1, 10, 0);
    rdram.write_u16(one + 0x140, 1);
    press(testsupport::button::b);
    EXPECT_EQ(rdram.read_s16(one + 0x140), 0);
    EXPECT_EQ(scroller(one).callback(), address::edit_split_settings_panel);
    rdram.write_u16(one + 0x140, 4);
    press(testsupport::button::a);
    EXPECT_EQ(rdram.read_s16(one + 0x140), 0);
    rdram.write_u16(one + 0x140, 1);
    press(testsupport::button::a);
    EXPECT_EQ(scroller(one).callback(), address::reset_split_settings);
    rig.run_frame();
    for (std::int32_t i = 4; i <= 8; ++i) {
        EXPECT_EQ(setting(0, static_cast<std::uint32_t>(i)), split_default(2, i - 4));
        EXPECT_EQ(rdram.read_s16(one + 0x122 + 2 * static_cast<std::uint32_t>(i)), split_default(2, i - 4));
    }
}

TEST_F(SplitPanels, while_the_parent_holds_ff_the_panel_moves_but_ignores_a_and_b) {
    const std::uint32_t two = split_panel(2, 9, 0xFF);
    press(testsupport::button::down, 1);
    EXPECT_EQ(rdram.read_s16(two + 0x140), 1);
    press(testsupport::button::up, 1);
    press(testsupport::button::a, 1);
    // The step routine is the telling check: 0xFF already contains bit 2, so setting the ready bit
    // would not change the state.
    EXPECT_EQ(scroller(two).callback(), address::edit_split_settings_panel);
    EXPECT_EQ(state(), 0xFF);
}

// Positions are offsets from the panel's own x and its layout's top. The headers are at 100 + 37 =
// 137 and 200 + 37 + 8 = 245, with tops at 62 for ten rows and 54 for nine. Row r is 16 * r below
// the header, so row 3 of player 1 is at 62 + 48 = 110.
TEST_F(SplitPanels, rows_are_drawn_from_the_panels_x_and_row_2_is_edited_below_what_it_shows) {
    const std::uint32_t one = split_panel(1, 10, 0);
    const std::uint32_t two = split_panel(2, 9, 0);
    rdram.write_f64(two + 0x40, 200.0);
    rdram.write_u16(one + 0x140, 2);
    press(testsupport::button::right);
    EXPECT_EQ(rdram.read_s16(one + 0x120), 1) << "edited one halfword below the record";
    EXPECT_EQ(rdram.read_s16(one + 0x122), 0);
    const auto headers = elements_with("h0");
    ASSERT_EQ(headers.size(), 2u);
    EXPECT_EQ(headers[0].x, 137);
    EXPECT_EQ(headers[0].y, 62);
    EXPECT_EQ(headers[1].x, 245) << "player 2's header 8 further right";
    EXPECT_EQ(headers[1].y, 54);
    const auto first = elements_with("r2a");
    EXPECT_EQ(first[0].palette, 3) << "the record's first halfword is 0";
    EXPECT_EQ(first[0].x, 129);
    // Player 2's nine-row layout shows the tenth value's text 20 below row 10.
    const auto tenth = elements_with("0");
    ASSERT_EQ(tenth.size(), 1u);
    EXPECT_EQ(tenth[0].x, 224);
    EXPECT_EQ(tenth[0].y, 54 + 32 + 16 * 8 + 20);
    // Row 3's choices: the last choice of row 3 is 2, so three texts; value 0 lit.
    std::vector<Element2d> row3;
    for (const Element2d& e : elements_with("c")) {
        // Both panels draw choices starting with c. Player 2's row 3 is at 54 + 48 = 102, so the
        // height alone singles out player 1's.
        if (e.y == 62 + 48) {
            row3.push_back(e);
        }
    }
    ASSERT_EQ(row3.size(), 3u);
    EXPECT_EQ(row3[1].x, 145);
    EXPECT_EQ(row3[0].palette, 3);
    EXPECT_EQ(row3[1].palette, 2);
}

}  // namespace
