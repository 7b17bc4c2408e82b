// The best lap and race times: where a time enters the three places, how the entries below move
// in the working tables and the record block together, the record flags, and the reference splits
// of game mode 3.

#include <gtest/gtest.h>

#include "game/flow.h"
#include "game/flow_chains.h"
#include "presentation_fixture.h"

namespace {

using namespace presentation_test;

// Feeds lap and race times to the ranking routines and checks every place a ranked time is kept. A
// helper writes the splits of a finished lap or race, calls the routine for the player's car, and
// the test then compares the working tables in globals with the record block in memory. Both have
// to move together, because the block also carries a name and the car model for each time. A
// working time of 0 marks an empty place.
constexpr std::uint32_t block = 0x80162D88;
constexpr std::uint16_t car_model = 5;
// The block packs the model into the top byte of the time word. The times used here stay far below
// 2^24 = 16777216, so an OR joins the two without overlap.
constexpr std::uint32_t model_bits = std::uint32_t{car_model} << 24;

class BestTimes : public PresentationTest {
protected:
    BestTimes() {
        // The ranking finds the record block through this pointer, so it must be set before any
        // time is ranked.
        game::record_text_buffer_u32_80162D80.set(rdram.base(), block);
        // Each place has a name of its own, so an entry that has moved still shows the place at
        // which it entered.
        const char* lap_names[] = {"L1", "L2", "L3"};
        const char* race_names[] = {"R1", "R2", "R3"};
        for (std::uint32_t place = 0; place < 3; ++place) {
            rdram.write_string(game::lap_place_names_800AA8CC[place].address, lap_names[place]);
            rdram.write_string(game::race_place_names_800AA8D8[place].address, race_names[place]);
        }
        race.player.model_set().set(car_model);
        // Mode 2 keeps the reference splits out of the way; the one test about them switches to
        // mode 3.
        game::game_mode_s16_800E884C.set(rdram.base(), 2);
    }

    // Completes a lap of `time` with its two checkpoint splits; the time ranked.
    std::uint32_t complete_lap(std::uint32_t time, std::int16_t lap) {
        // Splits are running totals from the start of the lap: a lap of 60000 has 20000, 40000 and
        // 60000.
        game::completed_lap_splits_u32_80160438[0].set(rdram.base(), time / 3);
        game::completed_lap_splits_u32_80160438[1].set(rdram.base(), 2 * time / 3);
        game::completed_lap_splits_u32_80160438[2].set(rdram.base(), time);
        return result_as(race.player.address(), rank_lap_time, {static_cast<std::uint32_t>(lap)});
    }
    std::uint32_t complete_race(std::uint32_t time) {
        for (std::uint32_t split = 0; split < 8; ++split) {
            // The division comes first and rounds down: 300000 / 9 is 33333 and the eighth split
            // 266664. The ninth would come to 299997, so the full time is written separately.
            game::split_times_u32_801601F8[split].set(rdram.base(), time / 9 * (split + 1));
        }
        game::split_times_u32_801601F8[8].set(rdram.base(), time);
        return result_as(race.player.address(), rank_race_time);
    }

    std::vector<std::uint32_t> best_laps() { return table(game::best_laps_u32_8015FD30); }
    std::vector<std::uint32_t> best_races() { return table(game::best_races_u32_8015FD3C); }
    std::vector<std::int16_t> lap_numbers() {
        std::vector<std::int16_t> out;
        for (std::uint32_t place = 0; place < 3; ++place) {
            out.push_back(game::best_lap_numbers_s16_8015FD48[place].get(rdram.base()));
        }
        return out;
    }
    std::vector<std::uint32_t> table(game::GlobalArray<std::uint32_t> times) {
        std::vector<std::uint32_t> out;
        for (std::uint32_t place = 0; place < 3; ++place) {
            out.push_back(times[place].get(rdram.base()));
        }
        return out;
    }
    // The record block's entries of a table (0x00 laps, 0x30 races) as "name=time".
    std::vector<std::string> block_entries(std::uint32_t table) const {
        std::vector<std::string> out;
        for (std::uint32_t place = 0; place < 3; ++place) {
            // An entry takes 8 bytes, with the name in the first four and the packed time word in
            // the last four.
            const std::uint32_t entry = block + table + 8 * place;
            out.push_back(rdram.read_string(entry) + "=" + std::to_string(rdram.read_u32(entry + 4)));
        }
        return out;
    }
    std::uint16_t flags() { return game::record_flags_u16_8015FD1C.get(rdram.base()); }
    void set_flags(std::uint16_t value) { game::record_flags_u16_8015FD1C.set(rdram.base(), value); }

    // Members are initialised before the constructor's body runs, so the body can already set the
    // player's car model.
    Race race = start_race();
};

std::string entry(const char* name, std::uint32_t time) { return std::string(name) + "=" + std::to_string(time); }

TEST_F(BestTimes, laps_fill_the_empty_places_in_order_and_a_faster_lap_moves_the_others_down) {
    EXPECT_EQ(complete_lap(70000, 1), 70000u) << "the time is the result";
    EXPECT_EQ(best_laps(), (std::vector<std::uint32_t>{70000, 0, 0})) << "all places empty: the first";
    EXPECT_EQ(complete_lap(72000, 2), 72000u);
    EXPECT_EQ(complete_lap(75000, 3), 75000u);
    EXPECT_EQ(best_laps(), (std::vector<std::uint32_t>{70000, 72000, 75000}))
        << "slower laps fill the second, then the third place";
    // 69000 takes the first place, 70000 and 72000 move down one each, and 75000 drops out.
    complete_lap(69000, 4);
    EXPECT_EQ(best_laps(), (std::vector<std::uint32_t>{69000, 70000, 72000}));
    EXPECT_EQ(lap_numbers(), (std::vector<std::int16_t>{4, 1, 2}));
    EXPECT_EQ(block_entries(0x00), (std::vector<std::string>{entry("L1", 69000 | model_bits),
                                                             entry("L1", 70000 | model_bits),
                                                             entry("L2", 72000 | model_bits)}))
        << "the names move with their times";
    // The block keeps only the two checkpoint splits of the best lap, a third and two thirds of
    // 69000; its full time is already in the first entry.
    EXPECT_EQ(rdram.read_u32(block + 0x60), 23000u);
    EXPECT_EQ(rdram.read_u32(block + 0x64), 46000u);
    EXPECT_EQ(game::best_lap_splits_u32_80160444[0].get(rdram.base()), 23000u);
    EXPECT_EQ(game::best_lap_splits_u32_80160444[2].get(rdram.base()), 69000u);

    complete_lap(70000, 5);
    EXPECT_EQ(best_laps(), (std::vector<std::uint32_t>{69000, 70000, 70000})) << "an equal time does not beat an entry";
    complete_lap(80000, 6);
    EXPECT_EQ(best_laps(), (std::vector<std::uint32_t>{69000, 70000, 70000})) << "too slow: nothing changes";
    // Lap 5 in the last place and lap 1 above it show that the new 70000 went below the old one
    // and pushed out 72000.
    EXPECT_EQ(lap_numbers(), (std::vector<std::int16_t>{4, 1, 5}));
}

TEST_F(BestTimes, an_empty_second_place_under_a_filled_third_is_taken_by_a_slower_lap) {
    // Writes the working table directly, because ranking laps one after another would not leave a
    // gap between two filled places.
    game::best_laps_u32_8015FD30[0].set(rdram.base(), 60000);
    game::best_laps_u32_8015FD30[2].set(rdram.base(), 65000);
    complete_lap(90000, 1);
    // The empty place is taken even though 90000 is slower than the 65000 below it, so the table
    // need not be sorted afterwards.
    EXPECT_EQ(best_laps(), (std::vector<std::uint32_t>{60000, 90000, 65000}));
    EXPECT_EQ(block_entries(0x00)[1], entry("L2", 90000 | model_bits));
}

TEST_F(BestTimes, the_flags_tell_which_lap_place_is_new) {
    struct Case {
        std::uint32_t time;
        std::uint16_t before, after;
    };
    // The first two rows differ only in the 0xC0 bits, and 0x200 goes with them; the second and
    // third differ only in bit 0x04, and 0x100 goes with it. A second place adds 0x300 and a third
    // 0x400 to the flags as they were.
    const Case cases[] = {
        {50000, 0x0F5, 0x344},  // best lap: the shifted high bits, 0x100 for bit 0x04, 0x44
        {50000, 0x035, 0x144},
        {50000, 0x031, 0x044},  // without bit 0x04 no 0x100
        {65000, 0x0F5, 0x3F5},  // second place keeps the low byte
        {75000, 0x0F5, 0x4F5},  // third place
        {90000, 0x0F5, 0x0F5},  // no place
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        for (std::uint32_t place = 0; place < 3; ++place) {
            // Every case starts again from 60000, 70000 and 80000, so 65000 lands second, 75000
            // third and 90000 nowhere.
            game::best_laps_u32_8015FD30[place].set(rdram.base(), 60000 + 10000 * place);
        }
        set_flags(c.before);
        complete_lap(c.time, 1);
        EXPECT_EQ(flags(), c.after);
    }
}

TEST_F(BestTimes, a_new_best_lap_in_game_mode_3_becomes_the_reference_one_frame_later) {
    game::game_mode_s16_800E884C.set(rdram.base(), 3);
    complete_lap(60000, 1);
    // The copying is left to a separate object without a parent, which acts when the next frame
    // runs the objects. Until then the reference keeps its old splits.
    const std::uint32_t copier = rig.object_with_id(0xFFFE);
    ASSERT_NE(copier, 0u);
    EXPECT_EQ(game::GameObject(rdram.base(), copier).parent(), 0u);
    EXPECT_EQ(game::reference_splits_u32_80160318[2].get(rdram.base()), 0u) << "not before its frame";
    rig.run_frame();
    EXPECT_EQ(game::reference_splits_u32_80160318[0].get(rdram.base()), 20000u);
    EXPECT_EQ(game::reference_splits_u32_80160318[1].get(rdram.base()), 40000u);
    EXPECT_EQ(game::reference_splits_u32_80160318[2].get(rdram.base()), 60000u);
    rig.run_frame();
    EXPECT_EQ(rig.object_with_id(0xFFFE), 0u) << "it ends after its one frame";

    complete_lap(65000, 2);
    EXPECT_EQ(rig.object_with_id(0xFFFE), 0u) << "a second place is no new reference";
}

TEST_F(BestTimes, race_times_take_their_places_with_the_best_race_splits_and_flags) {
    complete_race(300000);
    EXPECT_EQ(flags(), 0x88);
    // The eight splits lie from 0x68 to 0x84, four bytes apart.
    EXPECT_EQ(rdram.read_u32(block + 0x68), 300000u / 9);
    EXPECT_EQ(rdram.read_u32(block + 0x84), 300000u / 9 * 8);
    complete_race(310000);
    EXPECT_EQ(flags(), 0x288);
    complete_race(305000);
    // 305000 goes between the two, and 310000 keeps the name R2 that it got on entering the second
    // place.
    EXPECT_EQ(best_races(), (std::vector<std::uint32_t>{300000, 305000, 310000}));
    EXPECT_EQ(block_entries(0x30), (std::vector<std::string>{entry("R1", 300000 | model_bits),
                                                             entry("R2", 305000 | model_bits),
                                                             entry("R2", 310000 | model_bits)}));
    // The splits of 305000 would have put 33888 here.
    EXPECT_EQ(rdram.read_u32(block + 0x68), 300000u / 9) << "only a best race writes its splits";
    // Starting from cleared flags shows the third place's bit 0x800 by itself.
    set_flags(0);
    complete_race(308000);
    EXPECT_EQ(flags(), 0x800);
    // A time that wins no place is still returned as the result.
    EXPECT_EQ(complete_race(400000), 400000u);
    EXPECT_EQ(best_races(), (std::vector<std::uint32_t>{300000, 305000, 308000}));
}

}  // namespace
