// Fuel, tyre wear and the wheels' surfaces on the car harness: the tank by fuel class and its
// gauge, burning fuel and running out, the tyre sets and their wear, the surface factors,
// contact requests and jitter by surface kind, the surface state of a frame with its sounds and
// grip, the wheels' surface summary, the body's surface sound and the body's attitude.

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <limits>

#include "car_harness.h"
#include "game/addresses.h"
#include "game/car.h"

namespace {

namespace address = game::address;
namespace state = game::car_state;

// Moves a surface kind to its place in a track probe's state word, with all other bits zero.
std::uint32_t kind_bits(std::uint32_t kind) { return kind << game::track_probe_state::surface_kind_shift; }

// The fixture puts one car with clean state words on surface kind 0, and plants tables whose
// entries differ, so a result tells which entry was read. The planted factors are exact in binary,
// which lets the tests compare products for equality.
class Surfaces : public car_test::OneCarTest {
protected:
    Surfaces() {
        // The tests compare these words as a whole, so they must start at zero and not at leftover
        // memory contents.
        object.state().set(0);
        object.effect_requests().set(0);
        object.surface_and_hide_bits().set(0);
        for (const game::WheelStepState& wheel : wheel_states) {
            wheel.jitter().set(0.0f);
        }
        set_surfaces({0, 0, 0, 0});
        // Tyre model 1 selects entry 1 of the tyre tables, which is the entry the tests below
        // plant.
        spec.tyre_model().set(1);
        spec.tyre_set().set(0);
        game::race_condition_s16_8015FD60.set(rdram.base(), 0);
        // Surface factor rows (axle grip, surface grip, wear) for kinds 4, 2, 1, 5 and the rest.
        const std::array<std::array<float, 3>, 5> rows{{{0.5f, 0.25f, 4.0f},
                                                        {0.75f, 0.5f, 3.0f},
                                                        {0.875f, 0.75f, 2.0f},
                                                        {0.625f, 2.0f, 5.0f},
                                                        {1.0f, 1.0f, 1.0f}}};
        // A row is three floats, 12 bytes, and a use selects one of them. Row 2, use 1 lies at 24
        // + 4 = 28 bytes and holds 0.75.
        for (std::uint32_t row = 0; row < rows.size(); ++row) {
            for (std::uint32_t use = 0; use < 3; ++use) {
                rdram.write_f32(game::surface_factor_rows_80093580 + 12 * row + 4 * use, rows[row][use]);
            }
        }
        // Each wheel has its own request bit for each of the two contact surfaces: wheel 2 gets
        // 0x4 for kind 4 and 0x40 for kind 2.
        for (std::uint32_t wheel = 0; wheel < 4; ++wheel) {
            rdram.write_u32(game::surface_4_requests_u32_800935BC[wheel].address, 0x1u << wheel);
            rdram.write_u32(game::surface_2_requests_u32_800935CC[wheel].address, 0x10u << wheel);
        }
    }

    void set_surfaces(const std::array<std::uint32_t, 4>& kinds) {
        for (unsigned wheel = 0; wheel < 4; ++wheel) {
            // The whole word is replaced, so nothing of an earlier kind stays behind.
            wheel_states[wheel].probe().state().set(kind_bits(kinds[wheel]));
        }
    }

    // Initialised from the base class's car before the constructor body runs, which already uses
    // these views to set the jitter and the surfaces.
    const std::array<game::WheelStepState, game::CarRecord::wheels> wheel_states = wheels(car);
};

TEST_F(Surfaces, the_fuel_gauge_steps_by_tenths_of_the_tank_and_shows_9_only_for_a_full_or_deeply_negative_level) {
    // With a tank of 100 a step is 10 units: 35 gives 3.5 and so step 3, and -1 gives -0.1, which
    // truncates to 0. At -10 the quotient is -1, outside the steps 0 to 8, and the gauge shows 9,
    // as it does for NaN. A tank of size 0 gives 0.
    const struct {
        float full, level;
        std::uint32_t step;
    } cases[] = {
        {100.0f, 99.9f, 9}, {100.0f, 5.0f, 0},   {100.0f, 0.0f, 0},
        {100.0f, 35.0f, 3}, {100.0f, 150.0f, 9}, {0.0f, 50.0f, 0},
        {100.0f, -1.0f, 0}, {100.0f, -10.0f, 9}, {100.0f, std::numeric_limits<float>::quiet_NaN(), 9},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(call(address::fuel_gauge_index, {c.full, c.level}), c.step) << c.full << ", " << c.level;
    }
}

TEST_F(Surfaces, a_fuel_class_scales_the_tank_by_its_factor) {
    for (std::uint32_t slot = 0; slot < 8; ++slot) {
        // Slot n holds n + 1, so the factor names its slot. The slots run against the classes:
        // classes 1 to 4 use slots 7 to 4 and classes 6 to 9 use slots 3 to 0.
        rdram.write_f64(game::fuel_class_factors_f64_800AB668[slot].address, 1.0 + slot);  // class 9 gets 1.0
    }
    rdram.write_f64(game::fuel_class_factor_from_10_f64_800AB6A8.address, 0.125);
    // Class 5 has no slot and halves the value. From class 10 on a single factor serves, and only
    // the low 16 bits of the class count, so 0x10005 is class 5.
    const struct {
        std::uint32_t car_class;
        double factor;
    } cases[] = {{0, 1.0}, {1, 8.0},    {4, 5.0},        {5, 0.5},      {6, 4.0},
                 {9, 1.0}, {10, 0.125}, {0xFFFF, 0.125}, {0x10005, 0.5}};
    for (const auto& c : cases) {
        // The product is formed in double and then rounded to float once. 100.1 is not exact in
        // binary, so the expected value has to be worked out in the same way.
        EXPECT_EQ(call_f32(address::scale_by_car_class, {100.1f, c.car_class}),
                  static_cast<float>(static_cast<double>(100.1f) * c.factor))
            << c.car_class;
    }
    // Class 0 hands the value back as it came.
    const float nan = std::bit_cast<float>(0x7FC01234u);
    // The bits are compared because a NaN never equals itself, not even when it comes back
    // unchanged.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(call_f32(address::scale_by_car_class, {nan, 0u})), 0x7FC01234u);
}

TEST_F(Surfaces, a_frames_distance_burns_fuel_and_an_empty_tank_stops_the_car_only_where_fuel_counts) {
    // Together the scales burn 0.125 per unit of distance, so a distance of 8 costs 1 unit of
    // fuel.
    plant({{game::fuel_burn_scale_1_f64_800AB6D8, 0.5}, {game::fuel_burn_scale_2_f64_800AB6E0, 0.25}});
    car.fuel().set(50.0);
    // A negative distance burns just as much fuel: 50 becomes 49, not 51.
    car.distance_per_frame().set(-8.0);
    call(address::consume_fuel, {car.address()});
    EXPECT_EQ(car.fuel().get(), 49.0);
    EXPECT_EQ(object.fuel_gauge_step().get(), 4);
    EXPECT_EQ(object.state().get(), 0u);

    for (const std::uint32_t flags : {0u, state::counts_wear}) {
        object.state().set(flags);
        // The distance of -8 is still set, so half a unit is less than the frame needs and the
        // level would fall below zero.
        car.fuel().set(0.5);
        call(address::consume_fuel, {car.address()});
        // Comparing the bits demands plus zero; a minus zero would pass an ordinary comparison.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(car.fuel().get()), 0u) << flags;
        EXPECT_EQ(object.fuel_gauge_step().get(), 0) << flags;
        // Both cars end with an empty tank, but the flag appears only on the one that counts wear.
        EXPECT_EQ(object.state().get() & state::out_of_fuel, flags == 0 ? 0u : state::out_of_fuel) << flags;
    }
}

TEST_F(Surfaces, a_tyre_set_gives_the_front_axle_its_grip_and_life_and_any_set_copies_the_front_to_the_rear) {
    rdram.write_f32(game::tyre_base_grip_f32_800934A0[1].address, 1.5f);
    rdram.write_f32(game::tyre_life_set_0_f32_80093508[1].address, 200.0f);
    rdram.write_f32(game::tyre_life_set_1_f32_80093548[1].address, 300.0f);
    // A life is the table value times the set's scale: 200 * 2 = 400 for set 0 and 300 * 3 = 900
    // for set 1.
    plant({{game::tyre_life_scale_set_0_f64_800ABCA8, 2.0}, {game::tyre_life_scale_set_1_f64_800ABCB0, 3.0}});
    // Set 2 has no table. The front axle keeps the 7 and 8 planted below and the stored set stays
    // 5, yet the rear axle still receives the front's values.
    const struct {
        std::uint32_t set;
        double life, grip;
        std::uint16_t stored_set;
    } cases[] = {{0, 400.0, 1.5, 0}, {1, 900.0, 1.5, 1}, {2, 7.0, 8.0, 5}};
    for (const auto& c : cases) {
        // Set and front axle are planted anew for each case, so a value that was not written can
        // be told from one left by the case before.
        spec.tyre_set().set(5);
        front.tyre_life().set(7.0);
        front.base_grip().set(8.0);
        front.grip_coefficient().set(8.0);
        call(address::init_tyre_set, {car.address(), c.set});
        EXPECT_EQ(spec.tyre_set().get(), c.stored_set) << c.set;
        EXPECT_EQ(front.tyre_life().get(), c.life) << c.set;
        EXPECT_EQ(front.base_grip().get(), c.grip) << c.set;
        EXPECT_EQ(front.grip_coefficient().get(), c.grip) << c.set;
        EXPECT_EQ(rear.tyre_life().get(), c.life) << c.set;
        EXPECT_EQ(rear.base_grip().get(), c.grip) << c.set;
        EXPECT_EQ(rear.grip_coefficient().get(), c.grip) << c.set;
    }
}

TEST_F(Surfaces, the_specification_brings_the_tyres_for_the_condition_and_a_full_tank) {
    rdram.write_f32(game::tyre_base_grip_f32_800934A0[1].address, 1.5f);
    rdram.write_f32(game::tyre_life_set_1_f32_80093548[1].address, 300.0f);
    // Slot 7 belongs to fuel class 1, so the full tank of 100 becomes 75.
    plant({{game::tyre_life_scale_set_1_f64_800ABCB0, 1.0}, {game::fuel_class_factors_f64_800AB668[7], 0.75}});
    const game::CarSpecification other = specification(car, 3);
    other.tyre_model().set(1);
    other.tyre_set().set(0);
    other.fuel_class().set(1);
    game::race_condition_s16_8015FD60.set(rdram.base(), 3);
    // The tyre and fuel steps need the new specification, so its address has to be stored before
    // they run; the old one is cleared to show this.
    car.specification_address().set(0);
    call(address::set_car_curve_input, {car.address(), other.address()});
    EXPECT_EQ(car.specification_address().get(), other.address());
    // Condition 3 turns the planted set 0 into set 1, and the change is written back into the
    // specification.
    EXPECT_EQ(other.tyre_set().get(), 1);
    // Finding the life at the rear axle shows that the whole tyre set-up ran, including the copy
    // from front to rear.
    EXPECT_EQ(rear.tyre_life().get(), 300.0);
    EXPECT_EQ(car.fuel().get(), 75.0);

    // A tyre set other than 0 or 1 is left alone.
    other.tyre_set().set(2);
    front.tyre_life().set(1.0);
    // The refresh finds the specification through the car, which has pointed at the other record
    // since the call above.
    call(address::refresh_tyre_set, {car.address()});
    EXPECT_EQ(other.tyre_set().get(), 2);
    EXPECT_EQ(front.tyre_life().get(), 1.0);
}

TEST_F(Surfaces, each_surface_kind_reads_its_row_of_factors) {
    // The uses are 0 for axle grip, 1 for surface grip and 2 for wear. Kinds without a row of
    // their own read the row of ones, and only the low 16 bits of the kind count: 0x10004 reads as
    // kind 4.
    const struct {
        std::uint32_t kind, use;
        float factor;
    } cases[] = {{4, 0, 0.5f}, {2, 1, 0.5f}, {1, 2, 2.0f},  {5, 1, 2.0f},      {0, 0, 1.0f},
                 {3, 2, 1.0f}, {6, 1, 1.0f}, {15, 0, 1.0f}, {0x10004, 0, 0.5f}};
    for (const auto& c : cases) {
        EXPECT_EQ(call_f32(address::func_8003BEB0, {c.kind, c.use}), c.factor) << c.kind << ", " << c.use;
        // The factor is also left in a second float register, and the test holds the routine to
        // that as well.
        EXPECT_EQ(ctx.f2.fl, c.factor);
    }
}

TEST_F(Surfaces, only_the_two_contact_surfaces_request_effects_and_mark_the_contact) {
    for (std::uint32_t kind = 0; kind < 8; ++kind) {
        // Both words are cleared for each kind, or a kind that requests nothing would seem to keep
        // the bits of the one before.
        object.state().set(0);
        object.effect_requests().set(0);
        call(address::func_8003BF7C, {2u, kind});
        // The call names wheel 2, so the expected bits are 0x1 and 0x10 moved up by two places.
        const std::uint32_t expected = kind == 4 ? 0x4u : kind == 2 ? 0x40u : 0u;
        EXPECT_EQ(object.effect_requests().get(), expected) << kind;
        EXPECT_EQ(object.state().get(), expected != 0 ? state::on_contact_surface : 0u) << kind;
    }
}

TEST_F(Surfaces, a_wheels_jitter_is_a_random_draw_unless_its_last_value_is_larger_the_same_way) {
    plant({{game::jitter_scale_kind_0_f64_800ABC88, 0.5}});
    // The draw of seed 0 is 0; the next (seed 12345) is 21468: 21468 mod 50 = 18, so 18 - 25 = -7.
    game::race_seed_u32_800927C0.set(rdram.base(), 0);
    // A draw of 0 gives 0 - 25 = -25, and the planted scale of 0.5 makes it -12.5.
    EXPECT_EQ(call_f32(address::func_8003C048, {0u, 0.0f}), -12.5f);
    // The first call moved the seed on, so the same arguments now give -7 * 0.5 = -3.5.
    EXPECT_EQ(call_f32(address::func_8003C048, {0u, 0.0f}), -3.5f);
    // The draw is -12.5 each time. A last value of -20 is larger the same way and wins, -5 is
    // smaller, and 20 points the other way, so for both of these the draw stands.
    const struct {
        std::uint32_t seed;
        float floor, expected;
    } floors[] = {{0, -20.0f, -20.0f}, {0, -5.0f, -12.5f}, {0, 20.0f, -12.5f}};
    for (const auto& c : floors) {
        game::race_seed_u32_800927C0.set(rdram.base(), c.seed);
        EXPECT_EQ(call_f32(address::func_8003C048, {0u, c.floor}), c.expected) << c.floor;
    }

    // Kind 3 and kinds from 6 on give 0.0 without a draw.
    for (const std::uint32_t kind : {3u, 6u, 0xFFFFu}) {
        game::race_seed_u32_800927C0.set(rdram.base(), 77);
        EXPECT_EQ(call_f32(address::func_8003C048, {kind, 9.0f}), 0.0f) << kind;
        // An unchanged seed matters because every draw shifts the random sequence for whatever
        // draws next.
        EXPECT_EQ(game::race_seed_u32_800927C0.get(rdram.base()), 77u) << kind;
    }
}

TEST_F(Surfaces, tyres_wear_by_distance_and_surface_and_faster_on_a_set_that_does_not_match_the_condition) {
    // These factors apply only to the wrong tyre set: set 0 in condition 3 wears three times as
    // fast and set 1 in condition 0 five times. A matching set, and set 2, wear at rate 1.
    rdram.write_f32(game::tyre_wear_set_0_f32_80093510[1].address, 3.0f);
    rdram.write_f32(game::tyre_wear_set_1_f32_8009354C[1].address, 5.0f);
    set_surfaces({4, 2, 1, 5});  // wear 4 + 3 at the front, 2 + 5 at the rear
    const struct {
        std::uint16_t set;
        std::int16_t condition;
        double k;
    } cases[] = {{0, 0, 1.0}, {0, 3, 3.0}, {1, 0, 5.0}, {1, 3, 1.0}, {2, 0, 1.0}};
    for (const auto& c : cases) {
        spec.tyre_set().set(c.set);
        game::race_condition_s16_8015FD60.set(rdram.base(), c.condition);
        // The life is refilled for each case because wear is subtracted from what is there.
        front.tyre_life().set(1000.0);
        rear.tyre_life().set(1000.0);
        car.distance_per_frame().set(-2.0);
        // The state word is 0 here, so the routine wears the tyres without asking whether the car
        // counts wear; that choice is left to its caller.
        call(address::wear_tyres, {car.address()});
        // Both axles average 3.5 over their two wheels. A matching set loses 2 * 1 * 3.5 = 7 and
        // ends at 993; set 0 in condition 3 loses 21 and ends at 979.
        EXPECT_EQ(front.tyre_life().get(), 1000.0 - 2.0 * c.k * 3.5) << c.set << ", " << c.condition;
        EXPECT_EQ(rear.tyre_life().get(), 1000.0 - 2.0 * c.k * 3.5) << c.set << ", " << c.condition;
    }
}

TEST_F(Surfaces, a_car_below_speed_10_neither_sounds_its_contact_surface_nor_jitters_its_wheels) {
    // All four wheels stand on contact surfaces, so only the missing moving flag can keep the car
    // quiet.
    set_surfaces({4, 2, 4, 2});
    wheel_states[1].jitter().set(0.75f);
    call(address::update_surface_state, {car.address()});
    EXPECT_EQ(fakes.count("play_sound_effect"), 0u);
    EXPECT_EQ(object.effect_requests().get(), 0u);
    EXPECT_EQ(wheel_states[1].jitter().get(), 0.75f);
    // The seed was never planted, so the poison word shows that no random number was drawn.
    EXPECT_EQ(game::race_seed_u32_800927C0.get(rdram.base()), testsupport::poison_word);
}

TEST_F(Surfaces, a_moving_car_sounds_a_contact_surface_once_and_stops_the_sound_when_it_leaves) {
    // Scales of zero turn every draw into no jitter. The draws still take place, which is why the
    // seed is planted too.
    plant({{game::jitter_scale_kind_4_f64_800ABC68, 0.0}, {game::jitter_scale_kind_0_f64_800ABC88, 0.0}});
    game::race_seed_u32_800927C0.set(rdram.base(), 0);
    car.car_index().set(0);
    object.state().set(state::moving);
    set_surfaces({0, 4, 0, 0});
    call(address::update_surface_state, {car.address()});
    // The second frame on the same surface must not start the sound again; the contact flag set in
    // the first frame prevents it.
    call(address::update_surface_state, {car.address()});
    ASSERT_EQ(fakes.count("play_sound_effect"), 1u);
    EXPECT_EQ(fakes.calls_to("play_sound_effect")[0].a[1], 6u);
    // Wheel 1 is the one on kind 4, so its bit is 0x2. The second frame requests the same bit and
    // changes nothing.
    EXPECT_EQ(object.effect_requests().get(), 0x2u);
    set_surfaces({0, 0, 0, 0});
    call(address::update_surface_state, {car.address()});
    ASSERT_EQ(fakes.count("stop_sound_effect"), 1u);
    // The stop has to name the same sound number as the start, or the sound would go on playing.
    EXPECT_EQ(fakes.calls_to("stop_sound_effect")[0].a[1], 6u);
    EXPECT_EQ(object.state().get() & state::on_contact_surface, 0u);
}

TEST_F(Surfaces, the_wet_condition_sound_plays_until_the_body_reaches_a_kind_5_or_7_surface) {
    // All wheels stay on kind 0, so the sound that starts here comes from the condition and not
    // from a contact surface.
    game::race_condition_s16_8015FD60.set(rdram.base(), 4);
    object.state().set(state::moving);
    plant({{game::jitter_scale_kind_0_f64_800ABC88, 0.0}});
    game::race_seed_u32_800927C0.set(rdram.base(), 0);
    call(address::update_surface_state, {car.address()});
    ASSERT_EQ(fakes.count("play_sound_effect"), 1u);
    EXPECT_EQ(fakes.calls_to("play_sound_effect")[0].a[1], 24u);
    EXPECT_EQ(object.state().get() & state::condition_sound, state::condition_sound);
    EXPECT_EQ(object.effect_requests().get(), 0xF0000u);

    // Cleared so that the zero expected below proves that the second frame requests nothing.
    object.effect_requests().set(0);
    // The bit is added to the flags already there: the car must still be moving, and the flag for
    // the playing sound is what leads to its stop.
    object.state().set(object.state().get() | state::body_on_kind_5_or_7);
    call(address::update_surface_state, {car.address()});
    EXPECT_EQ(fakes.count("play_sound_effect"), 1u);
    ASSERT_EQ(fakes.count("stop_sound_effect"), 1u);
    EXPECT_EQ(fakes.calls_to("stop_sound_effect")[0].a[1], 24u);
    EXPECT_EQ(object.state().get() & state::condition_sound, 0u);
    EXPECT_EQ(object.effect_requests().get(), 0u);
}

TEST_F(Surfaces, the_axles_grip_follows_condition_surfaces_and_wear_and_the_surface_grip_multiplies_all_four) {
    object.state().set(state::counts_wear);
    spec.tyre_set().set(1);
    game::race_condition_s16_8015FD60.set(rdram.base(), 2);
    // The table is laid out in rows of eight conditions; this is condition 2 of the second row.
    rdram.write_f32(game::condition_grip_f32_800934C8[8 + 2].address, 0.5f);
    // The wear ratio divides the remaining life by this value times the scale planted below, 100 *
    // 2 = 200.
    rdram.write_f32(game::tyre_life_set_0_f32_80093508[1].address, 100.0f);
    rdram.write_f32(game::tyre_wear_set_1_f32_8009354C[1].address, 1.0f);
    rdram.write_f32(game::surface_grip_base_f32_800ABCA0.address, 3.0f);
    plant({{game::tyre_wear_life_scale_f64_800ABC90, 2.0}, {game::rear_grip_factor_f64_800ABC98, 0.25}});
    set_surfaces({4, 2, 1, 5});
    // With no distance the frame itself wears nothing away, so the ratios rest on exactly the
    // lives planted next.
    car.distance_per_frame().set(0.0);
    front.tyre_life().set(100.0);
    rear.tyre_life().set(50.0);
    front.base_grip().set(2.0);
    rear.base_grip().set(4.0);
    call(address::update_surface_state, {car.address()});
    // Wear: 100 / 200 and 50 / 200; surfaces: (0.5 + 0.75) / 2 and (0.875 + 0.625) / 2.
    EXPECT_EQ(front.grip_coefficient().get(), 0.5 * 2.0 * 0.625 * 0.5);
    // The factors are base grip, condition, mean of the surfaces, wear and the rear axle's own
    // factor, which the front axle does not have. They come to 0.09375.
    EXPECT_EQ(rear.grip_coefficient().get(), 4.0 * 0.5 * 0.75 * 0.25 * 0.25);
    // Here the four wheels' factors are multiplied, not averaged: 3 * 0.25 * 0.5 * 0.75 * 2 =
    // 0.5625.
    EXPECT_EQ(car.surface_grip().get(), 3.0f * 0.25f * 0.5f * 0.75f * 2.0f);
}

TEST_F(Surfaces, the_surface_summary_marks_the_count_of_the_most_common_contact_surface) {
    plant({{game::jitter_scale_kind_4_f64_800ABC68, 0.0},
           {game::jitter_scale_kind_2_f64_800ABC70, 0.0},
           {game::jitter_scale_kind_1_f64_800ABC78, 0.0},
           {game::jitter_scale_kind_5_f64_800ABC80, 0.0},
           {game::jitter_scale_kind_0_f64_800ABC88, 0.0}});
    // The five counts are planted as zero, so they add nothing to the wheels counted later.
    for (std::uint32_t i = 0; i < 5; ++i) {
        game::surface_count_template_u16_8009360C[i].set(rdram.base(), 0);
    }
    game::race_seed_u32_800927C0.set(rdram.base(), 0);
    // Wheels on kinds 4, 2, 2 and 7 give 2, since kind 2 occurs twice. Kinds 0, 3, 6 and 7 are not
    // counted, so four wheels on those give 0.
    const struct {
        std::array<std::uint32_t, 4> kinds;
        std::uint8_t summary;
    } cases[] = {{{4, 2, 2, 7}, 2}, {{5, 5, 5, 1}, 3}, {{4, 4, 4, 4}, 4}, {{1, 0, 0, 0}, 1}, {{0, 3, 6, 7}, 0}};
    for (const auto& c : cases) {
        set_surfaces(c.kinds);
        // A bit outside the count is set beforehand to show that the summary keeps its neighbours:
        // a count of 2 gives 0x12.
        object.surface_and_hide_bits().set(0x10);
        call(address::tally_wheel_surfaces, {car.address(), 1u});
        EXPECT_EQ(object.surface_and_hide_bits().get(), 0x10 | c.summary) << c.kinds[0];
    }
    // Only an evaluation (1) counts.
    set_surfaces({4, 4, 4, 4});
    object.surface_and_hide_bits().set(0);
    call(address::tally_wheel_surfaces, {car.address(), 2u});
    EXPECT_EQ(object.surface_and_hide_bits().get(), 0);
}

TEST_F(Surfaces, the_body_on_kind_5_or_7_sounds_its_surface_loud) {
    const game::BodyTrackRecord body = body_track_record(car);
    for (std::uint32_t kind = 0; kind < 16; ++kind) {
        // The low ten bits are filled as well, so the kind is found only if the routine cuts them
        // off.
        body.probe().state().set(kind_bits(kind) | 0x3FF);
        call(address::update_surface_sound_state, {car.address()});
        const bool loud = kind == 5 || kind == 7;
        // The state is not reset between kinds, so the zeros after 5 and 7 show that the flag is
        // also taken away again.
        EXPECT_EQ(object.state().get(), loud ? state::body_on_kind_5_or_7 : 0u) << kind;
        EXPECT_EQ(fakes.calls_to("update_car_sound_state").back().a[0], 0u);
        EXPECT_EQ(fakes.calls_to("update_car_sound_state").back().a[1], loud ? 127u : 1u) << kind;
    }
}

TEST_F(Surfaces, the_body_pitches_and_rolls_with_its_wheels_and_a_sudden_pitch_requests_its_effect) {
    // Pitch is measured over the distance between the axles and roll over the track width, so
    // these two are the bases of the angles below.
    model.axle_spacing().set(4.0f);
    model.track_width().set(2.0f);
    plant({{game::jitter_decay_f64_800ABCB8, 0.5}, {game::jitter_cutoff_f64_800ABCC0, 0.2}});
    const std::array<double, 4> heights{1.0, 1.0, 3.0, 3.0};  // the rear stands 2 higher
    // With jitter the wheels stand at 1.25, 1.25, 3 and 3.5. Wheels 0 and 1 are the front pair,
    // and wheels 0 and 2 share a side.
    const std::array<float, 4> jitters{0.25f, 0.25f, 0.0f, 0.5f};
    for (unsigned wheel = 0; wheel < 4; ++wheel) {
        wheel_states[wheel].height().set(heights[wheel]);
        wheel_states[wheel].jitter().set(jitters[wheel]);
    }
    // The pitch of the last frame is what the new one is compared with. Going from level to a rise
    // of 2 over 4 is a turn of about 26.6 degrees, enough to count as sudden.
    object.pitch().set(0.0f);
    object.state().set(state::race_car);
    car.car_index().set(0);
    call(address::update_body_attitude, {car.address()});

    // The ground angles use the bare wheel heights, 1 at the front and 3 at the rear, without any
    // jitter.
    EXPECT_EQ(car.ground_pitch().get(), static_cast<float>(car_test::direction_degrees(4.0, -2.0) - 90.0));
    EXPECT_EQ(car.ground_roll().get(), static_cast<float>(car_test::direction_degrees(2.0, 0.0) - 90.0));
    EXPECT_EQ(car.average_wheel_height().get(), 2.0f);
    // The body adds the jitter: the front averages 1.25 and the rear 3.25, so the pitch equals the
    // ground's, while the sides at 2.125 and 2.375 give a slight roll.
    const float pitch = static_cast<float>(car_test::direction_degrees(4.0, 1.25 - 3.25) - 90.0);
    const float roll = static_cast<float>(car_test::direction_degrees(2.0, 2.125 - 2.375) - 90.0);
    EXPECT_EQ(object.pitch().get(), pitch);
    EXPECT_EQ(object.roll().get(), roll);
    // The ride height includes the jitter and comes to 2.25, against the average wheel height of 2
    // without it.
    EXPECT_EQ(object.ride_height().get(), (1.25 + 1.25 + 3.0 + 3.5) * 0.25);
    EXPECT_EQ(object.effect_requests().get(), game::effect_request::receding);
    ASSERT_EQ(fakes.count("play_sound_effect"), 1u);
    EXPECT_EQ(fakes.calls_to("play_sound_effect")[0].a[1], 5u);
    // The jitter halves and stops below the cut-off.
    EXPECT_EQ(wheel_states[0].jitter().get(), 0.0f);
    EXPECT_EQ(wheel_states[3].jitter().get(), 0.25f);

    // The same attitude again is no sudden pitch.
    object.effect_requests().set(0);
    // The first call let the jitter decay, so it is planted again; otherwise the body would take a
    // different attitude from the one to be repeated.
    for (unsigned wheel = 0; wheel < 4; ++wheel) {
        wheel_states[wheel].jitter().set(jitters[wheel]);
    }
    call(address::update_body_attitude, {car.address()});
    EXPECT_EQ(object.effect_requests().get(), 0u);
    EXPECT_EQ(fakes.count("play_sound_effect"), 1u);
}

}  // namespace
