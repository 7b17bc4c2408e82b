// The lap rows: the labels written at the start, each completed lap's time with the carry below a
// millisecond, the total after the last lap, the 32-entry wrap and the languages without texts.

#include <gtest/gtest.h>

#include "game/loader.h"
#include "game/race.h"
#include "presentation_fixture.h"

namespace {

using namespace presentation_test;

// Fixture for a player's lap rows, 16 bytes of text each, and the lap times, one word each. The
// tests call the game's functions directly with the player as current object instead of running
// frames.
class LapRows : public PresentationTest {
protected:
    void set_laps(std::int16_t laps) { game::race_rules_s16_8015FC34.set(rdram.base(), laps); }
    std::string row(std::uint32_t r) const { return rdram.read_string(lap_rows + 16 * r); }
    std::uint32_t lap_time(std::uint32_t lap) const { return rdram.read_u32(lap_times + 4 * lap); }
    // The lap index counts from 0. The timer has to be set first, since completing the lap reads
    // it and leaves only the remainder in it.
    void complete_lap(std::int32_t lap, std::int32_t lap_timer) {
        race.player.lap_timer().set(lap_timer);
        run_as(race.player.address(), complete_player_lap, {lap});
    }

    Race race = start_race();
};

// The timers count in tenths of a millisecond. 12345 is stored whole, shown as 1234, and its last
// digit 5 stays in the timer for the next lap. The total uses the entry after the last lap and
// depends on the index alone: lap 1 is never completed here.
TEST_F(LapRows, a_three_lap_race_labels_its_rows_then_fills_each_lap_and_the_total) {
    set_laps(3);
    race.player.lap_timer().set(77);
    race.player.race_timer().set(88);
    run_as(race.player.address(), init_lap_rows);
    EXPECT_EQ(race.player.lap_timer().get(), 0);
    EXPECT_EQ(race.player.race_timer().get(), 0);
    EXPECT_EQ(row(0), "LAP 1");
    EXPECT_EQ(row(1), "LAP 2");
    EXPECT_EQ(row(2), "LAP 3");
    EXPECT_EQ(row(3), "TOTAL");

    complete_lap(0, 600000);
    EXPECT_EQ(row(0), "L1: " + time_text(60000));
    EXPECT_EQ(row(3), "TOTAL") << "no total before the last lap";
    race.player.race_timer().set(987654);
    complete_lap(2, 12345);
    EXPECT_EQ(row(2), "L3: " + time_text(1234));
    EXPECT_EQ(lap_time(2), 12345u);
    EXPECT_EQ(race.player.lap_timer().get(), 5) << "what lies below a millisecond carries on";
    EXPECT_EQ(lap_time(3), 987654u);
    EXPECT_EQ(row(3), "T " + time_text(98765));
}

TEST_F(LapRows, without_a_lap_limit_no_label_and_no_total_is_written) {
    set_laps(-1);
    run_as(race.player.address(), init_lap_rows);
    // The poison is a fill that must still be there, proving that nothing was written to the first
    // two rows.
    EXPECT_TRUE(rig.fakes.holds_poison(lap_rows, 32));
    complete_lap(0, 10000);
    EXPECT_EQ(row(0), "L1: " + time_text(1000));
    EXPECT_TRUE(rig.fakes.holds_poison(lap_rows + 16, 16));
    EXPECT_TRUE(rig.fakes.holds_poison(lap_times + 4, 4));
}

// An index of 32 or more loses 32: lap 33 lands in row 0 over LAP 1, lap 40 in row 7, and the
// total, index 40, in row 8 over LAP 9. Row 9 still has LAP 10, as nothing reaches it twice.
TEST_F(LapRows, lap_indices_wrap_at_the_tables_32_entries) {
    set_laps(40);
    rdram.write_u32(lap_times + 0x80, 0x5EA1ED);  // the word after the table
    run_as(race.player.address(), init_lap_rows);
    EXPECT_EQ(row(0), "LAP 33");
    EXPECT_EQ(row(7), "LAP 40");
    EXPECT_EQ(row(8), "TOTAL");
    EXPECT_EQ(row(9), "LAP 10");

    race.player.race_timer().set(40000);
    complete_lap(39, 20000);
    EXPECT_EQ(row(7), "L40: " + time_text(2000));
    EXPECT_EQ(lap_time(7), 20000u);
    EXPECT_EQ(lap_time(8), 40000u);
    EXPECT_EQ(row(8), "T " + time_text(4000));
    EXPECT_EQ(rdram.read_u32(lap_times + 0x80), 0x5EA1EDu);
}

// For language 3 the rows keep the text of the earlier call, but the times are stored and the
// timer's remainder, 20003 to 3, is carried all the same.
TEST_F(LapRows, each_language_has_its_texts_and_another_leaves_the_rows_alone) {
    set_laps(1);
    game::language_u16_80093790.set(rdram.base(), 2);
    run_as(race.player.address(), init_lap_rows);
    EXPECT_EQ(row(0), "RUNDE 1");
    EXPECT_EQ(row(1), "TOTAL/2");

    game::language_u16_80093790.set(rdram.base(), 3);
    race.player.race_timer().set(30000);
    complete_lap(0, 20003);
    EXPECT_EQ(row(0), "RUNDE 1");
    EXPECT_EQ(row(1), "TOTAL/2");
    EXPECT_EQ(lap_time(0), 20003u);
    EXPECT_EQ(lap_time(1), 30000u);
    EXPECT_EQ(race.player.lap_timer().get(), 3);
}

}  // namespace
