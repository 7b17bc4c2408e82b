// The participants' ratings: lap drifts drawn or replayed, the set-up of a participant record,
// and the lap update with the tyre wear of the wear class.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <deque>

#include "game/addresses.h"
#include "game/race.h"
#include "testsupport/game_harness.h"

namespace {

namespace address = game::address;

constexpr std::uint32_t car = 0x80300000;
// Records lie 168 bytes apart and are counted from 0 here, so this is the record that
// init_race_participant fills when it is called with 3.
constexpr std::uint32_t record = 0x80162758 + 168 * 3;
// The game adds this mode word to the draws, so a test that wants a certain sum plants the sum
// less the salt. For a sum below 3 the unsigned subtraction wraps and the addition wraps back: 2 -
// 3 is 0xFFFFFFFF, and adding 3 gives 2 again.
constexpr std::uint32_t salt = 3;

// Calls the three rating routines directly on planted memory. A drift byte, drawn or replayed,
// moves the rating, and the rating then scales the speeds in the record. The drift's low three
// bits count the steps and bit 8 turns them downward: 3 is three steps up, 11 is three steps down.
// Unplanted memory holds a poison pattern, so a stray read or write shows in the result.
class Participants : public testsupport::GameCodeTest {
protected:
    Participants() {
        bind({{address::randomize_participant, randomize_participant},
              {address::update_participant_lap, update_participant_lap},
              {address::init_race_participant, init_race_participant}});
        // An unplanned draw fails the test but still answers 0. With the salt that makes a drift
        // of 3, which has steps, so a routine that redraws until it gets steps comes to an end
        // instead of looping forever.
        fakes.bind(address::next_random, "next_random", [this](std::uint8_t*, vantor::RegisterContext* registers) {
            EXPECT_FALSE(randoms.empty()) << "an unplanned draw";
            registers->r2 = randoms.empty() ? 0 : static_cast<std::int32_t>(randoms.front());
            if (!randoms.empty()) {
                randoms.pop_front();
            }
        });
        rdram.write_u32(0x800E8830, salt);
        rdram.write_u16(0x800E884C, 2);       // game mode
        rdram.write_u16(0x800E8868, 3);       // course number
        rdram.write_u16(0x8015FC38, 0xFFFF);  // race class
        rdram.write_u16(0x8015FC3A, 1);       // level
        rdram.write_u16(0x8015FC34, 0);
        // The lap update takes its speed-row column from this halfword, while the set-up of a
        // participant takes it from 0x8015FD64. The two differ here (2 and 0), so a mix-up changes
        // the expected speeds.
        rdram.write_u16(0x8015FD60, 2);  // speed-table column
        rdram.write_u16(0x8015FD64, 0);
        rdram.write_u16(car + 0x74, 2);  // car model
        rdram.write_u32(0x800DB5D0, car);
        rdram.write_u32(0x800DB5D4, car);
        rdram.write_f32(0x80162704, 0.5f);          // rating scale
        rdram.write_f32(0x80162708, 1.0f);          // wear scale
        rdram.write_f32(0x800919D4 + 4 * 2, 2.0f);  // cruise factor of model 2
        // Two rows of eight columns with 16 distinct values, so a speed tells which entry was
        // used. The byte at record + 0x05 picks the row: row 1, column 2 is entry 8 + 2 = 10, or
        // 3.5.
        for (std::uint32_t i = 0; i < 16; ++i) {
            rdram.write_f32(0x80091A60 + 4 * i, 1.0f + 0.25f * static_cast<float>(i));  // speed-row factors
        }
        // The size of one drift step, downward here and upward in the next value. Three steps
        // therefore take 0.06 off a rating but add only 0.03.
        rdram.write_f64(0x800AB190, 0.02);
        rdram.write_f64(0x800AB198, 0.01);
    }
    std::uint32_t randomize(std::uint32_t lap) { return call(address::randomize_participant, {lap}); }
    // Game mode 8 replays the drift planted for the lap, so a lap update draws nothing for it.
    void replay_drift(std::uint32_t lap, std::uint8_t drift) {
        rdram.write_u16(0x800E884C, 8);
        rdram.write_u8(0x80162710 + lap, drift);
    }
    void lap(std::int32_t completed) { call(address::update_participant_lap, {completed, record}); }
    // The wear class with grip factors of row 1 telling the wear indices apart, and a steady rating.
    void wear_class(float grip_of_index_0 = 0.9f, float per_index = -0.01f) {
        rdram.write_u16(0x8015FC38, 24);
        for (std::uint32_t lap = 0; lap < 64; ++lap) {
            rdram.write_u8(0x80162710 + lap, 1);
        }
        rdram.write_u16(0x800E884C, 8);
        // The planted drifts are one step up, and a rating rises only while it is at or below this
        // upper bound. With the bound at 0 the rating of 1.0 stays put, so changes in the rated
        // speed come from grip alone.
        rdram.write_f32(0x801626F8, 0.0f);  // never raised
        rdram.write_f32(record + 0x48, 1.0f);
        rdram.write_u16(record + 0x06, 1);
        rdram.write_u8(record + 0x05, 0);
        rdram.write_f32(0x80091B10 + 4 * 2, 1.0f);  // the wear rate of course 3
        for (std::uint32_t j = 0; j < 16; ++j) {
            // A grip row is 16 floats, 64 bytes, and record + 0x06 selects row 1. The default
            // values fall from 0.9 at index 0 to 0.75 at index 15, above the stop threshold of
            // 0.5, so the default set-up causes no stop and no draw.
            rdram.write_f32(0x80091B30 + 64 + 4 * j, grip_of_index_0 + per_index * static_cast<float>(j));
        }
        rdram.write_f64(0x800AB1A0, 0.5);  // a stop is considered at this grip or less
        rdram.write_f64(0x800AB1A8, 0.3);  // and taken
    }
    // The grip the lap's speeds were rated with (scale 0.5 times cruise factor 2 times rating 1).
    float rated_grip() const { return rdram.read_f32(record + 0x4C); }

    testsupport::RecordingFakes fakes{rdram};
    std::deque<std::uint32_t> randoms;
};

TEST_F(Participants, a_drift_is_drawn_until_it_has_steps_and_is_kept_for_a_replay) {
    // Sums 8 and 16 have their low three bits clear and so carry no steps. The first call takes
    // one draw, the second takes three and keeps 9, one step down. The kept byte is at 0x80162710
    // plus the lap.
    randoms = {0, 5, 13, 6};  // with the mode word: 3, 8, 16, 9
    EXPECT_EQ(randomize(4), 3u);
    EXPECT_EQ(rdram.read_u8(0x80162714), 3);
    EXPECT_EQ(randomize(5), 9u) << "sums without steps (8, 16) are drawn again";
    EXPECT_EQ(rdram.read_u8(0x80162715), 9);
    EXPECT_TRUE(randoms.empty());
}

// Drifts are returned but not stored in two cases: game mode 1, and mode 3 with 24 at 0x8015FC34.
// The poison still standing in the byte of lap 2 after three calls shows that none of them wrote
// it.
TEST_F(Participants, game_mode_1_and_the_replay_free_rules_draw_afresh_without_keeping) {
    rdram.write_u16(0x800E884C, 1);
    randoms = {4, 11};
    EXPECT_EQ(randomize(2), 7u);
    EXPECT_EQ(randomize(2), 14u);
    rdram.write_u16(0x800E884C, 3);
    rdram.write_u16(0x8015FC34, 24);
    randoms = {1};
    EXPECT_EQ(randomize(2), 4u);
    EXPECT_EQ(rdram.read_u8(0x80162712), testsupport::poison_byte_at(0x80162712));
}

TEST_F(Participants, game_modes_8_and_up_replay_the_kept_drift) {
    for (const std::int16_t mode : {8, 9, 10}) {
        rdram.write_u16(0x800E884C, static_cast<std::uint16_t>(mode));
        // The kept byte comes back whole, not masked to its step and direction bits, and no draw
        // is made to check or replace it.
        rdram.write_u8(0x80162716, 0xAB);
        EXPECT_EQ(randomize(6), 0xABu) << mode;
    }
    EXPECT_EQ(fakes.count("next_random"), 0u);
}

// The bounds are tested before the step, not after. A rating exactly on the upper bound still
// rises to 1.03, and one on the lower bound still falls to 0.44. One float beyond either bound it
// stays as it is, which pins both comparisons as inclusive.
TEST_F(Participants, a_rating_drifts_only_from_within_its_bounds_and_the_speeds_follow) {
    rdram.write_f32(0x801626F8, 1.0f);
    rdram.write_f32(0x801626FC, 0.5f);
    rdram.write_u8(record + 0x05, 1);
    rdram.write_f32(record + 0x60, 4.0f);
    struct Case {
        const char* what;
        float rating;
        std::uint8_t drift;
        float expected;
    };
    for (const Case c : {
             Case{"up from the upper bound", 1.0f, 3, static_cast<float>(3 * 0.01 + 1.0)},
             Case{"up from just above it", std::nextafter(1.0f, 2.0f), 3, std::nextafter(1.0f, 2.0f)},
             Case{"down from the lower bound", 0.5f, 8 | 3, static_cast<float>(0.5 - 3 * 0.02)},
             Case{"down from just below it", std::nextafter(0.5f, 0.0f), 8 | 3, std::nextafter(0.5f, 0.0f)},
         }) {
        replay_drift(7, c.drift);
        rdram.write_f32(record + 0x48, c.rating);
        lap(7);
        EXPECT_EQ(rdram.read_f32(record + 0x48), c.expected) << c.what;
        // The grouping follows the order of the single-precision products, since the results are
        // compared exactly. For a rating of 1.03 the cruise speed is 0.5 * (2 * 1.03) = 1.03, and
        // the row factor of 3.5 makes about 3.605 of it.
        const float cruise = 0.5f * (2.0f * c.expected);
        EXPECT_EQ(rdram.read_f32(record + 0x4C), cruise) << c.what;
        // Row 1, column 2 of the speed-row factors: 1 + 0.25 * 10.
        EXPECT_EQ(rdram.read_f32(record + 0x50), cruise * 3.5f) << c.what;
        EXPECT_EQ(rdram.read_f32(record + 0x5C), 3.5f * 4.0f) << c.what;
    }
}

// The grip table is left as poison here, so a rated grip of exactly 1.0 shows that it was not
// applied. The wear count stays at 4 and the stop flags at 0.
TEST_F(Participants, outside_the_wear_class_the_tyres_neither_wear_nor_ask_for_a_stop) {
    replay_drift(3, 1);
    rdram.write_f32(0x801626F8, 0.0f);
    rdram.write_f32(record + 0x48, 1.0f);
    rdram.write_u8(record + 0x00, 0);
    rdram.write_u8(record + 0x05, 0);
    rdram.write_u16(record + 0x06, 1);
    rdram.write_u16(record + 0x08, 4);
    lap(3);
    EXPECT_EQ(rated_grip(), 1.0f);
    EXPECT_EQ(rdram.read_u8(record + 0x00), 0);
    EXPECT_EQ(rdram.read_u16(record + 0x06), 1);
    EXPECT_EQ(rdram.read_s16(record + 0x08), 4);
}

TEST_F(Participants, in_the_wear_class_the_wear_count_runs_up_to_15_and_stays) {
    wear_class();
    // A fresh participant starts with a wear count of 1. The lap numbered 14 brings it to 15, the
    // last index of a grip row, and the laps after that leave it there.
    rdram.write_u16(record + 0x08, 1);
    for (std::int32_t completed = 1; completed <= 17; ++completed) {
        lap(completed);
        EXPECT_EQ(rdram.read_s16(record + 0x08), completed < 15 ? completed + 1 : 15) << completed;
    }
}

TEST_F(Participants, the_wear_index_is_the_truncated_wear_with_any_wear_at_least_1_and_within_the_row) {
    wear_class();
    rdram.write_f64(0x800AB1A0, 0.0);  // no stops considered
    struct Case {
        std::int16_t wear;
        float course_rate;
        std::uint32_t index;
    };
    for (const Case c :
         {Case{0, 1.0f, 0}, Case{1, 0.25f, 1}, Case{3, 2.5f, 7}, Case{10, 2.0f, 15}, Case{-1, 2.0f, 0}}) {
        rdram.write_f32(0x80091B10 + 4 * 2, c.course_rate);  // course 3
        rdram.write_u16(record + 0x08, static_cast<std::uint16_t>(c.wear));
        lap(5);
        EXPECT_EQ(rated_grip(), 0.9f - 0.01f * static_cast<float>(c.index)) << c.wear << " x " << c.course_rate;
    }
}

// A grip of 0.3 or less asks for a stop without a draw, and one up to 0.5 leaves it to a draw,
// except at lap 20, where it asks outright. After lap 20 even a grip of 0.1 asks for nothing. A
// stop asked for at lap 16 or 20 sets the wear count to -1 instead of raising it from 2 to 3.
TEST_F(Participants, worn_tyres_ask_for_a_stop_up_to_lap_20_and_too_late_for_a_stint_count_as_run_down) {
    struct Case {
        const char* what;
        std::int32_t lap;
        float grip;
        std::deque<std::uint32_t> draws;
        bool wanted;
        std::int16_t wear_after;
    };
    for (const Case& c : {
             Case{"worn out", 10, 0.2f, {}, true, 3},
             Case{"worn out late", 16, 0.2f, {}, true, -1},
             Case{"worn, at lap 20", 20, 0.4f, {}, true, -1},
             Case{"worn, a lucky draw", 10, 0.4f, {2 - salt}, true, 3},
             Case{"worn, an unlucky draw", 10, 0.4f, {5 - salt}, false, 3},
             Case{"still good", 10, 0.6f, {}, false, 3},
             Case{"worn out after lap 20", 21, 0.1f, {}, false, 3},
         }) {
        wear_class(c.grip, 0.0f);
        rdram.write_u16(record + 0x08, 2);
        // Bit 0x01 is planted so that the request, bit 0x20, is seen to be added to the flags
        // already there: 0x01 becomes 0x21.
        rdram.write_u8(record + 0x00, 0x01);
        randoms = c.draws;
        lap(c.lap);
        EXPECT_TRUE(randoms.empty()) << c.what;
        EXPECT_EQ(rdram.read_u8(record + 0x00), c.wanted ? 0x21 : 0x01) << c.what;
        EXPECT_EQ(rdram.read_s16(record + 0x08), c.wear_after) << c.what;
    }
}

TEST_F(Participants, a_participant_is_set_up_from_its_car_model_level_and_order) {
    rdram.write_u16(0x800E884C, 1);
    // Two chains of look-ups meet in the set-up: the order value picks the base rating, and the
    // car model picks a class that picks top speed and acceleration. The order value 5, model 2
    // and class 4 differ, so an index used in the wrong table finds other memory.
    rdram.write_u16(0x8015FC78 + 2 * 3, 5);       // order value of participant 3
    rdram.write_f32(0x80091A28 + 4 * 5, 0.75f);   // its base rating
    rdram.write_u16(0x8008EC10 + 2 * 2, 4);       // model 2 is of class 4
    rdram.write_f32(0x800919C0 + 4 * 4, 150.0f);  // top speed
    rdram.write_f32(0x80091A10 + 4 * 4, 0.25f);   // acceleration
    rdram.write_f64(0x800AB2D0, 50.0);
    rdram.write_f32(0x80162704, 2.0f);
    rdram.write_f32(0x800919D4 + 4 * 2, 1.5f);
    call(address::init_race_participant, {3});
    EXPECT_EQ(rdram.read_u8(record + 0x00), 0);
    EXPECT_EQ(rdram.read_u8(record + 0x01), 0);
    EXPECT_EQ(rdram.read_u8(record + 0x02), 1);
    EXPECT_EQ(rdram.read_u8(record + 0x04), 0);
    EXPECT_EQ(rdram.read_u8(record + 0x05), 0);
    EXPECT_EQ(rdram.read_u16(record + 0x06), 0);
    EXPECT_EQ(rdram.read_s16(record + 0x08), 1);
    EXPECT_EQ(rdram.read_u16(record + 0x0A), 0);
    EXPECT_EQ(rdram.read_u16(record + 0x0C), 0);
    EXPECT_EQ(rdram.read_u32(record + 0x10), testsupport::poison_word) << "the line is the set-up objects'";
    EXPECT_EQ(rdram.read_u32(record + 0x18), 0u);
    EXPECT_EQ(rdram.read_f32(record + 0x48), 0.75f);
    EXPECT_EQ(rdram.read_f32(record + 0x4C), 2.25f);
    EXPECT_EQ(rdram.read_f32(record + 0x54), 0.0f);
    EXPECT_EQ(rdram.read_f32(record + 0x58), 300.0f);
    EXPECT_EQ(rdram.read_f32(record + 0x60), 0.5f);
    // This is the planted 50 divided by the scaled top speed less 200: 150 * 2 = 300, and 50 / 100
    // = 0.5.
    EXPECT_EQ(rdram.read_f32(record + 0x64), 0.5f);
    EXPECT_EQ(rdram.read_f32(record + 0x6C), 1.0f);
    EXPECT_EQ(rdram.read_f32(record + 0x70), 0.0f);
    EXPECT_EQ(rdram.read_f32(record + 0x7C), 0.0f);
    // Speed row 0, column 0: the factor 0.75 * 1.0.
    EXPECT_EQ(rdram.read_f32(record + 0x5C), 0.5f * 0.75f);
    // In the set-up the row factor already contains the rating, which the cruise speed of 2.25
    // contains too, so the rating enters this product twice. The lap update multiplies by the bare
    // row factor instead.
    EXPECT_EQ(rdram.read_f32(record + 0x50), 2.25f * 0.75f);
    EXPECT_EQ(fakes.count("next_random"), 0u);
}

TEST_F(Participants, other_modes_rate_by_a_drift_and_the_wear_class_draws_the_grip_row) {
    rdram.write_u16(0x8015FC38, 24);
    rdram.write_u16(0x8015FD64, 7);
    rdram.write_f64(0x800AB2D8, 0.125);
    // The second draw sums to 13, whose low three bits, 5, pick the last index of this table. The
    // 1 planted there is the grip row expected at record + 0x06.
    rdram.write_u8(0x80092300 + 64 * 1 + 8 * 3 + 5, 1);
    rdram.write_u16(0x8008EC10 + 2 * 2, 0);
    rdram.write_f32(0x800919C0, 250.0f);
    rdram.write_f32(0x80091A10, 1.0f);
    rdram.write_f64(0x800AB2D0, 1.0);
    randoms = {0, 13 - salt};  // the drift 3, then the grip row's draw (5)
    call(address::init_race_participant, {3});
    EXPECT_TRUE(randoms.empty());
    // Outside game mode 1 the rating starts from 1 and takes the drift in steps of the planted
    // 0.125: 1 + 3 * 0.125 = 1.375.
    EXPECT_EQ(rdram.read_f32(record + 0x48), 1.375f);
    EXPECT_EQ(rdram.read_u16(record + 0x06), 1);
    EXPECT_EQ(rdram.read_u8(record + 0x05), 1);
    // The scaled top speed, 250 * 0.5 = 125, is below 200, so the quotient turns negative and is
    // stored that way.
    EXPECT_EQ(rdram.read_f32(record + 0x64), static_cast<float>(1.0 / (125.0 - 200.0)));
    // Speed row 1, column 7: 1 + 0.25 * 15, times the rating.
    const float factor = 1.375f * 4.75f;
    EXPECT_EQ(rdram.read_f32(record + 0x5C), 0.5f * factor);
    EXPECT_EQ(rdram.read_f32(record + 0x50), 2.0f * 1.375f * 0.5f * factor);
}

}  // namespace
