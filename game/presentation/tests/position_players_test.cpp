// The position races of game modes 4 and 5 on scripted laps: their start waits, the order of the
// race-over test and the lap count, the car's mark by place, the finished mode-4 player racing on
// without a HUD, and the race-over step's three outcomes.

#include <utility>

#include "game/race_setup.h"
#include "scripted_race.h"

namespace {

using namespace presentation_test;
namespace address = game::address;

class PositionRaces : public ScriptedRace {
protected:
    PositionRaces() {
        // The HUDs count checkpoints and laps in one routine: the scripted lap is counted there.
        fakes.bind(address::update_checkpoints_and_laps, "update_checkpoints_and_laps",
                   [this](std::uint8_t*, vantor::RegisterContext*) {
                       // Taking the flag clears it, so a scripted lap is counted once even if the
                       // HUD calls this routine again on later frames.
                       if (std::exchange(lap_completes, false)) {
                           race.player.laps_done().set(static_cast<std::int16_t>(race.player.laps_done().get() + 1));
                       }
                   });
        // Modes 4 and 5 get different formats, suffixes and labels, so a text on the screen tells
        // which mode's data was read. The lap texts are the same for both and for all three
        // languages.
        rdram.write_string(game::mode4_position_format_800AA954, "P%d");
        rdram.write_string(game::mode4_position_suffix_800AA958, "TH");
        rdram.write_string(game::mode4_position_label_800AA95C, "POS");
        rdram.write_string(game::mode5_position_format_800AA990, "Q%d");
        rdram.write_string(game::mode5_position_suffix_800AA994, "ND");
        rdram.write_string(game::mode5_position_label_800AA998, "PLACE");
        for (std::size_t language = 0; language < 3; ++language) {
            rdram.write_string(game::mode4_lap_formats_800AA960[language], "LAP %d");
            rdram.write_string(game::mode4_laps_to_run_formats_800AA968[language], "/%d");
            rdram.write_string(game::mode5_lap_formats_800AA99C[language], "LAP %d");
            rdram.write_string(game::mode5_laps_to_run_formats_800AA9A4[language], "/%d");
        }
        race.player.hud_base().set(10.0f);
        game::position_marks_s16_8015FD8E.set(rdram.base(), 0);
        car(race).state().set(0x10);
    }
};

TEST_F(PositionRaces, mode_4_counts_its_start_wait_by_333_a_frame_and_mode_5_by_the_real_frame_time) {
    // A frame time other than 333 separates the two ways of counting: 91 frames of 333 make 30303,
    // and 60 frames of 500 make 30000.
    game::frame_time_s16_800DB24A.set(rdram.base(), 500);
    const std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, int> cases[] = {
        {address::start_mode4_player, address::mode4_wait_step, address::mode4_ready_step, 91},
        {address::start_mode5_player, address::mode5_wait_step, address::mode5_ready_step, 60},
    };
    for (const auto& [start, wait, ready, frames] : cases) {
        SCOPED_TRACE(frames);
        // Both cases reuse the same player. Setting its callback to the start step and running one
        // frame brings it to the wait, and that frame isn't counted.
        race.player.set_callback(start);
        frame();
        int counted = 0;
        // The limit of 200 ends the loop when the step never changes, and the check of the count
        // then fails.
        while (step() == wait && counted < 200) {
            frame();
            ++counted;
        }
        EXPECT_EQ(counted, frames);
        EXPECT_EQ(step(), ready);
        EXPECT_EQ(game::recorded_start_frames_s16_8016090C.get(rdram.base()), frames);
    }
}

TEST_F(PositionRaces, mode_4_tests_the_race_over_before_the_lap_and_mode_5_after_it) {
    struct Case {
        std::uint32_t race_step;
        std::int16_t laps_after;
        std::uint8_t finishers;
        std::uint32_t car_pending;
    };
    // The lap and the race's end fall on the same frame. Mode 4 leaves at once: the laps stay 2,
    // no finisher is added and the car gets no new step. Mode 5 counts the lap first, so the
    // player finishes with 3 laps, becomes the first finisher and has its car handed to the
    // automatic drive.
    const Case cases[] = {
        {address::mode4_race_step, 2, 0, 0},
        {address::mode5_race_step, 3, 1, address::auto_drive_start_step},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.laps_after);
        // Everything the case before may have changed is put back: the finishers at 0x121, the
        // car's pending step and flags, the pause mask and the laps. The result at 0x123 is what
        // tells the race step that the race is over.
        rdram.write_u8(race.scene + 0x121, 0);
        rdram.write_u8(race.scene + 0x123, 2);  // the other player has won
        car(race).set_pending_callback(0);
        car(race).set_flags(0);
        game::pause_mask_u16_8015FC30.set(rdram.base(), 1);
        race.player.laps_done().set(2);
        race.player.set_callback(c.race_step);
        frame(-1, true);
        EXPECT_EQ(step(), address::race_over_step);
        EXPECT_EQ(race.player.laps_done().get(), c.laps_after);
        EXPECT_EQ(scene_byte(0x121), c.finishers);
        EXPECT_EQ(game::pause_mask_u16_8015FC30.get(rdram.base()) & 1, 0);
        EXPECT_EQ(car(race).pending_callback(), c.car_pending);
        // The flag 0x8000 goes with the pending step: both are set in mode 5 and neither in mode
        // 4.
        EXPECT_EQ((car(race).flags() & 0x8000) != 0, c.car_pending != 0);
    }
}

TEST_F(PositionRaces, the_mode_4_hud_marks_the_car_by_place_only_when_marks_are_on) {
    struct Case {
        std::int16_t marks;
        std::int16_t place;
        std::uint32_t state;
        const char* position_text;
    };
    // Bit 0x200 of the car's state is the mark. With marks off it stays clear even in second
    // place; with marks on, first place has it clear and third place has it set. The position
    // text's palette follows the place alone: 8 for first, 9 for the others.
    const Case cases[] = {
        {0, 1, 0x10, "P1@272,28 3/8"},
        {0, 2, 0x10, "P2@272,28 3/9"},
        {1, 1, 0x10, "P1@272,28 3/8"},
        {1, 3, 0x210, "P3@272,28 3/9"},
    };
    race.player.set_callback(address::mode4_race_step);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position_text);
        game::position_marks_s16_8015FD8E.set(rdram.base(), c.marks);
        // With marks on, the car starts in the opposite state to the one expected: 0x210 for first
        // place and 0x10 for third. The HUD must therefore really clear or set the bit for the
        // check to pass.
        car(race).state().set(c.marks != 0 && c.place == 1 ? 0x210 : 0x10);
        position = c.place;
        frame();
        EXPECT_EQ(car(race).state().get(), c.state);
        EXPECT_TRUE(frame_shows(c.position_text));
        EXPECT_TRUE(frame_shows("TH@280,28 3/9") && frame_shows("POS@258,34 0/0"));
        EXPECT_TRUE(frame_shows("LAP 1@24,106 0/3") && frame_shows("/3@64,106 0/6"));
    }
    EXPECT_EQ(step(), address::mode4_race_step);
}

TEST_F(PositionRaces, a_finished_mode_4_player_races_on_without_a_hud_until_the_race_is_declared_over) {
    race.player.set_callback(address::mode4_race_step);
    // Two laps are done and the next frame completes the third of three, which makes the player a
    // finisher. Its step stays the race step, because no result stands at 0x123 yet.
    race.player.laps_done().set(2);
    frame(-1, true);
    EXPECT_EQ(step(), address::mode4_race_step);
    EXPECT_EQ(scene_byte(0x121), 1);
    EXPECT_EQ(game::pause_mask_u16_8015FC30.get(rdram.base()), 0);
    frame();
    EXPECT_FALSE(frame_shows("P1")) << "no HUD once all laps are run";
    EXPECT_EQ(step(), address::mode4_race_step);
    // Writing the result is enough: the next frame leaves the race step, with no further lap
    // completed.
    rdram.write_u8(race.scene + 0x123, 1);
    frame();
    EXPECT_EQ(step(), address::race_over_step);
}

TEST_F(PositionRaces, the_race_over_step_shows_the_dead_heat_before_the_players_own_win_and_else_line_127) {
    struct Case {
        std::uint8_t result;
        std::uint32_t caption;
        std::uint32_t next;
        std::int32_t wait;
    };
    const Case cases[] = {
        {0x43, address::show_caption_line_128, address::race_over_orbit_step, 30000},
        {0x41, address::show_caption_line_128, address::race_over_orbit_step, 30000},
        {0x01, address::show_caption_line_126, address::race_over_orbit_step, 30000},
        {0x02, address::show_caption_line_127, address::race_over_view_step, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.result));
        rdram.write_u8(race.scene + 0x123, c.result);
        // The counts are taken before the frame because calls and caption objects from the earlier
        // cases remain. The checks below look at what this one frame added: one caption, and
        // either one orbit update or one view update.
        const std::size_t orbits = fakes.count("update_orbit_finish_camera");
        const std::size_t views = fakes.count("update_player_view");
        const std::size_t captions = children_starting(c.caption);
        race.player.set_callback(address::race_over_step);
        frame();
        EXPECT_EQ(step(), c.next);
        EXPECT_EQ(race.player.finish_wait().get(), c.wait);
        EXPECT_EQ(children_starting(c.caption) - captions, 1u);
        const bool orbit = c.next == address::race_over_orbit_step;
        EXPECT_EQ(fakes.count("update_orbit_finish_camera") - orbits, orbit ? 1u : 0u);
        EXPECT_EQ(fakes.count("update_player_view") - views, orbit ? 0u : 1u);
    }
}

}  // namespace
