// The series: the opponents page and its draws, the series settings page, the controller-pak
// load of a saved series, and the made-up times of the computer-driven participants.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "front_end_fixture.h"
#include "game/flow.h"
#include "game/flow_chains.h"
#include "game/loader.h"
#include "game/race.h"
#include "game/scheduler.h"
#include "game/system_library.h"

namespace {

using namespace front_end_test;
namespace address = game::address;

// Selects the table entries the tests depend on. The Series fixture stores both numbers as the
// track number and race level, and writes the reference times at word 2 and the rating scale at
// index 1, so a change here moves the inputs and the lookups together.
constexpr std::int16_t series = 2;
constexpr std::int16_t level = 1;
constexpr std::uint32_t reference_race_time = 100000;
constexpr std::uint32_t reference_lap_time = 60000;
// Both tables hold sixteen floats and lie 64 bytes apart, so a seventeenth entry of the first
// would already be the first entry of the second. A draw of 10 picks entry 10, which is why tests
// change the word at + 4 * 10 to affect participant 1.
constexpr std::uint32_t series_spreads = 0x801C1694;
constexpr std::uint32_t course_spreads = 0x801C16D4;

// Keeps the inputs simple enough to work out times by hand: the cruise factors and both spread
// tables are 1, so the factor is just the 0.98f rating scale. A time is the reference, plus (1 -
// factor) times the reference cut to a whole number, plus the draw's remainder by 1000. For
// participant 1 that is 100000 + 1999 + 10 = 102009, with 1999 and not 2000 because 0.98f lies
// slightly above 0.98.
class Series : public FrontEndTest {
protected:
    Series() {
        rig.bind(address::next_random, next_random);
        // The draw replaces the seed, so the sequence depends on how many draws came before. A
        // test that simulates twice has to set the seed to 1 again to get 10 as the first draw.
        game::random_seed_u32_800A81E0.set(rdram.base(), 1);  // draws 10, 451, 815860, ...
        game::random_salt_u32_800E8830.set(rdram.base(), 0);
        rdram.write_u16(game::track_number_s16_800E8868.address, series);
        rdram.write_u16(game::race_level_s16_8015FC3A.address, level);
        rdram.write_f32(game::level_rating_scales_f32_80091A48[level].address, 0.98f);
        // Giving entry i the model i lets a test tell from a stored model which entry it came
        // from. Base constructors run first, so Standings can later overwrite these with i + 1.
        for (std::uint16_t i = 0; i < 8; ++i) {
            rdram.write_u16(game::entrant_model_u16_800E8858[i].address, i);
            rdram.write_f32(game::cruise_factors_f32_800919D4[i].address, 1.0f);
        }
        for (std::uint32_t k = 0; k < 16; ++k) {
            rdram.write_f32(series_spreads + 4 * k, 1.0f);
            rdram.write_f32(course_spreads + 4 * k, 1.0f);
        }
        rdram.write_u32(0x801C1670 + 4 * series, reference_race_time);
        rdram.write_u32(0x801C175C + 4 * series, reference_lap_time);
        rdram.write_u16(game::flow_cleared_u16_8015FD64.address, 0);
        // The simulation routines run as the step of some object, so an idle one is kept for
        // run_as. The member's default of 0 is applied before this body runs and does not undo the
        // assignment.
        object = enter(address::empty_step);
    }
    // Reads the table of race times, one word per participant with the player at 0. 0xFFFFFFFF
    // stands for no time, and the top byte of a word can carry laps behind, as in 0x02000000 | 5.
    std::uint32_t time(std::uint32_t participant) const { return rdram.read_u32(0x8015FC48 + 4 * participant); }
    void simulate(vantor::GameFunction* routine) { run_as(object, routine); }

    std::uint32_t object = 0;
};

// The factor must stay a float product. (1 - 0.98980003595) * 100000 is 1019.996, cut to 1019, and
// the draw of 10 makes it 101029. Working with exactly 0.9898 would give 1020 and a time one
// higher.
TEST_F(Series, whole_race_times_keep_the_consoles_precision_and_draw_once_per_participant) {
    rdram.write_u32(0x8015FC48, 4321);
    rdram.write_f32(series_spreads + 4 * 10, 1.01f);  // 0.98f * 1.01f = 0.98980003595f
    simulate(simulate_rival_times_by_series);
    EXPECT_EQ(time(0), 4321u);  // the player's own
    EXPECT_EQ(time(1), 101029u);
    EXPECT_EQ(time(2), 102450u);  // 1999 + 451
    // The third draw is 815860 and only its remainder by 1000 is added, so a positive draw never
    // adds more than 999.
    EXPECT_EQ(time(3), 102859u);  // 1999 + 860

    // The fast condition takes the first eight entries only (10 & 7 = 2) and its own factor.
    game::random_seed_u32_800A81E0.set(rdram.base(), 1);
    // Entry 10 still holds 1.01f from above, which is what makes this case telling: 100000 + 1999
    // + 10 = 102009 can only come from entry 2 with its 1.0f, while entry 10 would give 101029
    // again.
    rdram.write_u16(game::flow_cleared_u16_8015FD64.address, 7);
    rdram.write_f64(0x801CB088, 1.0);
    simulate(simulate_rival_times_by_series);
    EXPECT_EQ(time(1), 102009u);
}

// The salt and the first draw add up to -1244 + 10 = -1234. A C++ remainder takes the sign of its
// dividend, so -1234 % 1000 is -234 and the time drops to 101765. An unsigned or floored remainder
// would break this result.
TEST_F(Series, a_negative_draw_takes_its_remainder_below_the_formula) {
    game::random_salt_u32_800E8830.set(rdram.base(), static_cast<std::uint32_t>(-1244));  // v = -1234
    simulate(simulate_rival_times_by_series);
    EXPECT_EQ(time(1), 100000u + 1999u - 234u);
}

// One spread of 0 makes the whole factor 0, which is answered with the no-time value instead of a
// computed time. Participant 2 still gets 451, the second draw. If the first were skipped for
// participant 1, participant 2 would receive the 10 and end at 102009.
TEST_F(Series, a_zero_factor_gives_no_time_by_course_and_still_uses_its_draw) {
    rdram.write_f32(course_spreads + 4 * 10, 0.0f);
    simulate(simulate_rival_times_by_course);
    EXPECT_EQ(time(1), 0xFFFFFFFFu);
    EXPECT_EQ(time(2), 102450u);
}

// The top byte of a stored time counts laps behind and the low 24 bits hold the time so far. With
// 3 as the race rules value, a byte of 3 means lap 3 - 3 = 0 and leaves one lap up to the target
// of 1, while a byte of 1 means lap 2 and leaves none. The result carries no top byte, so
// 0x01000007 becomes 7.
TEST_F(Series, the_standings_complete_the_laps_left_and_keep_the_strictly_fastest_lap) {
    rdram.write_f32(game::level_rating_scales_f32_80091A48[level].address, 1.0f);
    rdram.write_u16(game::race_class_s16_8015FC38.address, 1);  // laps to simulate up to
    rdram.write_u16(game::race_rules_s16_8015FC34.address, 3);
    rdram.write_u32(0x8015FC48 + 4, 5);                    // from lap 0
    rdram.write_u32(0x8015FC48 + 8, 0x03000000u | 100u);   // 3 back from lap 3: from lap 0
    for (std::uint32_t i = 3; i < 8; ++i) {
        rdram.write_u32(0x8015FC48 + 4 * i, 0x01000000u | 7u);  // lap 2: nothing left
    }
    // Participant 1's lap (58800 + 10 + 3000) equals the fastest so far: the holder stays.
    game::best_lap_time_u32_8015FD24.set(rdram.base(), 61810);
    // Model 99 and index 5 match no participant's result here, so a missing write would show.
    // Participant 2's lap of 58200 + 451 + 3000 = 61651 beats 61810 and takes over time, model and
    // index together.
    game::best_lap_model_s16_8015FD20.set(rdram.base(), 99);
    game::best_lap_index_s16_8015FD1E.set(rdram.base(), 5);
    simulate(simulate_rival_times_for_standings);
    EXPECT_EQ(time(1), 5u + 61810u);
    EXPECT_EQ(time(2), 100u + 58200u + 451u + 3000u);
    EXPECT_EQ(time(3), 7u);
    EXPECT_EQ(game::best_lap_time_u32_8015FD24.get(rdram.base()), 61651u);
    EXPECT_EQ(game::best_lap_model_s16_8015FD20.get(rdram.base()), 2u);
    EXPECT_EQ(game::best_lap_index_s16_8015FD1E.get(rdram.base()), 0);
    // Participants 3 to 7 have no lap left and must not draw. One draw for them would move the
    // seed past 451 and shift the random numbers of whatever runs next.
    EXPECT_EQ(game::random_seed_u32_800A81E0.get(rdram.base()), 451u);  // two draws: 10, 451
}

// The pool is sixteen halfwords. Entries 0 to 13 hold their own number while that car is free and
// 0xFFFF once it is taken. Entries 14 and 15 belong to no car and stay 0xFFFF, so a number from 0
// to 15 can index the pool without leaving it.
constexpr std::uint32_t pool = 0x801C0550;
constexpr std::int16_t player_car = 5;

class OpponentsPage : public Series {
protected:
    OpponentsPage() {
        menus().set_value(game::MenuState::car_cursor, player_car);
        // Entries 0 to 13 are not written here, so after a draw they show what the page's own
        // routine put there. The edit test starts past the draw and has to fill them itself.
        rdram.write_u16(pool + 28, 0xFFFF);
        rdram.write_u16(pool + 30, 0xFFFF);
    }
    std::int16_t slot(std::uint32_t k) const {
        return static_cast<std::int16_t>(rdram.read_u16(game::entrant_model_u16_800E8858[k].address));
    }
    // The player's car and the seven opponents are eight different cars of 0..13, the pool holds
    // exactly the others, and the last slot stays empty.
    void expect_consistent() const {
        // The set starts with the player's car. Inserting a value it already holds changes
        // nothing, so a size of 8 after seven inserts proves that no opponent repeats another one
        // or the player.
        std::set<std::int16_t> cars{player_car};
        for (std::uint32_t k = 0; k < 7; ++k) {
            EXPECT_GE(slot(k), 0);
            EXPECT_LE(slot(k), 13);
            cars.insert(slot(k));
        }
        EXPECT_EQ(cars.size(), 8u);
        EXPECT_EQ(slot(7), -1);
        for (std::int16_t car = 0; car < 14; ++car) {
            const auto entry = static_cast<std::int16_t>(rdram.read_u16(pool + 2 * static_cast<std::uint32_t>(car)));
            // Checking free and taken cars alike catches both ways the pool can go out of step: a
            // car in use that is still offered, and an unused car that was never given back.
            EXPECT_EQ(entry, cars.contains(car) ? -1 : car) << car;
        }
        EXPECT_EQ(rdram.read_u16(pool + 28), 0xFFFF);
        EXPECT_EQ(rdram.read_u16(pool + 30), 0xFFFF);
    }
    // The draw happens in the first frame of the slide, so the slots can be read on return. The
    // page itself still has to travel from 864 to 1152, and callers that need it at rest run
    // twenty more frames.
    std::uint32_t open_page() {
        const std::uint32_t entry = resting_page(864.0, address::slide_to_opponents_page);
        rig.run_frame();
        return entry;
    }
    std::int16_t candidate() { return menus().value(game::MenuState::opponents_shown_car); }
    std::uint8_t live_sprite_brightness(std::uint32_t id) { return sprite(rig.object_with_id(id)).brightness(); }
};

// The slots follow the low four bits of the draws: 10 & 15 = 10, 451 & 15 = 3 and 815860 & 15 = 4.
// A number that hits the player's car 5, a car already drawn, or 14 or 15 finds 0xFFFF in the pool
// and offers no car.
TEST_F(OpponentsPage, the_draw_takes_seven_different_cars_in_the_generators_order) {
    const std::uint32_t entry = open_page();
    EXPECT_EQ(slot(0), 10);
    EXPECT_EQ(slot(1), 3);
    EXPECT_EQ(slot(2), 4);
    expect_consistent();
    EXPECT_EQ(candidate(), 10);
    EXPECT_EQ(menus().value(game::MenuState::opponents_cursor), 2);
    EXPECT_EQ(scroller(entry).frame_picture(), 277);
    EXPECT_EQ(scroller(entry).target(), 864.0 + 288.0);
    for (std::uint32_t id : {0x4A01u, 0x4A02u, 0x4A03u, 0x4A12u, 0x4A13u, 0x4A14u, 0x4A21u, 0x4A28u}) {
        EXPECT_NE(rig.object_with_id(id), 0u) << id;
    }
    rig.run_frames(20);
    EXPECT_EQ(scroller(entry).callback(), address::run_opponents_page);
    EXPECT_NE(rig.object_with_id(0x4A30), 0u);  // the car preview
}

// Slot k is filled in frame 1 + 5k of the redraw: slot 0 in frame 1, slot 5 in frame 26, slot 6 in
// frame 31. The page takes over again in frame 36, five frames after the last slot. The frames run
// below, 1 + 29 + 1 + 4 + 1, add up to exactly that.
TEST_F(OpponentsPage, drawing_again_fills_a_slot_every_five_frames_then_hands_back) {
    const std::uint32_t entry = open_page();
    rig.run_frames(20);
    menus().set_value(game::MenuState::opponents_cursor, 1);
    rig.press(button::a);
    rig.run_frame();
    ASSERT_EQ(scroller(entry).callback(), address::redraw_opponents);
    // The page status is 2 during a redraw, 3 during an edit and 0 once the page is back at rest.
    EXPECT_EQ(scroller(entry).page_status(), 2);
    const std::int16_t old_slot6 = slot(6);
    rig.run_frame();  // slot 0 in the first frame
    EXPECT_EQ(scroller(entry).opponents_slot(), 0);
    EXPECT_EQ(candidate(), slot(0));
    rig.run_frames(29);
    EXPECT_EQ(scroller(entry).opponents_slot(), 5);
    EXPECT_EQ(slot(6), old_slot6);  // kept until drawn again
    rig.run_frame();  // thirty frames after slot 0
    EXPECT_EQ(scroller(entry).opponents_slot(), 6);
    // The slots and the pool are compared only now, because until slot 6 is drawn the later slots
    // still hold cars of the previous draw.
    expect_consistent();
    rig.run_frames(4);
    EXPECT_EQ(scroller(entry).callback(), address::redraw_opponents);
    rig.run_frame();
    EXPECT_EQ(scroller(entry).callback(), address::run_opponents_page);
    EXPECT_EQ(scroller(entry).page_status(), 0);
    EXPECT_EQ(menus().value(game::MenuState::opponents_cursor), 2);
}

// Slot 0 starts with car 13, and cars 1 to 7 are taken by the other opponents and the player.
// Right goes past 13 to 0, then skips 1 to 7 and lands on 8. Left returns to 0, wraps to 13, which
// went back into the pool when it was given up, and then reaches 12. Pool and slot change in the
// same step, so they agree after each press.
TEST_F(OpponentsPage, an_edit_steps_over_taken_cars_and_wraps_around_the_fourteen) {
    const std::uint32_t entry = resting_page(1152.0, address::run_opponents_page);
    const std::int16_t opponents[] = {13, 1, 2, 3, 4, 6, 7};
    for (std::uint16_t car = 0; car < 14; ++car) {
        rdram.write_u16(pool + 2 * car, car);
    }
    rdram.write_u16(pool + 2 * player_car, 0xFFFF);
    for (std::uint32_t k = 0; k < 7; ++k) {
        rdram.write_u16(game::entrant_model_u16_800E8858[k].address, static_cast<std::uint16_t>(opponents[k]));
        rdram.write_u16(pool + 2 * static_cast<std::uint32_t>(opponents[k]), 0xFFFF);
    }
    rdram.write_u16(game::entrant_model_u16_800E8858[7].address, 0xFFFF);
    menus().set_value(game::MenuState::opponents_cursor, 0);
    rig.press(button::a);
    rig.run_frame();
    ASSERT_EQ(scroller(entry).callback(), address::edit_opponent);
    EXPECT_EQ(scroller(entry).opponents_slot(), 0);
    EXPECT_EQ(scroller(entry).page_status(), 3);

    struct Step {
        std::uint16_t direction;
        std::int16_t car;
    };
    for (const Step step : {Step{button::right, 0}, Step{button::right, 8}, Step{button::left, 0},
                            Step{button::left, 13}, Step{button::left, 12}}) {
        rig.repeat(step.direction);
        rig.run_frame();
        EXPECT_EQ(slot(0), step.car);
        EXPECT_EQ(candidate(), step.car);
        expect_consistent();
    }
    // B does not end the edit. Only A does, and it moves the slot number into the remembered slot
    // and sets the edited slot to -1, meaning none.
    rig.press(button::b);
    rig.run_frame();
    EXPECT_EQ(scroller(entry).callback(), address::edit_opponent);
    rig.press(button::a);
    rig.run_frame();
    EXPECT_EQ(scroller(entry).callback(), address::run_opponents_page);
    EXPECT_EQ(scroller(entry).opponents_remembered_slot(), 0);
    EXPECT_EQ(scroller(entry).opponents_slot(), -1);
}

TEST_F(OpponentsPage, the_rows_show_their_cars_and_the_edited_row_the_candidate) {
    const std::uint32_t entry = open_page();
    rig.run_frames(20);
    auto row_draw = [&](std::uint32_t id) { return rig.fakes.draws_of(id); };
    // The row of slot k is object 0x4A21 + k, so 0x4A22 shows slot 1 and 0x4A28 shows slot 7,
    // which a draw leaves at -1.
    const auto drawn = row_draw(0x4A22);
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn.back().animation, opponent_row_picture(3));  // slot 1 holds car 3
    EXPECT_TRUE(row_draw(0x4A28).empty());                                   // the empty slot
    EXPECT_TRUE(row_draw(0x4A12).empty());                                   // no edit

    // Editing the empty slot: it shows the candidate, with its picture and marks beside it.
    scroller(entry).set_opponents_slot(7);
    scroller(entry).set_page_status(3);
    menus().set_value(game::MenuState::opponents_shown_car, 2);
    // Dropping the recorded frames makes a size of 1 below mean one draw in the next frame.
    // Otherwise the draws of the twenty frames before would count too.
    rig.fakes.forget_frames();
    rig.run_frame();
    ASSERT_EQ(row_draw(0x4A28).size(), 1u);
    EXPECT_EQ(row_draw(0x4A28).back().animation, opponent_row_picture(2));
    EXPECT_EQ(live_sprite_brightness(0x4A28), 255);
    EXPECT_EQ(live_sprite_brightness(0x4A22), 128);
    ASSERT_EQ(row_draw(0x4A12).size(), 1u);
    EXPECT_EQ(row_draw(0x4A12).back().animation, car_picture(2, 2));
    EXPECT_EQ(row_draw(0x4A13).size(), 1u);
}

class SeriesSettingsPage : public Series {};

// Items 0 to 2 are settings, and A on them only moves the cursor to item 3 while the page keeps
// its routine. The loop leaves the cursor on 3, and the last press depends on that to start the
// series.
TEST_F(SeriesSettingsPage, a_on_a_setting_jumps_to_the_start_row_and_a_there_starts_the_series) {
    const std::uint32_t entry = resting_page(1440.0, address::run_series_settings_page);
    for (std::int16_t item = 0; item < 3; ++item) {
        menus().set_value(game::MenuState::series_settings_cursor, item);
        rig.press(button::a);
        rig.run_frame();
        EXPECT_EQ(menus().value(game::MenuState::series_settings_cursor), 3) << item;
        EXPECT_EQ(scroller(entry).callback(), address::run_series_settings_page);
    }
    rig.press(button::a);
    rig.run_frame();
    EXPECT_EQ(menus().reentry(), 0x801A3354u);
    EXPECT_EQ(scroller(entry).callback(), 0x801A6118u);
}

// The pak load screen answers the request (loaded) or its negative (cancelled) in its first step.
std::int16_t pak_answer = 0;
// Bound as a plain routine, it can capture nothing, so the answer reaches it through pak_answer.
// It then switches its own object to the empty step so that it answers once. If it kept running,
// it would write the answer again after the page had dealt with it.
void fake_pak_load_screen(std::uint8_t* rdram, vantor::RegisterContext*) {
    game::menu_state(rdram).set_value(game::MenuState::called_screen_answer, pak_answer);
    game::GameObject{rdram, game::current_object_u32_800DB5D0.get(rdram)}.set_callback(address::empty_step);
}

class PakLoad : public Series {
protected:
    PakLoad() { rig.bind(address::start_pak_load_flow, fake_pak_load_screen); }
    std::uint32_t load(std::int16_t answer) {
        // Has to be set before any frame runs, since the load screen reads it in its first step.
        // The two frames at the end give that screen time to answer and the waiting page time to
        // react.
        pak_answer = answer;
        const std::uint32_t entry = resting_page(576.0, address::start_pak_load_hand_off);
        EXPECT_GT(run_until_step(entry, address::wait_for_pak_load_screen), 0);
        EXPECT_EQ(menus().value(game::MenuState::called_screen_request), 2);
        EXPECT_NE(rig.object_with_id(0x6000), 0u);
        rig.run_frames(2);
        return entry;
    }
};

TEST_F(PakLoad, a_cancel_fades_back_in_on_the_series_page) {
    const std::uint32_t entry = load(-2);
    EXPECT_EQ(scroller(entry).callback(), address::wait_fade_then_return_after_pak);
    EXPECT_EQ(scroller(entry).x(), 576.0);
    EXPECT_GT(run_until_step(entry, address::run_series_page), 0);
    EXPECT_EQ(rig.fakes.frame().fade_state, 0);
}

// The two settings are used differently. Setting 0 is the race level itself, so 2 arrives as 2.
// Setting 1 is an index into the lap counts, so 3 arrives as the fourth entry, 24, in the race
// class.
TEST_F(PakLoad, a_loaded_series_starts_game_mode_1_with_its_settings) {
    const std::int16_t lap_counts[] = {3, 5, 8, 24};
    for (std::uint32_t k = 0; k < 4; ++k) {
        rdram.write_u16(0x801C05B0 + 2 * k, static_cast<std::uint16_t>(lap_counts[k]));
    }
    game::race_settings(rdram.base()).set_series_setting(0, 2);
    game::race_settings(rdram.base()).set_series_setting(1, 3);
    load(2);
    EXPECT_EQ(game::game_mode_s16_800E884C.get(rdram.base()), 1);
    EXPECT_EQ(game::race_class_s16_8015FC38.get(rdram.base()), 24);
    EXPECT_EQ(game::race_level_s16_8015FC3A.get(rdram.base()), 2);
    EXPECT_EQ(game::screen_result_s8_800E8835.get(rdram.base()), 2);
    EXPECT_EQ(game::menu_state(rdram.base()).reentry(), 0x801A3354u);
    const auto kills = rig.fakes.calls_to("queue_object_kill_range");
    // Other kill ranges may be queued as well, so the list is searched for this one. The load
    // screen's object 0x6000 lies outside 0x4000 to 0x4FFF and is not covered by it.
    EXPECT_NE(std::find(kills.begin(), kills.end(), testsupport::RoutineCall{"queue_object_kill_range", {0x4000, 0x4FFF}}),
              kills.end());
}

// Replaces the screen's formats with ones that start with a telling letter, so tests can find
// places by P and times by T among the drawn elements. Lengths matter: "P%u" with its terminator
// takes the four bytes from 0x801CAEFC and ends right where the time format begins, so a longer
// text would run into it.
class SeriesResult : public Series {
protected:
    SeriesResult() {
        rdram.write_u16(game::quit_option_u16_8015FD84.address, 2);  // no simulation
        rdram.write_u16(game::event_number_s16_800E886A.address, 2);
        for (std::uint32_t row = 0; row < 6; ++row) {
            rdram.write_u16(0x801C1754 + 2 * row, static_cast<std::uint16_t>(100 + 20 * row));
        }
        rdram.write_string(0x801CAEFC, "P%u");
        rdram.write_string(0x801CAF00, "T%u:%u.%u");
        for (const std::uint32_t format : {0x801CAED0u, 0x801CAEDCu, 0x801CAEECu}) {
            rdram.write_string(format, "R%u");
        }
        const std::uint32_t element_words[] = {0x801CAEF8, 0x801CAF10, 0x801CAF14};  // heading, arrows
        for (std::uint32_t k = 0; k < 3; ++k) {
            rdram.write_u32(element_words[k], language_text(140 + k));
        }
        for (std::uint32_t n = 0; n < 14; ++n) {
            rdram.write_u32(0x801C1610 + 4 * n, language_text(100 + n));
            rdram.write_u16(0x8008EC10 + 2 * n, static_cast<std::uint16_t>(n % 6));
        }
        for (std::uint32_t m = 0; m < 6; ++m) {
            rdram.write_u32(0x801C15F8 + 4 * m, language_text(120 + m));
        }
        for (std::uint32_t s = 0; s < 24; ++s) {
            rdram.write_u32(0x801C1594 + 4 * s, language_text(130));
        }
    }
    // The text "E<n>" of the localised table.
    std::uint32_t language_text(std::uint32_t n) const {
        return rdram.read_u32(game::language_element_table_80093850 + game::LanguageElement::size * n);
    }
    void set_times(const std::vector<std::uint32_t>& times) {
        for (std::uint32_t i = 0; i < times.size(); ++i) {
            rdram.write_u32(0x8015FC48 + 4 * i, times[i]);
        }
    }
    // Places count from 0 and are read as signed, so a stored 0xFFFF comes back as -1, a
    // participant without a place.
    std::vector<std::int16_t> positions(std::uint32_t table) const {
        std::vector<std::int16_t> out;
        for (std::uint32_t i = 0; i < 8; ++i) {
            out.push_back(static_cast<std::int16_t>(rdram.read_u16(table + 2 * i)));
        }
        return out;
    }
    // Collects the place column at x 32 in drawing order, which follows the participants' indices
    // and not the rows on the screen.
    std::vector<std::string> places_shown() const {
        std::vector<std::string> out;
        for (const auto& element : rig.fakes.frame().elements) {
            if (element.x == 32 && element.text.starts_with("P")) {
                out.push_back(element.text);
            }
        }
        return out;
    }
};

// Participant 4 leads with 1000, then comes 6 with 2000. The three times of 3000 go to 1, 2 and 7
// in index order as places 2, 3 and 4. The player follows with 5000, then 5 with 7000, and 3
// without a time is last at place 7.
TEST_F(SeriesResult, ties_go_to_the_lower_index_and_no_time_ranks_last) {
    set_times({5000, 3000, 3000, 0xFFFFFFFF, 1000, 7000, 2000, 3000});
    const std::uint32_t screen = enter(address::start_series_race_result_screen);
    rig.run_frame();
    const std::vector<std::int16_t> expected{5, 2, 3, 7, 0, 6, 1, 4};
    EXPECT_EQ(positions(0x8015FC68), expected);
    EXPECT_EQ(positions(0x8015FC78), expected);
    for (std::uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(rdram.read_u8(0x8015FC88 + 8 + i), static_cast<std::uint8_t>(expected[i])) << i;  // race 2
    }
    // The player in sixth place sees places 4 to 8 at once, the missing time as its text.
    EXPECT_EQ(places_shown(), (std::vector<std::string>{"P6", "P4", "P8", "P7", "P5"}));
    // Five rows are visible but only four show a time, because participant 3 gets a text in place
    // of one.
    EXPECT_EQ(elements_with("T").size(), 4u);
    EXPECT_EQ(elements_with("T0:5.0").at(0).y, 100 + 20 * 2);  // sixth place, row 2
    EXPECT_EQ(elements_with(numbered("E%u", 72)).size(), 1u);  // the no-time record of language 0
    EXPECT_EQ(rdram.read_u32(screen), address::series_result_wait_fade);
}

// Eight places in five rows leave scroll positions 0 to 3, so the fourth press of down changes
// nothing. Scrolling already works during the fade-in, while A and B count only once the screen
// waits for a button.
TEST_F(SeriesResult, the_list_scrolls_within_its_range_and_a_or_b_ends_the_screen_after_the_fade) {
    set_times({1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000});
    const std::uint32_t screen = enter(address::start_series_race_result_screen);
    rig.press(button::a);  // during the fade-in: ignored
    rig.run_frame();
    const std::uint32_t list = rig.object_with_id(0x4810);
    auto scroll = [&] { return static_cast<std::int16_t>(rdram.read_u16(list + 0x120)); };
    EXPECT_EQ(scroll(), 0);
    for (int k = 0; k < 4; ++k) {
        rig.press(button::down);
        rig.run_frame();
    }
    EXPECT_EQ(scroll(), 3);
    // Down and up in one frame are both applied, down first. At 3 down has no room and up leads to
    // 2. At 2 the same press goes to 3 and back, so the position stays.
    rig.press(button::down | button::up);
    rig.run_frame();
    EXPECT_EQ(scroll(), 2);
    rig.press(button::down | button::up);
    rig.run_frame();
    EXPECT_EQ(scroll(), 2);
    ASSERT_GT(run_until_step(screen, address::series_result_wait_button), 0);
    rig.press(button::b);
    rig.run_frame();
    EXPECT_NE(rig.object_with_id(0x4FFF), 0u);
    rig.run_until([&] { return game::screen_result_s8_800E8835.get(rdram.base()) == -6; }, 40);
    EXPECT_EQ(game::screen_result_s8_800E8835.get(rdram.base()), -6);
}

// Adds the tables of the standings screens to those of the result screen. Points are looked up by
// place counted from 0, so first place earns 10 and eighth 1. The points totals start at 0, and a
// test that wants an earlier score sets it afterwards.
class Standings : public SeriesResult {
protected:
    Standings() {
        const std::uint16_t points[] = {10, 8, 6, 5, 4, 3, 2, 1};
        for (std::uint32_t p = 0; p < 8; ++p) {
            rdram.write_u16(0x801C17B0 + 2 * p, points[p]);
            rdram.write_u16(0x801C17A0 + 2 * p, static_cast<std::uint16_t>(190 - 20 * p));
            rdram.write_u32(0x801C17D4 + 4 * p, language_text(150 + p));
            rdram.write_u16(0x801C1830 + 2 * p, static_cast<std::uint16_t>(90 + 12 * p));
            rdram.write_u32(0x801C1840 + 4 * p, language_text(160 + p));
            rdram.write_u32(0x801C1860 + 4 * p, language_text(170 + p));
        }
        for (std::uint32_t row = 0; row < 5; ++row) {
            rdram.write_u16(0x801C1780 + 2 * row, static_cast<std::uint16_t>(100 + 20 * row));
        }
        for (const std::uint32_t format : {0x801CAF18u, 0x801CAF24u, 0x801CAF34u}) {
            rdram.write_string(format, "R%u");
        }
        rdram.write_string(0x801CAF44, "P%u");
        rdram.write_string(0x801CAF48, "T%u:%u.%u");
        for (const std::uint32_t format : {0x801CAF58u, 0x801CAF64u, 0x801CAF70u}) {
            rdram.write_string(format, "L%u");
        }
        rdram.write_string(0x801CAF7C, "F%u:%u.%u");
        for (const std::uint32_t format : {0x801CAF8Cu, 0x801CAF9Cu, 0x801CAFACu}) {
            rdram.write_string(format, "Q%u/%u");
        }
        const std::uint32_t element_words[] = {0x801CAF40, 0x801CAFBC, 0x801CAFC0};  // heading, arrows
        for (std::uint32_t k = 0; k < 3; ++k) {
            rdram.write_u32(element_words[k], language_text(143 + k));
        }
        rdram.write_string(0x801CB028, "S%u");
        rdram.write_u32(0x801CB024, 0);
        rdram.write_string(0x801CB024, "H");
        rdram.write_u16(game::race_end_code_s16_8015FD18.address, 0);
        for (std::uint32_t i = 0; i < 8; ++i) {
            rdram.write_u16(game::entrant_model_u16_800E8858[i].address, static_cast<std::uint16_t>(i + 1));
            rdram.write_u16(game::series_points_u16_8015FD08[i].address, 0);
        }
    }
    void set_provisional(const std::vector<std::int16_t>& places) {
        for (std::uint32_t i = 0; i < places.size(); ++i) {
            rdram.write_u16(0x8015FC68 + 2 * i, static_cast<std::uint16_t>(places[i]));
        }
    }
};

// Participants 0 and 1 share place 2, so 0 with the slower 5000 moves down to 3. Participants 2
// and 7 have no place and are ranked by time: four times are below 4500, which puts 2 at place 4,
// and 7 follows at 5 because equal times go by index. Participants 5 and 6 keep the 4 and 5 they
// came with.
TEST_F(Standings, final_places_move_the_slower_of_a_shared_place_down_and_place_the_unclassified_by_time) {
    const std::vector<std::uint32_t> times{5000, 4000, 4500, 1000, 2000, 3000, 6000, 4500};
    set_times(times);
    set_provisional({2, 2, -1, 0, 1, 4, 5, -1});
    const std::uint32_t screen = enter(address::start_series_standings_screen);
    rig.run_frame();
    EXPECT_EQ(positions(0x8015FC68), (std::vector<std::int16_t>{3, 2, 4, 0, 1, 4, 5, 5}));
    // This table is laid out by participant, eight bytes each with one per race, so participant
    // 2's second race is at 8 * 2 + 1. The table at 0x8015FC88 runs the other way, eight bytes per
    // race.
    EXPECT_EQ(rdram.read_u8(0x8015FCC8 + 8 * 2 + 1), 4u);  // race 2
    EXPECT_EQ(rdram.read_u32(0x801CB450), 1000u);
    for (std::uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(rdram.read_u32(0x8015FC48 + 4 * i), times[i]);  // no laps were left
    }
    EXPECT_NE(rdram.read_u32(screen), address::start_series_standings_screen);
}

// Participant 5 brings 3 points and earns 3 for place 5, which equals the 6 that participant 2
// earns. The totals are read once the rows have finished and again after the screen has ended, so
// points awarded a second time by a later step would show.
TEST_F(Standings, the_rows_award_their_points_once_and_the_table_ranks_ties_by_index) {
    set_times({1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000});
    set_provisional({0, 1, 2, 3, 4, 5, 6, 7});
    rdram.write_u16(game::series_points_u16_8015FD08[5].address, 3);  // 3 + 3 ties with participant 4
    rdram.write_u16(game::variant_marker_u16_800E886E.address, 233);
    rdram.write_u16(game::event_number_s16_800E886A.address, 6);
    const std::uint32_t screen = enter(address::start_series_standings_screen);
    ASSERT_GT(run_until_step(screen, address::standings_summary_wait_button), 0);
    rig.press(button::a);
    ASSERT_GT(run_until_step(screen, address::standings_table_wait_button), 0);
    rig.run_frames(5);
    const std::uint16_t expected[] = {10, 8, 6, 5, 4, 6, 2, 1};
    for (std::uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(rdram.read_u16(game::series_points_u16_8015FD08[i].address), expected[i]) << i;
    }
    // A row stands at its participant's height and shows its place's label.
    EXPECT_EQ(sprite(rig.object_with_id(0x4830)).y(), 190.0 - 40.0);
    EXPECT_NE(rig.object_with_id(0x481F), 0u);
    rig.press(button::b);
    ASSERT_GT(run_until_step(screen, address::standings_final_wait_button), 0);
    const std::uint32_t table = rig.object_with_id(0x4810);
    auto table_row = [&](std::uint32_t k) { return static_cast<std::int16_t>(rdram.read_u16(table + 0x120 + 2 * k)); };
    // Rows and places differ on a tie. Participants 2 and 5 both hold place 2, but the rows must
    // not overlap, so they take rows 2 and 3 in index order and participant 3 moves on to row 4.
    EXPECT_EQ(table_row(2), 2);
    EXPECT_EQ(table_row(5), 3);  // ties with participant 2 at 6 points: below it, the same place
    EXPECT_EQ(table_row(3), 4);
    EXPECT_EQ(positions(0x8015FC68)[5], 2);
    EXPECT_EQ(positions(0x8015FC68)[2], 2);
    EXPECT_EQ(rdram.read_u16(table + 0x140), 2u);  // a long series shows races 3 to 8
    rig.press(button::a);
    rig.run_until([&] { return game::screen_result_s8_800E8835.get(rdram.base()) == -6; }, 60);
    EXPECT_EQ(game::screen_result_s8_800E8835.get(rdram.base()), -6);
    for (std::uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(rdram.read_u16(game::series_points_u16_8015FD08[i].address), expected[i]) << i;
    }
}

// The winner keeps the top row at y 100 with the full time of 100000 as 1:40.0. Others show their
// gap, for the player 105000 - 100000 = 5000 as 0:5.0. A time with 2 in its top byte shows two
// laps behind, whatever its low bits say.
TEST_F(Standings, the_summary_keeps_the_winner_on_top_and_shows_gaps_or_laps_behind) {
    set_times({105000, 100000, 101000, 102000, 103000, 106000, 0x02000000u | 5u, 108000});
    set_provisional({4, 0, 1, 2, 3, 5, 6, 7});
    enter(address::start_series_standings_screen);
    rig.run_frames(3);
    std::vector<std::string> places;
    for (const auto& element : rig.fakes.frame().elements) {
        if (element.x == 32 && element.text.starts_with("P")) {
            places.push_back(element.text + "@" + std::to_string(element.y));
        }
    }
    // Scrolled to 3 for the player in fifth place: places 5 to 8 under the winner.
    EXPECT_EQ(places, (std::vector<std::string>{"P5@120", "P1@100", "P6@140", "P7@160", "P8@180"}));
    EXPECT_EQ(elements_with("T1:40.0").size(), 1u);  // the winner's own time
    EXPECT_EQ(elements_with("T0:5.0").at(0).y, 120);  // the player's gap
    EXPECT_EQ(elements_with("L2").at(0).y, 160);      // two laps behind
    EXPECT_EQ(elements_with("P1").at(0).palette, 6);
}

}  // namespace
