// The race set-up: the race state filled from the course and level tables, and the start
// positions chosen by the game mode.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <utility>

#include "game/addresses.h"
#include "game/race.h"
#include "testsupport/game_harness.h"

namespace {

namespace address = game::address;

// The object that select_race_config places. Its memory is not set up here, so a field that is
// never written still reads as the poison word.
constexpr std::uint32_t object = 0x80300000;

// Fills the tables the set-up reads with values that differ by index, so that each result shows
// which entry was taken.
class RaceSetup : public testsupport::GameCodeTest {
protected:
    RaceSetup() {
        // The tests call by game address, so each routine has to be bound to its address first.
        bind({{address::init_race_globals, init_race_globals},
              {address::begin_race_setup, begin_race_setup},
              {address::begin_race_setup_simple, begin_race_setup_simple},
              {address::select_race_config, select_race_config}});
        // Four sets for eight courses: two neighbouring courses share one.
        for (std::uint32_t i = 0; i < 4; ++i) {
            rdram.write_u32(0x80091AA0 + 4 * i, 0x80200000 + 0x100 * i);  // grid line sets
        }
        for (std::uint32_t c = 0; c < 8; ++c) {
            rdram.write_f32(0x80091AB0 + 4 * c, 0.5f + static_cast<float>(c));  // course speed factors
            rdram.write_u32(0x80091AD0 + 4 * c, 0x80210000 + 0x100 * c);        // course records
            rdram.write_u32(0x80091AF0 + 4 * c, 0x80220000 + 0x100 * c);        // simple course records
        }
        for (std::uint32_t l = 0; l < 3; ++l) {
            rdram.write_f32(0x80091A48 + 4 * l, 1.25f + static_cast<float>(l));  // rating scales
            rdram.write_f32(0x80091A54 + 4 * l, 0.75f + static_cast<float>(l));  // wear scales
        }
        // Two pairs of rating bounds, upper before lower; the race class decides which pair is
        // used.
        rdram.write_f32(0x800AAEA0, 1.5f);
        rdram.write_f32(0x800AAEA4, 0.5f);
        rdram.write_f32(0x800AAEA8, 1.2f);
        rdram.write_f32(0x800AAEAC, 0.8f);
        // Read as a signed halfword this is -1, which must not count as the wear class.
        rdram.write_u16(0x8015FC38, 0xFFFF);  // no race class
        rdram.write_u32(0x800DB5D0, object);
    }
    // The mode is signed so that -1 can be tested. The course written here counts from 1, whereas
    // the argument of init_race_globals counts from 0.
    void set_mode(std::int16_t mode, std::uint16_t sub_mode = 0, std::uint16_t marker = 0, std::uint16_t course = 1) {
        rdram.write_u16(0x800E884C, static_cast<std::uint16_t>(mode));
        rdram.write_u16(0x800E884E, sub_mode);
        rdram.write_u16(0x800E886E, marker);
        rdram.write_u16(0x800E8868, course);
    }
    // A start record of a table set for a course pair and a slot, its values telling them apart.
    void plant_start(std::uint32_t tables, std::uint32_t pair, std::uint32_t slot) {
        // A table holds one pointer per course pair, each to records of 24 bytes: two doubles for
        // the position and a float for the heading. The low half of the table's address goes into
        // both the records' place and their first value, so 0x80091C68 with slot 3 gives 7272 + 3
        // = 7275.
        const std::uint32_t records = 0x80240000 + (tables & 0xFFFF) * 0x10 + 0x1000 * pair;
        rdram.write_u32(tables + 4 * pair, records);
        rdram.write_f64(records + 24 * slot, static_cast<double>(tables & 0xFFFF) + slot);
        rdram.write_f64(records + 24 * slot + 8, -1.0 * pair);
        rdram.write_f32(records + 24 * slot + 16, 90.0f + static_cast<float>(slot));
    }
    void expect_placed(std::uint32_t tables, std::uint32_t pair, std::uint32_t slot) {
        EXPECT_EQ(rdram.read_f64(object + 0x40), static_cast<double>(tables & 0xFFFF) + slot);
        EXPECT_EQ(rdram.read_f64(object + 0x50), -1.0 * pair);
        EXPECT_EQ(rdram.read_f32(object + 0x64), 90.0f + static_cast<float>(slot));
        // These three floats are not in the start record; placing the car sets them to 1, 0 and 0.
        EXPECT_EQ(rdram.read_f32(object + 0x58), 1.0f);
        EXPECT_EQ(rdram.read_f32(object + 0x5C), 0.0f);
        EXPECT_EQ(rdram.read_f32(object + 0x60), 0.0f);
        EXPECT_EQ(rdram.read_u32(object + 0x48), testsupport::poison_word) << "the height stays";
    }
};

TEST_F(RaceSetup, the_race_state_takes_the_courses_grid_lines_and_speed_factor_and_clears_the_pit_lane) {
    // The range is filled with ones first, so that cleared words can be told from words that were
    // not touched.
    for (std::uint32_t a = 0x80162670; a < 0x801626D0; a += 4) {
        rdram.write_u32(a, 0xFFFFFFFF);
    }
    // The grid line set is the course divided by 2, rounded down: courses 2 and 3 both take set 1
    // and course 7 takes set 3. The speed factor is looked up by the course itself.
    for (const auto& [course, grid_lines] :
         {std::pair<std::uint32_t, std::uint32_t>{2, 0x80200100}, {3, 0x80200100}, {7, 0x80200300}, {0, 0x80200000}}) {
        call(address::init_race_globals, {course});
        EXPECT_EQ(rdram.read_u32(0x80162750), grid_lines) << course;
        EXPECT_EQ(rdram.read_f32(0x80162700), 0.5f + static_cast<float>(course)) << course;
    }
    // Two blocks of 0x20 bytes are cleared, at 0x80162670 and 0x801626B0; the 0x20 bytes between
    // them must keep their ones.
    for (std::uint32_t a = 0x80162670; a < 0x80162690; a += 4) {
        EXPECT_EQ(rdram.read_u32(a), 0u);
        EXPECT_EQ(rdram.read_u32(a + 0x40), 0u);
        EXPECT_EQ(rdram.read_u32(a + 0x20), 0xFFFFFFFFu) << "the block between the masks stays";
    }
    EXPECT_EQ(rdram.read_u16(0x801626F0), 0);
    EXPECT_EQ(rdram.read_u8(0x801626F2), 1);
}

// Class 24 alone selects the bounds 1.5 and 0.5; the missing class, -1, and an ordinary one, 3,
// both get 1.2 and 0.8.
TEST_F(RaceSetup, only_the_wear_class_takes_the_first_pair_of_rating_bounds) {
    for (const auto& [race_class, upper, lower] :
         {std::tuple<std::int16_t, float, float>{24, 1.5f, 0.5f}, {-1, 1.2f, 0.8f}, {3, 1.2f, 0.8f}}) {
        rdram.write_u16(0x8015FC38, static_cast<std::uint16_t>(race_class));
        call(address::init_race_globals, {4});
        EXPECT_EQ(rdram.read_f32(0x801626F8), upper) << race_class;
        EXPECT_EQ(rdram.read_f32(0x801626FC), lower) << race_class;
    }
}

TEST_F(RaceSetup, the_full_set_up_takes_the_levels_scales_and_the_simple_one_plain_speeds) {
    // Level 2 selects the last entry of both scale tables: 1.25 + 2 = 3.25 for the rating and 0.75
    // + 2 = 2.75 for the wear.
    rdram.write_u16(0x8015FC3A, 2);
    call(address::begin_race_setup, {5});
    EXPECT_EQ(rdram.read_u32(0x80162754), 0x80210500u);
    EXPECT_EQ(rdram.read_u32(0x80162750), 0x80200200u);
    EXPECT_EQ(rdram.read_f32(0x80162700), 5.5f);
    EXPECT_EQ(rdram.read_f32(0x80162704), 3.25f);
    EXPECT_EQ(rdram.read_f32(0x80162708), 2.75f);

    // Has to follow the full set-up on the same memory, because the check of the wear scale
    // depends on the value left there.
    call(address::begin_race_setup_simple, {6});
    EXPECT_EQ(rdram.read_u32(0x80162754), 0x80220600u);
    EXPECT_EQ(rdram.read_u32(0x80162750), 0x80200300u);
    EXPECT_EQ(rdram.read_f32(0x80162700), 1.0f);
    EXPECT_EQ(rdram.read_f32(0x80162704), 1.0f);
    EXPECT_EQ(rdram.read_f32(0x80162708), 2.75f) << "the wear scale of the last full set-up stays";
}

TEST_F(RaceSetup, the_start_position_comes_from_the_game_modes_table_set_by_course_pair) {
    // The marker matters in mode 2, where 0x1233 and 0x1234 lead to different tables; mode 4 uses
    // its own table even with 0x1234. In mode 1, sub-modes 1, 2 and 4 share one table.
    struct Case {
        std::int16_t mode;
        std::uint16_t sub_mode, marker, course;
        std::uint32_t tables;
    };
    for (const Case c : {
             Case{1, 1, 0, 1, 0x80091C68},
             Case{1, 2, 0, 2, 0x80091C68},
             Case{1, 4, 0, 3, 0x80091C68},
             Case{2, 0, 0x1233, 4, 0x80091C68},
             Case{2, 0, 0x1234, 5, 0x80091CD8},
             Case{3, 0, 0x1234, 6, 0x80091CD8},
             Case{8, 0, 0, 7, 0x80091C68},
             Case{4, 0, 0x1234, 8, 0x80091DA8},
             Case{5, 0, 0, 1, 0x80091DA8},
             Case{9, 0, 0, 2, 0x80091DA8},
             Case{10, 0, 0, 3, 0x80091DA8},
         }) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " course " << c.course);
        // Courses 1 and 2 form pair 0, and 7 and 8 form pair 3.
        const std::uint32_t pair = (c.course - 1u) / 2;
        // Only the record expected for this case is planted, at the slot that the call below
        // passes as its argument.
        plant_start(c.tables, pair, 3);
        set_mode(c.mode, c.sub_mode, c.marker, c.course);
        call(address::select_race_config, {3});
        expect_placed(c.tables, pair, 3);
    }
}

// The slot is the participant's order value less that of participant 0, plus 1 if the latter is
// odd, plus 6. Course 4 makes it pair 1.
TEST_F(RaceSetup, game_mode_1_sub_mode_3_places_by_the_participants_order_values) {
    set_mode(1, 3, 0, 4);
    for (const auto& [k, order] : {std::pair<std::uint32_t, std::int16_t>{0, 5}, {1, 9}, {2, 12}}) {
        rdram.write_u16(0x8015FC78 + 2 * k, static_cast<std::uint16_t>(order));
    }
    plant_start(0x800922F8, 1, 14);  // 12 - 5 + (5 & 1) + 6
    call(address::select_race_config, {2});
    expect_placed(0x800922F8, 1, 14);
}

// Covers modes that have no table, values outside the known modes, and sub-modes 0 and 5 of mode
// 1.
TEST_F(RaceSetup, modes_without_start_positions_leave_the_car_where_it_is_and_say_so_once) {
    // Capturing has to start before the first call, since only that one writes the message.
    testing::internal::CaptureStderr();
    for (const auto& [mode, sub_mode] :
         {std::pair<std::int16_t, std::uint16_t>{6, 0}, {7, 0}, {0, 0}, {11, 0}, {-1, 0}, {1, 0}, {1, 5}}) {
        set_mode(mode, sub_mode);
        call(address::select_race_config, {0});
        // The range covers all the fields that placing writes, from the position at 0x40 to the
        // heading at 0x64.
        for (std::uint32_t offset = 0x40; offset < 0x68; offset += 4) {
            EXPECT_EQ(rdram.read_u32(object + offset), testsupport::poison_word) << mode << "/" << sub_mode;
        }
    }
    const std::string log = testing::internal::GetCapturedStderr();
    // Seven calls leave one line, which names the first pair of the list; a different first pair
    // would change the expected text.
    EXPECT_EQ(log, "[race] no start position in game mode 6, sub-mode 0: the car stays where it is\n");
}

}  // namespace
