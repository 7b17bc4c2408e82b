// The series: the made-up times of the computer-driven participants.

#include <gtest/gtest.h>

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

constexpr std::int16_t series = 2;
constexpr std::int16_t level = 1;
constexpr std::uint32_t reference_race_time = 100000;
constexpr std::uint32_t reference_lap_time = 60000;
constexpr std::uint32_t series_spreads = 0x801C1694;
constexpr std::uint32_t course_spreads = 0x801C16D4;

class Series : public FrontEndTest {
protected:
    Series() {
        rig.bind(address::next_random, next_random);
        game::random_seed_u32_800A81E0.set(rdram.base(), 1);  // draws 10, 451, 815860, ...
        game::random_salt_u32_800E8830.set(rdram.base(), 0);
        rdram.write_u16(game::track_number_s16_800E8868.address, series);
        rdram.write_u16(game::race_level_s16_8015FC3A.address, level);
        rdram.write_f32(game::level_rating_scales_f32_80091A48[level].address, 0.98f);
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
        object = enter(address::empty_step);
    }
    std::uint32_t time(std::uint32_t participant) const { return rdram.read_u32(0x8015FC48 + 4 * participant); }
    void simulate(vantor::GameFunction* routine) { run_as(object, routine); }

    std::uint32_t object = 0;
};

TEST_F(Series, whole_race_times_keep_the_consoles_precision_and_draw_once_per_participant) {
    rdram.write_u32(0x8015FC48, 4321);
    rdram.write_f32(series_spreads + 4 * 10, 1.01f);  // 0.98f * 1.01f = 0.98980003595f
    simulate(simulate_rival_times_by_series);
    EXPECT_EQ(time(0), 4321u);  // the player's own
    EXPECT_EQ(time(1), 101029u);
    EXPECT_EQ(time(2), 102450u);  // 1999 + 451
    EXPECT_EQ(time(3), 102859u);  // 1999 + 860

    // The fast condition takes the first eight entries only (10 & 7 = 2) and its own factor.
    game::random_seed_u32_800A81E0.set(rdram.base(), 1);
    rdram.write_u16(game::flow_cleared_u16_8015FD64.address, 7);
    rdram.write_f64(0x801CB088, 1.0);
    simulate(simulate_rival_times_by_series);
    EXPECT_EQ(time(1), 102009u);
}

TEST_F(Series, a_negative_draw_takes_its_remainder_below_the_formula) {
    game::random_salt_u32_800E8830.set(rdram.base(), static_cast<std::uint32_t>(-1244));  // v = -1234
    simulate(simulate_rival_times_by_series);
    EXPECT_EQ(time(1), 100000u + 1999u - 234u);
}

TEST_F(Series, a_zero_factor_gives_no_time_by_course_and_still_uses_its_draw) {
    rdram.write_f32(course_spreads + 4 * 10, 0.0f);
    simulate(simulate_rival_times_by_course);
    EXPECT_EQ(time(1), 0xFFFFFFFFu);
    EXPECT_EQ(time(2), 102450u);
}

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
    game::fastest_lap_u32_8015FD24.set(rdram.base(), 61810);
    game::fastest_lap_car_u16_8015FD20.set(rdram.base(), 99);
    game::fastest_lap_index_s16_8015FD1E.set(rdram.base(), 5);
    simulate(simulate_rival_times_for_standings);
    EXPECT_EQ(time(1), 5u + 61810u);
    EXPECT_EQ(time(2), 100u + 58200u + 451u + 3000u);
    EXPECT_EQ(time(3), 7u);
    EXPECT_EQ(game::fastest_lap_u32_8015FD24.get(rdram.base()), 61651u);
    EXPECT_EQ(game::fastest_lap_car_u16_8015FD20.get(rdram.base()), 2u);
    EXPECT_EQ(game::fastest_lap_index_s16_8015FD1E.get(rdram.base()), 0);
    EXPECT_EQ(game::random_seed_u32_800A81E0.get(rdram.base()), 451u);  // two draws: 10, 451
}

}  // namespace
