/*
 * Checks the automatic gearbox through its two hooks, which bracket the game's own gear logic. The
 * first puts the port's shift points into the game's table for a player's car, and the second puts
 * the old ones back, so a step has to run both in that order. The game's shift function is
 * replaced by a recorder, which shows when a coasting car is made to drop a gear. Two cars share
 * one table entry, so a change meant for one would show up on the other.
 */
#include "enhancements/driving_aids.h"

#include <gtest/gtest.h>

#include "enhancements/pedals.h"
#include "fixed_options.h"
#include "log_capture.h"
#include "testsupport/game_harness.h"

namespace {

using vantor::GameOption;

constexpr std::uint32_t player_car = 0x80162E20;
constexpr std::uint32_t ai_car = player_car + 1008;
constexpr std::uint32_t shift_points = 0x80093158;
constexpr std::uint32_t shift_gear = 0x80034048;

// Kept outside the fixture because the recorder is a plain function; the constructor and the tests
// must clear it, or calls carry over.
testsupport::CallLog shifts;
void record_shift(std::uint8_t*, vantor::RegisterContext* ctx) {
    shifts.record(ctx);
    ctx->r16 = 0x1234;  // a callee that uses a saved register
    ctx->r29 -= 0x20;
}

class AutoGearbox : public testsupport::GameCodeTest {
protected:
    AutoGearbox() {
        shifts = {};
        bind(shift_gear, record_shift);
        options.set(GameOption::auto_gearbox, 1);
        // Only the player's car is entered in the pedal table; the AI car is the same in gear, RPM
        // and table index.
        pedals.entry(1).car = player_car;
        // An entry is 8 bytes: the upshift point, then the downshift point. Index 2 therefore
        // starts at +16.
        rdram.write_f32(shift_points + 8 * 2, 7000.0f);
        rdram.write_f32(shift_points + 8 * 2 + 4, 4000.0f);
        for (const std::uint32_t car : {player_car, ai_car}) {
            rdram.write_u32(car + 0x2D0, 2);
            car_at(car, 4, 5400.0);
        }
    }
    void car_at(std::uint32_t car, std::int16_t gear, double rpm, std::int16_t accelerate = 0, std::int16_t brake = 0) {
        rdram.write_u16(car + 0x178, static_cast<std::uint16_t>(gear));
        rdram.write_f64(car + 0x100, rpm);
        rdram.write_u16(car + 0x200, static_cast<std::uint16_t>(accelerate));
        rdram.write_u16(car + 0x204, static_cast<std::uint16_t>(brake));
    }
    // One gearbox step of a car; the points the game's logic sees.
    std::pair<float, float> step(std::uint32_t car) {
        gearbox.apply_auto_gearbox(rdram.base(), car);
        // Read between the hooks, since this is the only moment at which replaced points are in
        // the table.
        const std::pair<float, float> seen{rdram.read_f32(shift_points + 16), rdram.read_f32(shift_points + 20)};
        gearbox.log_gear_shift(rdram.base(), ctx);
        return seen;
    }

    FixedOptions options;
    vantor::PedalTable pedals;
    LogCapture log;
    vantor::AutoGearbox gearbox{{.gear_log = true}, options, pedals, {log.file(), log.file()}};
};

TEST_F(AutoGearbox, a_player_car_shifts_at_the_ports_points_and_the_table_is_back_afterwards) {
    EXPECT_EQ(step(player_car), (std::pair<float, float>{9000.0f, 5500.0f}));
    EXPECT_EQ(rdram.read_f32(shift_points + 16), 7000.0f);
    EXPECT_EQ(rdram.read_f32(shift_points + 20), 4000.0f);
    EXPECT_EQ(step(ai_car), (std::pair<float, float>{7000.0f, 4000.0f})) << "an AI car on the same entry";
}

TEST_F(AutoGearbox, a_coasting_player_car_in_third_or_above_drops_a_gear_on_a_copy_of_the_registers) {
    const std::int64_t saved = ctx.r16, sp = ctx.r29;
    step(player_car);
    ASSERT_EQ(shifts.calls.size(), 1u);
    EXPECT_EQ(shifts.calls[0][0], player_car);
    // The recorder changed both registers, so they keep their values only if the shift was called
    // with a copy.
    EXPECT_EQ(ctx.r16, saved);
    EXPECT_EQ(ctx.r29, sp);
    EXPECT_EQ(log.take(), "[gear] car 80162E20 gear 3 at 5400 RPM\n");

    struct Case {
        std::int16_t gear;
        double rpm;
        std::int16_t accelerate, brake;
        std::size_t shifts;
    };
    // Against the fourth-gear coast at 5400 RPM, one thing changes per case: 5600 is above the
    // port's downshift point of 5500, gear 3 still drops, gear 2 does not, and pressing either
    // pedal prevents the shift.
    const Case cases[] = {{4, 5600.0, 0, 0, 0}, {3, 5400.0, 0, 0, 1}, {2, 5400.0, 0, 0, 0},
                          {4, 5400.0, 256, 0, 0}, {4, 5400.0, 0, 256, 0}};
    for (const Case& c : cases) {
        shifts = {};
        car_at(player_car, c.gear, c.rpm, c.accelerate, c.brake);
        step(player_car);
        EXPECT_EQ(shifts.calls.size(), c.shifts) << c.gear << " " << c.rpm << " " << c.accelerate << " " << c.brake;
    }
    shifts = {};
    step(ai_car);
    EXPECT_TRUE(shifts.calls.empty());
}

TEST_F(AutoGearbox, the_original_option_and_an_index_above_63_leave_the_table_and_the_gear_to_the_game) {
    options.set(GameOption::auto_gearbox, 0);
    EXPECT_EQ(step(player_car), (std::pair<float, float>{7000.0f, 4000.0f}));
    EXPECT_TRUE(shifts.calls.empty());

    options.set(GameOption::auto_gearbox, 1);
    // Index 63 is the last one accepted, so the word at entry 64 must stay untouched and the
    // otherwise eligible car gets no shift.
    rdram.write_u32(player_car + 0x2D0, 64);
    const std::uint32_t entry_64 = shift_points + 8 * 64;
    const std::uint32_t before = rdram.read_u32(entry_64);
    step(player_car);
    EXPECT_EQ(rdram.read_u32(entry_64), before);
    EXPECT_TRUE(shifts.calls.empty());
}

TEST_F(AutoGearbox, a_step_that_never_reached_its_second_hook_has_its_entry_restored_by_the_next_step) {
    // The second hook is left out on purpose: starting the AI car's step has to put back the entry
    // replaced for the player.
    gearbox.apply_auto_gearbox(rdram.base(), player_car);
    gearbox.apply_auto_gearbox(rdram.base(), ai_car);
    EXPECT_EQ(rdram.read_f32(shift_points + 16), 7000.0f);
    EXPECT_EQ(rdram.read_f32(shift_points + 20), 4000.0f);
}

}  // namespace
