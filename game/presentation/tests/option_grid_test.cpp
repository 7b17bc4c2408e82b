// The player option grid: its set-up from the player's setting record and the car's level, the
// cursor's wrap-around over rows and columns, its drawing, and what a confirm or a cancel from
// outside leaves in the setting record and state.

#include <gtest/gtest.h>

#include "game/car_records.h"
#include "game/flow.h"
#include "game/race.h"
#include "presentation_fixture.h"

namespace {

using namespace presentation_test;
using testsupport::button::a;
using testsupport::button::down;
using testsupport::button::left;
using testsupport::button::right;
using testsupport::button::up;

constexpr std::uint32_t grid_id = 0x1400;

// Opens the real grid object under a player and drives it with pad presses, one whole frame per
// press. Every caption, column and list entry gets a distinct short text, so the drawn frame tells
// which item was chosen.
class OptionGridTest : public PresentationTest {
protected:
    OptionGridTest() {
        const char* rows[] = {"TYRES", "FRONT", "REAR", "FUEL"};
        for (std::uint32_t row = 0; row < 4; ++row) {
            // The row table holds caption numbers, here 150 to 153. The x positions 60 to 63
            // differ by row, which shows that the list row is drawn at its caption's own x (FUEL
            // at 63) while the other three start at 140.
            rdram.write_u8(game::option_row_captions_u8_8008F20C[row].address, static_cast<std::uint8_t>(150 + row));
            write_caption(rdram, 150 + row, 0x80620000 + 0x10 * row, rows[row], static_cast<std::int16_t>(60 + row), 0);
        }
        for (std::uint32_t column = 0; column < 5; ++column) {
            const std::uint32_t text = 0x80620100 + 0x10 * column;
            rdram.write_string(text, std::string{"C"}.append(std::to_string(column)));
            rdram.write_u32(game::option_column_texts_u32_8008F1F8[column].address, text);
        }
        // The digit is the entry's index, so "E3" on screen means that entry 3 of the list was
        // shown.
        for (std::uint32_t entry = 0; entry < 10; ++entry) {
            const std::uint32_t text = 0x80620200 + 0x10 * entry;
            rdram.write_string(text, std::string{"E"}.append(std::to_string(entry)));
            rdram.write_u32(game::option_list_texts_u32_8008F1D0[entry].address, text);
        }
        set_record(1, {2, 3, 4});
    }

    // Players count from 1 and records from 0, so the first player's record lies at the start of
    // the table.
    game::CarSpecification record(std::uint16_t player) {
        return {rdram.base(), game::pit_setups_8015FDC8 + game::CarSpecification::size * (player - 1u)};
    }
    void set_record(std::uint16_t player, std::array<std::uint16_t, 3> choices) {
        record(player).tyre_model().set(choices[0]);
        record(player).front_load_code().set(choices[1]);
        record(player).rear_load_code().set(choices[2]);
        // No confirm in these tests produces 7, so finding it afterwards proves that the record
        // was not written.
        record(player).fuel_class().set(7);
    }
    std::int16_t state(std::uint16_t player) { return game::pit_requests_s16_8015FD50[player - 1u].get(rdram.base()); }

    // Opens the grid under `race`'s player with the car at `level` and runs its set-up frame.
    game::OptionGrid open(const Race& race, std::uint8_t level) {
        // The level has to be in place before the frame runs, because the grid's set-up derives
        // its list range from it.
        car(race).fuel_gauge_step().set(level);
        const std::uint32_t object = create_child(race.player.address(), game::address::init_player_option_grid, grid_id);
        rig.run_frame();
        return {rdram.base(), object};
    }
    void press(std::uint16_t buttons, std::uint16_t player = 1) {
        // Pads count from 0, so player 1 presses pad 0. The frame is part of the press, and the
        // grid has already reacted when this returns.
        rig.press(buttons, player - 1u);
        rig.run_frame();
    }

    Race race = start_race();
};

TEST_F(OptionGridTest, the_grid_starts_from_the_record_and_the_cars_level) {
    struct Case {
        std::uint8_t level;
        std::int16_t first_entry, last_choice, base;
    };
    // The list starts at level - 1 and its last choice is 10 - level: level 3 gives 2 and 7, level
    // 9 gives 8 and 1. Level 0 is the exception, with entry 0, last choice 9 and a base of 1 in
    // place of 0.
    for (const Case& c : {Case{0, 0, 9, 1}, Case{3, 2, 7, 0}, Case{9, 8, 1, 0}}) {
        SCOPED_TRACE(static_cast<int>(c.level));
        const game::OptionGrid grid = open(race, c.level);
        EXPECT_EQ(grid.first_list_entry().get(), c.first_entry);
        EXPECT_EQ(grid.list_last().get(), c.last_choice);
        EXPECT_EQ(grid.list_base().get(), c.base);
        EXPECT_EQ(grid.car_level().get(), c.level);
        EXPECT_EQ(grid.cursor_row().get(), 0);
        EXPECT_EQ(grid.choice(0).get(), 2);
        EXPECT_EQ(grid.choice(1).get(), 3);
        EXPECT_EQ(grid.choice(2).get(), 4);
        EXPECT_EQ(grid.choice(3).get(), 0) << "the list choice starts at 0";
        EXPECT_EQ(grid.callback(), game::address::step_player_option_grid);
        // The old grid is told to end and gets a frame to do so, so that the next case does not
        // share the pad with it.
        grid.set_callback(game::address::kill_current_object);
        rig.run_frame();
    }
}

TEST_F(OptionGridTest, the_first_rows_top_lies_by_player_and_game_mode) {
    struct Case {
        std::int16_t mode;
        std::uint16_t player;
        double top;
    };
    const Race second = start_race(2, true);
    // The second player's grid starts at 128 in both modes; the first player's moves from 24 in
    // mode 4 to 96 in mode 1.
    for (const Case& c : {Case{4, 1, 24.0}, Case{4, 2, 128.0}, Case{1, 1, 96.0}, Case{1, 2, 128.0}}) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " player " << c.player);
        game::game_mode_s16_800E884C.set(rdram.base(), c.mode);
        const game::OptionGrid grid = open(c.player == 1 ? race : second, 0);
        EXPECT_EQ(grid.top().get(), c.top);
        EXPECT_EQ(grid.player().get(), c.player);
        grid.set_callback(game::address::kill_current_object);
        rig.run_frame();
    }
}

TEST_F(OptionGridTest, the_cursor_wraps_over_rows_and_columns_and_the_grid_shows_it) {
    const game::OptionGrid grid = open(race, 3);
    press(up);
    EXPECT_EQ(grid.cursor_row().get(), 3) << "up on row 0 selects row 3";
    press(down);
    EXPECT_EQ(grid.cursor_row().get(), 0) << "down on row 3 selects row 0";
    // From row 0, up alone leads to row 3. Had down been applied afterwards, the cursor would be
    // back on row 0.
    press(up | down);
    EXPECT_EQ(grid.cursor_row().get(), 3) << "up wins";
    press(down);
    press(right);
    press(right);
    EXPECT_EQ(grid.choice(0).get(), 4);
    press(right);
    EXPECT_EQ(grid.choice(0).get(), 0) << "right past column 4 selects column 0";
    press(left);
    EXPECT_EQ(grid.choice(0).get(), 4) << "left past column 0 selects column 4";
    // The two moves cancel out: right wraps from 4 to 0 and left wraps back to 4.
    press(left | right);
    EXPECT_EQ(grid.choice(0).get(), 4) << "right, then left";

    // Up from row 0 reaches the list row, where left from choice 0 wraps to the last choice for
    // level 3, which is 7.
    press(up);
    press(left);
    EXPECT_EQ(grid.choice(3).get(), 7) << "the list row wraps at its maximum";
    press(right);
    EXPECT_EQ(grid.choice(3).get(), 0);
    press(right);
    // Rows are 24 apart, with their options 10 below the caption, and style 13/3 marks the chosen
    // column. The last press left the list choice at 1, so with a first entry of 2 the list shows
    // E3.
    EXPECT_EQ(last_frame_texts(),
              (std::vector<std::string>{"TYRES@140,94 0/0",  "C0@140,104 13/2", "C1@148,104 13/2", "C2@156,104 13/2",
                                        "C3@164,104 13/2",   "C4@172,104 13/3", "FRONT@140,118 0/0", "C0@140,128 13/2",
                                        "C1@148,128 13/2",   "C2@156,128 13/2", "C3@164,128 13/3", "C4@172,128 13/2",
                                        "REAR@140,142 0/0",  "C0@140,152 13/2", "C1@148,152 13/2", "C2@156,152 13/2",
                                        "C3@164,152 13/2",   "C4@172,152 13/3", "FUEL@63,166 0/0", "E3@128,176 13/2"}))
        << "the first row at y 96; the list shows entry first + choice";
    std::vector<std::uint16_t> shades;
    for (const testsupport::Element2d& element : rig.fakes.frame().elements) {
        shades.push_back(element.shade);
    }
    // The first three rows draw a caption and five columns each, 18 dim elements in all. The
    // remaining two are the caption and entry of the list row, where the cursor stands.
    EXPECT_EQ(std::vector<std::uint16_t>(shades.begin(), shades.begin() + 18), std::vector<std::uint16_t>(18, 128));
    EXPECT_EQ(shades[18], 255);
    EXPECT_EQ(shades[19], 255) << "the cursor row is bright";
}

TEST_F(OptionGridTest, a_list_row_without_choices_ignores_left_and_right) {
    // Level 10 leaves a single choice, 0, so neither direction has anywhere to go.
    const game::OptionGrid grid = open(race, 10);
    EXPECT_EQ(grid.list_last().get(), 0);
    press(up);
    press(right);
    press(left);
    EXPECT_EQ(grid.choice(3).get(), 0);
}

TEST_F(OptionGridTest, a_confirm_stores_the_choices_and_marks_the_changed_rows) {
    struct Case {
        std::uint8_t level;
        std::vector<std::uint16_t> moves;  // pressed one a frame before A
        std::uint16_t row_0, row_1, row_2, list_value;
        std::int16_t state;
    };
    // The state combines 0x4000 for the confirm, 0x0300 for a change in row 1, 0x0C00 for one in
    // row 2 and the list choice plus its base in the low bits. At level 0, choice 9 gives 9 + 1 =
    // 10, kept as 0xA in the state, while the stored list value wraps to 0.
    const Case cases[] = {
        {3, {}, 2, 3, 4, 4, 0x4000},                    // no change: list value level + 1, only the list choice and 0x4000
        {3, {right}, 3, 3, 4, 4, 0x4000},               // row 0 changes no state bit
        {3, {down, right}, 2, 4, 4, 4, 0x4300},         // row 1
        {3, {down, down, left}, 2, 3, 3, 4, 0x4C00},    // row 2
        {3, {up, right, right}, 2, 3, 4, 5, 0x4002},    // list choice 2 + level 3
        {0, {}, 2, 3, 4, 1, 0x4001},                    // level 0: base 1
        {0, {up, left}, 2, 3, 4, 0, 0x400A},            // 9 + 1 = 10 wraps to 0
        {9, {up, right}, 2, 3, 4, 0, 0x4001},           // 1 + 9 = 10 wraps to 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << int{c.level} << ", " << c.moves.size() << " moves");
        // Each confirm overwrites the record and the state, so both are put back before the next
        // grid reads them.
        set_record(1, {2, 3, 4});
        game::pit_requests_s16_8015FD50[0].set(rdram.base(), 0);
        open(race, c.level);
        for (const std::uint16_t move : c.moves) {
            press(move);
        }
        press(a);
        EXPECT_EQ(record(1).tyre_model().get(), c.row_0);
        EXPECT_EQ(record(1).front_load_code().get(), c.row_1);
        EXPECT_EQ(record(1).rear_load_code().get(), c.row_2);
        EXPECT_EQ(record(1).fuel_class().get(), c.list_value);
        EXPECT_EQ(state(1), c.state);
        // The choices are stored in the frame of the press itself; the grid object is gone one
        // frame later.
        rig.run_frame();
        EXPECT_EQ(rig.object_with_id(grid_id), 0u) << "the grid ends";
    }
}

TEST_F(OptionGridTest, a_state_made_negative_from_outside_ends_the_grid_without_storing) {
    open(race, 3);
    // The choice is moved to 3 first, so that a store would be noticed: the record must still say
    // 2.
    press(right);
    game::pit_requests_s16_8015FD50[0].set(rdram.base(), -1);
    rig.run_frame();
    rig.run_frame();
    EXPECT_EQ(rig.object_with_id(grid_id), 0u);
    EXPECT_EQ(record(1).tyre_model().get(), 2);
    EXPECT_EQ(record(1).fuel_class().get(), 7);
    EXPECT_EQ(state(1), -1);
}

TEST_F(OptionGridTest, the_second_player_uses_the_second_pad_and_record) {
    const Race second = start_race(2, true);
    // The second record starts at zeros, unlike the first, so a grid that read or wrote the wrong
    // record would give different numbers.
    set_record(2, {0, 0, 0});
    open(second, 0);
    // These two presses come from the first pad. Had they counted, the record would already hold 1
    // and the grid would be closed before its own player confirms.
    press(right, 1);
    press(a, 1);
    EXPECT_EQ(record(2).tyre_model().get(), 0) << "player 1's pad does nothing";
    press(right, 2);
    press(a, 2);
    EXPECT_EQ(record(2).tyre_model().get(), 1);
    EXPECT_EQ(state(2), 0x4001);
    EXPECT_EQ(record(1).tyre_model().get(), 2);
}

}  // namespace
