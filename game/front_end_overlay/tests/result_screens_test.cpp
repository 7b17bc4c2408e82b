// The screens after a race: the dispatch by game mode, the result screens of game modes 2, 3 and 8
// with their rows and prompt, the record entry rows and event sprites, and the result screen of
// game modes 4, 5, 9 and 10 with its lap list.

#include <gtest/gtest.h>

#include <string>

#include "front_end_fixture.h"
#include "game/flow.h"
#include "game/scheduler.h"
#include "game/flow_chains.h"
#include "game/loader.h"
#include "game/race.h"

namespace {

using namespace front_end_test;
using testsupport::Element2d;
namespace address = game::address;

// Nine entries of two words each. The tests that fill one write its second word, which packs a
// code in the top byte above a time, so entry 0's is at offset 4 and entry 6's at 8 * 6 + 4 = 52.
constexpr std::uint32_t records_block = 0x80162D88;

// Seeds the race data the result screens read, then drives one screen at a time. A test sets the
// mode and further data, opens the screen through the dispatcher, runs frames until the step it
// wants, and presses buttons; leaving is checked through the fade to the answer. The helpers share
// `screen`, so step() speaks of the object opened last, and a test that opens several has to clear
// the old one first.
class AfterRace : public FrontEndTest {
protected:
    AfterRace() {
        game::record_text_buffer_u32_80162D80.set(rdram.base(), records_block);
        for (std::uint32_t entry = 0; entry < 9; ++entry) {
            rdram.write_u32(records_block + 8 * entry, 0);
            rdram.write_u32(records_block + 8 * entry + 4, 0);
        }
        // Blocks lie 512 bytes apart with 16-byte entries: player 1's entry 2 is at 512 + 32 =
        // 544. Each text names its player and entry, so a drawn string shows which bytes the
        // screen read.
        for (std::uint32_t player = 0; player < 2; ++player) {
            for (std::uint32_t k = 0; k < 12; ++k) {
                const std::uint32_t entry = game::result_blocks_80160450 + 512 * player + 16 * k;
                rdram.write_string(entry + 3, numbered("<p%ue%u", player, k));
            }
        }
        rdram.write_u16(game::player_model_u16_800E8850[0].address, 3);
        rdram.write_u16(game::player_model_u16_800E8850[1].address, 4);
        rdram.write_u16(game::track_number_s16_800E8868.address, 2);
        // As a signed value 0xFFFF is -1, which matches no lap row, so a test sees a lap's record
        // marker only where it sets a number itself. The times 1000, 2000 and 3000 differ so that
        // a drawn time identifies its category.
        for (std::uint32_t category = 0; category < 3; ++category) {
            rdram.write_u16(game::best_lap_numbers_s16_8015FD48[category].address, 0xFFFF);
            rdram.write_u32(game::best_laps_u32_8015FD30[category].address, 1000 * (category + 1));
        }
    }
    // The text 4 bytes into entry k of a player's result block (3 bytes in reads "<" first).
    static std::string text_of(std::uint32_t player, std::uint32_t k) {
        return numbered("p%ue%u", player, k);
    }
    void set_mode(std::int16_t mode, std::int16_t sub_mode = 0) {
        game::game_mode_s16_800E884C.set(rdram.base(), mode);
        game::game_sub_mode_s16_800E884E.set(rdram.base(), sub_mode);
    }
    // Only creates the object at the dispatcher; no frame has run on return. The chosen screen's
    // first step appears in step() after the next frame.
    std::uint32_t open(std::int16_t mode) {
        set_mode(mode);
        screen = enter(address::dispatch_mode_screen);
        return screen;
    }
    // The object's first word is the address of the routine it runs next, so comparing it with an
    // address tells which step the screen has reached.
    std::uint32_t step() const { return rdram.read_u32(screen); }
    std::int8_t result() { return game::screen_result_s8_800E8835.get(rdram.base()); }
    std::int8_t choice() { return game::screen_subresult_s8_800E8836.get(rdram.base()); }
    // Runs exactly one frame with the press, so checks right after it see what the screen did in
    // that frame. Drawing that depends on the new state may need another frame.
    void press(std::uint16_t buttons, std::uint32_t pad = 0) {
        rig.press(buttons, pad);
        rig.run_frame();
    }
    std::vector<std::string> texts_of_frame() const {
        std::vector<std::string> out;
        for (const Element2d& element : rig.fakes.frame().elements) {
            out.push_back(element.text);
        }
        return out;
    }
    // The recorder keeps the draws of earlier frames as well, hence the filter on the current
    // frame number.
    std::vector<std::uint16_t> animations_drawn(std::uint32_t id) const {
        std::vector<std::uint16_t> out;
        for (const testsupport::SpriteDraw& draw : rig.fakes.draws_of(id)) {
            if (draw.frame == rig.frame_number()) {
                out.push_back(draw.animation);
            }
        }
        return out;
    }
    // Runs until the result is -6; the frames run (-1 past the limit). The screen must read the
    // covered fade in that frame for the first time.
    int run_until_answer(int limit = 60) {
        // Any non-zero result ends the wait. One left over from an earlier screen would end it at
        // once, so tests that open several screens set the result to 0 before each.
        const int frames = rig.run_until([&] { return result() != 0; }, limit);
        if (frames >= 0) {
            // The last record is the answer's frame. The one before it must be covered and the one
            // before that not yet, which together fix the answer to one frame after the cover is
            // first reached. The unsigned indices need at least three recorded frames.
            const auto& records = rig.fakes.frames();
            EXPECT_EQ(records[records.size() - 2].fade_state, -4) << "covered before the answer's frame";
            EXPECT_NE(records[records.size() - 3].fade_state, -4) << "answered in the first covered frame";
        }
        return frames;
    }
    std::uint32_t screen = 0;
};

TEST_F(AfterRace, the_dispatch_chooses_the_screen_by_game_mode_and_answers_at_once_where_there_is_none) {
    struct Case {
        std::int16_t mode;
        std::int16_t sub_mode;
        std::uint32_t first_step;
    };
    const Case cases[] = {
        {1, 1, 0x801B8C88}, {1, 3, 0x801B9904}, {1, 2, address::finish_mode_screen_immediately},
        {1, 4, address::finish_mode_screen_immediately}, {1, 5, address::finish_mode_screen_immediately},
        {2, 0, 0x801BBCD8}, {8, 0, 0x801BBCD8}, {3, 0, 0x801BB9C0},
        {4, 0, 0x801BC878}, {5, 0, 0x801BC878}, {9, 0, 0x801BC878}, {10, 0, 0x801BC878},
        // No screen of their own: they answer at once rather than leave the flow waiting.
        {6, 0, address::finish_mode_screen_immediately}, {7, 0, address::finish_mode_screen_immediately},
        {0, 0, address::finish_mode_screen_immediately}, {11, 0, address::finish_mode_screen_immediately},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " sub-mode " << c.sub_mode);
        game::screen_result_s8_800E8835.set(rdram.base(), 0);
        set_mode(c.mode, c.sub_mode);
        screen = enter(address::dispatch_mode_screen);
        // This frame runs the dispatcher, which puts the chosen routine into the same object, so
        // step() now shows the screen's first step before that step has run.
        rig.run_frame();
        EXPECT_EQ(step(), c.first_step);
        if (c.first_step == address::finish_mode_screen_immediately) {
            rig.run_frame();
            EXPECT_EQ(result(), -6) << "in the frame after the dispatch, without a fade";
            EXPECT_TRUE(rig.fakes.calls_to("start_fade_out").empty());
            rig.run_frame();
            EXPECT_EQ(rig.object_with_id(entry_id), 0u);
        }
        clear_screens();
    }
}

TEST_F(AfterRace, the_prompt_of_modes_2_and_8_starts_on_racing_again_and_b_goes_back_before_it_leaves) {
    // With the count at 1 this screen goes on to its prompt. The mode 2 row test leaves the count
    // alone and arrives at the plain button wait instead.
    game::replay_frames_left_s32_800E8848.set(rdram.base(), 1);
    open(8);
    ASSERT_GE(rig.run_until([&] { return step() == address::result_screen_modes_2_8_prompt; }, 40), 0);
    EXPECT_EQ(choice(), -3);
    EXPECT_EQ(rig.fakes.calls_to("load_music")[0].args[0], 4u);
    rig.run_frame();
    // Keeps the prompt's texts in drawing order. The range compares strings, not numbers: \"E192\"
    // sorts before \"E89\" because '1' comes before '8', so the longer codes of the result rows
    // stay out.
    const auto shown = [&] {
        std::vector<std::string> out;
        for (const Element2d& e : elements_with("E")) {
            if (e.text == "E79" || (e.text >= "E89" && e.text <= "E92")) {
                out.push_back(e.text);
            }
        }
        return out;
    };
    // Both answers change their text with the choice: E92 and E89 while -3 is chosen, E91 and E90
    // while it is 0.
    EXPECT_EQ(shown(), (std::vector<std::string>{"E79", "E92", "E89"}));

    press(button::b);
    EXPECT_EQ(choice(), 0);
    EXPECT_EQ(step(), address::result_screen_modes_2_8_prompt) << "B only goes back to going on";
    rig.run_frame();
    EXPECT_EQ(shown(), (std::vector<std::string>{"E79", "E91", "E90"}));
    press(button::left);
    EXPECT_EQ(choice(), -3);
    press(button::right);
    EXPECT_EQ(choice(), 0);
    // Three calls for three changes of choice: B, left and right. The count runs from the start of
    // the test, so opening the screen made no sound.
    EXPECT_EQ(rig.fakes.calls_to("play_sound_effect").size(), 3u);

    // The choice is already 0, so this time B leaves instead of moving the choice.
    press(button::b);
    EXPECT_EQ(step(), address::result_screen_modes_2_8_finish);
    const auto fade = live_object(0x4FFF);
    EXPECT_EQ(fade.parent, screen);
    EXPECT_EQ(rdram.read_s32(screen + 0x1C), 16) << "the music falls by 16 a frame";
    ASSERT_GE(run_until_answer(), 0);
    EXPECT_EQ(result(), -6);
    EXPECT_EQ(choice(), 0);
    EXPECT_FALSE(rig.fakes.calls_to("stop_music").empty());
    // The range is inclusive of the fade's own id, 0x4FFF.
    EXPECT_EQ(rig.fakes.calls_to("queue_object_kill_range").back().args,
              (std::vector<std::uint32_t>{0x4000, 0x4FFF}));
}

TEST_F(AfterRace, the_result_rows_of_mode_2_show_entries_and_the_first_matching_record_marker) {
    // Both places name lap 1, so two markers compete for row 1 and only the earlier one may be
    // drawn.
    rdram.write_u16(game::best_lap_numbers_s16_8015FD48[1].address, 1);
    rdram.write_u16(game::best_lap_numbers_s16_8015FD48[2].address, 1);
    game::record_flags_u16_8015FD1C.set(rdram.base(), 0x0200 | 0x0800);
    open(2);
    ASSERT_GE(rig.run_until([&] { return step() == address::result_screen_modes_2_8_wait_button; }, 40), 0);
    rdram.write_u32(game::retrace_count_u32_800F1318.address, 3);  // 4 next frame: palette 3
    rig.run_frame();
    // A missing text records a failure and yields an empty element, so the checks that follow
    // still run instead of stopping the test.
    const auto at = [&](const std::string& text) {
        for (const Element2d& e : rig.fakes.frame().elements) {
            if (e.text == text) {
                return e;
            }
        }
        ADD_FAILURE() << "no " << text;
        return Element2d{};
    };
    // Rows start at y 84 and are 32 apart. A label sits 7 below its row's entry and a marker 10
    // above it, so row 1 has its label at 123 and its marker at 106.
    EXPECT_EQ(at("R1L0").y, 84 + 32 + 7);
    EXPECT_EQ(at(text_of(0, 2)).x, 176 + 32);
    EXPECT_EQ(at(text_of(0, 2)).y, 84 + 64);
    EXPECT_EQ(at(numbered("<p%ue%u", 0, 3)).y, 84 + 96) << "the total starts a byte earlier";
    // Row 1 carries the marker of the second record place only; row 3 the flag 0x200's.
    EXPECT_TRUE(elements_with("E186").size() == 1 && elements_with("E189").empty());
    EXPECT_EQ(at("E186").y, 84 + 32 - 10);
    EXPECT_EQ(at("E186").palette, 3);
    EXPECT_EQ(at("E198").y, 84 + 96 - 10);
    // The count goes from 4 to 8 here, which is the next group of four retraces, and the palette
    // changes from 3 to 4.
    rig.run_frames(4);
    EXPECT_EQ(at("E186").palette, 4) << "the markers blink every four retraces";

    press(button::a);
    EXPECT_EQ(rig.fakes.calls_to("play_sound_effect").back().args, (std::vector<std::uint32_t>{4, 1, 128}));
    EXPECT_EQ(step(), address::result_screen_modes_2_8_finish);
}

TEST_F(AfterRace, the_mode_3_screen_stacks_its_record_rows_and_leaves_on_a_or_b_without_a_sound) {
    for (const std::uint16_t leave : {button::a, button::b}) {
        SCOPED_TRACE(leave);
        game::screen_result_s8_800E8835.set(rdram.base(), 0);
        game::record_flags_u16_8015FD1C.set(rdram.base(), 0x0004 | 0x0400);
        // A best time of 0 stands for no time and is drawn as the placeholder text; category 2
        // keeps the fixture's 3000.
        rdram.write_u32(game::best_laps_u32_8015FD30[0].address, 0);
        // Lap numbers count from 0, so 4 is drawn as P5. Category 1 gets no row, and category 2
        // moves up into its place at 84 + 32.
        rdram.write_u16(game::best_lap_numbers_s16_8015FD48[2].address, 4);
        open(3);
        ASSERT_GE(rig.run_until([&] { return step() == address::result_screen_mode3_wait_button; }, 40), 0);
        rig.run_frame();
        EXPECT_EQ(rig.object_with_id(0x4402), 0u);
        const auto labels = elements_with("C");
        ASSERT_EQ(labels.size(), 2u);
        EXPECT_EQ(labels[0].text, "C0L0");
        EXPECT_EQ(labels[0].y, 84 - 10);
        EXPECT_EQ(labels[1].text, "C2L0");
        EXPECT_EQ(labels[1].y, 84 + 32 - 10) << "the third category's row right below the first";
        EXPECT_EQ(elements_with(no_time_text).at(0).y, 84);
        EXPECT_EQ(elements_with("P5").at(0).y, 84 + 32 + 8);
        EXPECT_EQ(elements_with("T3000").at(0).x, 216);
        EXPECT_EQ(rig.fakes.calls_to("copy_light_set")[0].args,
                  (std::vector<std::uint32_t>{0x8011A5A0, 0x801C1580, 1}));
        EXPECT_FALSE(views_built().empty()) << "the car turns";

        // Taken just before the press, so only a sound made by leaving could change the count.
        const std::size_t sounds = rig.fakes.calls_to("play_sound_effect").size();
        press(leave);
        EXPECT_EQ(step(), address::result_screen_mode3_finish);
        EXPECT_EQ(rig.fakes.calls_to("play_sound_effect").size(), sounds);
        ASSERT_GE(run_until_answer(), 0);
        EXPECT_EQ(choice(), 0);
        rig.run_frame();
        clear_screens();
    }
}

TEST_F(AfterRace, record_entry_rows_show_the_icon_of_their_code_and_event_sprites_their_table) {
    // Code and time share the word: 0x13 selects an icon while the row still prints T5000, so the
    // top byte must be kept out of the time.
    rdram.write_u32(records_block + 4, 0x13000000u | 5000u);
    rdram.write_u32(records_block + 52, 0x10000000u | 7000u);  // no low bits: no icon
    game::variant_marker_u16_800E886E.set(rdram.base(), 0x1234);
    open(2);
    rig.run_frames(3);
    EXPECT_EQ(animations_drawn(0x4411), (std::vector<std::uint16_t>{car_picture(2, 2)}));
    EXPECT_EQ(elements_with("T5000").at(0).x, 56);
    EXPECT_EQ(elements_with("T7000").at(0).y, 180);
    // The comparison is exact, so it also shows that no record marker is drawn while the fixture's
    // lap numbers match no row.
    EXPECT_EQ(texts_of_frame(), (std::vector<std::string>{"R0L0", "p0e0", "R1L0", "p0e1", "R2L0", "p0e2", "E192",
                                                           "<p0e3", "E82", "s3", "T5000", "E83", "T7000"}))
        << "row a: label, language string, time; row b: label, time";
    EXPECT_EQ(elements_with("s3").at(0).y, 167);
    EXPECT_EQ(animations_drawn(0x4420),
              (std::vector<std::uint16_t>{event_label_animation(2), series_picture(2, true)}));
    // Without this the first screen's objects would go on drawing beside those of the second.
    clear_screens();

    rdram.write_u32(records_block + 4, 0);
    game::variant_marker_u16_800E886E.set(rdram.base(), 0);
    open(2);
    rig.run_frames(3);
    EXPECT_TRUE(animations_drawn(0x4411).empty());
    EXPECT_FALSE(elements_with(no_time_text).empty());
    EXPECT_EQ(animations_drawn(0x4420)[1], series_picture(2, false));
}

TEST_F(AfterRace, the_lap_list_scrolls_by_the_repeat_set_to_its_last_three_entries) {
    game::race_outcome_s16_80160910.set(rdram.base(), 2);
    game::race_class_s16_8015FC38.set(rdram.base(), 5);
    game::race_rules_s16_8015FC34.set(rdram.base(), 9);
    open(4);
    ASSERT_GE(rig.run_until([&] { return rig.object_with_id(0x4401) != 0; }, 5), 0);
    rig.run_frame();
    const auto rows = [&] { return elements_with("p1e"); };
    ASSERT_EQ(rows().size(), 3u) << "the second player's laps";
    EXPECT_EQ(rows()[0].text, "p1e0");
    EXPECT_EQ(rows()[0].x, 200);
    EXPECT_EQ(elements_with("#1").at(0).y, 100);
    EXPECT_EQ(elements_with("<p1e9").at(0).y, 174);
    EXPECT_EQ(elements_with("E192").at(0).y, 180);
    rig.repeat(button::down, 0);
    rig.run_frame();
    EXPECT_EQ(rows()[0].text, "p1e0") << "the outcome's pad drives it";
    // Three of five entries show at once, so the first row can go no further than 5 - 3 = 2. Two
    // of the four repeats scroll and sound; the other two meet the end and stay silent.
    for (int i = 0; i < 4; ++i) {
        rig.repeat(button::down, 1);
        rig.run_frame();
    }
    EXPECT_EQ(rows()[0].text, "p1e2");
    EXPECT_EQ(rows()[2].text, "p1e4");
    EXPECT_EQ(rig.fakes.calls_to("play_sound_effect").size(), 2u);
    EXPECT_EQ(elements_with("FOUR0").at(0).x, 64) << "the second player's title of game mode 4";

    // The arrows blink with the panel's own counter, 16 frames shown and 16 hidden.
    int up_shown = 0;
    // 32 frames are one whole blink period, so the sum is 16 wherever in the period the loop
    // begins. DOWN stays hidden because the list is at its end.
    for (int i = 0; i < 32; ++i) {
        rig.run_frame();
        up_shown += static_cast<int>(elements_with("UP").size());
        EXPECT_TRUE(elements_with("DOWN").empty());
    }
    EXPECT_EQ(up_shown, 16);
}

TEST_F(AfterRace, the_two_player_prompt_is_answered_on_the_outcomes_pad) {
    struct Case {
        std::int16_t mode;
        std::int16_t outcome;
        std::uint32_t pad;
    };
    // Mode 5 always takes the first pad, and so does an outcome without a winner.
    const Case cases[] = {{4, 2, 1}, {9, 1, 0}, {5, 2, 0}, {4, 3, 0}, {10, 7, 0}};
    game::replay_frames_left_s32_800E8848.set(rdram.base(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " outcome " << c.outcome);
        game::screen_result_s8_800E8835.set(rdram.base(), 0);
        game::race_outcome_s16_80160910.set(rdram.base(), c.outcome);
        open(c.mode);
        ASSERT_GE(rig.run_until([&] { return step() == address::result_screen_modes_4_5_9_10_prompt; }, 40), 0);
        // Outcome 7 still gets a prompt but not this object.
        EXPECT_EQ(rig.object_with_id(0x4010) != 0, c.outcome >= 1 && c.outcome <= 3);
        // The other pad goes first: had its A been accepted, the step would already have changed.
        press(button::a, 1 - c.pad);
        EXPECT_EQ(step(), address::result_screen_modes_4_5_9_10_prompt);
        press(button::a, c.pad);
        EXPECT_EQ(step(), address::result_screen_modes_4_5_9_10_finish);
        ASSERT_GE(run_until_answer(), 0);
        // A accepts the choice the prompt starts with, as nothing moved it.
        EXPECT_EQ(choice(), -3);
        rig.run_frame();
        clear_screens();
    }
}

TEST_F(AfterRace, without_the_prompt_a_or_b_on_either_of_the_first_two_pads_ends_the_two_player_screen) {
    game::replay_frames_left_s32_800E8848.set(rdram.base(), 1);
    // The replay count is set as in the prompt test, yet with this class the screen goes to the
    // plain button wait and the choice is 0 from the start.
    game::race_class_s16_8015FC38.set(rdram.base(), 24);
    game::race_outcome_s16_80160910.set(rdram.base(), 3);
    open(5);
    ASSERT_GE(rig.run_until([&] { return step() == address::result_screen_modes_4_5_9_10_wait_button; }, 40), 0);
    EXPECT_EQ(choice(), 0);
    EXPECT_FALSE(elements_with("E84").empty());
    // Mode 5's prompt listens to the first pad alone; this wait takes the second one too.
    press(button::b, 1);
    EXPECT_EQ(step(), address::result_screen_modes_4_5_9_10_finish);
    ASSERT_GE(run_until_answer(), 0);
}

}  // namespace
