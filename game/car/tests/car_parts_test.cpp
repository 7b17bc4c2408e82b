// The car part objects on the car harness: the wheels' offsets, mirroring, display indices,
// spin, steering, matrices and wheel points; the body's display index with the brake light, its
// track position and rumble; the extra part that a model may lack; the ground part; the hide
// bits and the draw masks. The track's first placement is a recorded stand-in.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "car_harness.h"
#include "game/addresses.h"
#include "game/car.h"
#include "game/flow.h"
#include "game/loader.h"

namespace {

namespace address = game::address;
namespace state = game::car_state;
using testsupport::RecordedCall;

// The number and the index differ on purpose of the lookup: the byte table maps 3 to 2, so using
// one in place of the other reads a different row.
constexpr std::int16_t model_number = 3;
constexpr std::uint32_t model_index = 2;
// These offsets are exact in binary, so sums with the car's position can be compared for equality.
constexpr std::array<float, 3> front_offset{1.5f, 0.5f, 2.5f};
constexpr std::array<float, 3> rear_offset{1.25f, 0.25f, -2.0f};
// Works out to 0x84007. The low part, 7, is what the body test expects back as the car's track
// position.
constexpr std::uint32_t located = (0x21u << 14) | 7u;

// Stages a car with its model tables and an unrotated matrix. Tests create a part with part(),
// which runs its start callback, and then advance it with run(), which selects the part as current
// object before calling.
class CarParts : public car_test::OneCarTest {
protected:
    CarParts() {
        rdram.write_u8(game::model_indices_80093780 + model_number, model_index);
        // A row holds six floats: the front wheel's x, y and z at bytes 0 to 11, then the rear
        // wheel's at 12 to 23.
        const std::uint32_t row = game::wheel_offsets_80092DF0 + game::wheel_offset_row_size * model_index;
        for (unsigned i = 0; i < 3; ++i) {
            rdram.write_f32(row + 4 * i, front_offset[i]);
            rdram.write_f32(row + 12 + 4 * i, rear_offset[i]);
        }
        for (unsigned wheel = 0; wheel < 4; ++wheel) {
            // The planted formats contain no conversion, so the finished part name equals the
            // planted text.
            rdram.write_string(game::wheel_name_formats_800AB8A0 + game::wheel_name_format_size * wheel,
                               "wheel" + std::to_string(wheel));
        }
        rdram.write_string(game::ground_part_name_format_800AB9B0, "ground");
        rdram.write_string(game::body_name_format_800AB9C0, "body");
        rdram.write_string(game::extra_part_name_format_800AB9D0, "extra");
        // This table is indexed by the model number itself, not by the mapped index used for the
        // wheel offsets.
        rdram.write_u8(game::extra_part_models_80093230 + model_number, 1);
        // With a factor of 0.5, a speed of 6 turns a wheel by 3 degrees per step.
        plant({{game::wheel_spin_factor_f64_800AB8C0, 0.5}});
        // The baseline for the display indices; the tests of the alternate bank and of time trial
        // overwrite these two values.
        game::load_variant_u8_800E8839.set(rdram.base(), 0);
        game::game_mode_s16_800E884C.set(rdram.base(), 2);
        fakes.bind(address::locate_track_section, "locate_track_section",
                   [](std::uint8_t* memory, vantor::RegisterContext* registers) {
                       // The probe's address is the second argument, in r5. Every probe located
                       // this way gets the same state word.
                       const game::TrackProbe probe{memory, static_cast<std::uint32_t>(registers->r5)};
                       probe.state().set(located);
                   });

        object.model_set().set(model_number);
        object.state().set(0);
        object.surface_and_hide_bits().set(0);
        object.position().x().set(100.0);
        object.position().y().set(5.0);
        object.position().z().set(200.0);
        object.pitch().set(0.0f);
        object.yaw().set(0.0f);
        object.roll().set(0.0f);
        object.body_pitch().set(0.0f);
        object.body_roll().set(0.0f);
        object.ride_height_offset().set(1.5f);
        // Must follow the angles it is built from. With all of them zero, a part's position is the
        // car's position plus its offset; a test that turns the car has to call this again.
        call(address::build_car_rotation_matrix, {car.address()});
    }

    // A part object of the car, made the current object, its callback then run.
    game::CarModelObject part(std::uint32_t callback) {
        // The part starts with car number 0, so a later 1 must have come from its parent.
        const game::CarModelObject p = car_object(0);
        p.set_parent(object.address());
        // Cleared so that a reload flag seen afterwards was set by the callback.
        p.animation_flags().set(0);
        run(p, callback);
        return p;
    }
    void run(const game::CarModelObject& p, std::uint32_t callback) {
        // Building or running another part changes the current object, so it is selected again
        // before each callback.
        game::current_object_u32_800DB5D0.set(rdram.base(), p.address());
        call(callback);
        // The callback is expected to have published the part's parent, which is the car object,
        // as the current parent.
        EXPECT_EQ(game::current_parent_u32_800DB5D4.get(rdram.base()), object.address());
    }
    std::size_t draws() const { return fakes.count("add_model_to_render_list"); }
};

// The table holds one x per axle. Wheels 0 and 3 take it as it is and wheels 1 and 2 negate it:
// 1.5 becomes -1.5 at the front, and 1.25 becomes -1.25 at the rear.
TEST_F(CarParts, the_wheels_take_their_offsets_from_the_models_table_mirrored_on_the_cars_left) {
    const struct {
        std::uint32_t start, step;
        unsigned wheel;
        std::array<float, 3> offset;
        std::uint16_t display_index;
    } cases[] = {
        {address::start_wheel_part_0, address::step_front_wheel_part, 0, front_offset, 4},
        {address::start_wheel_part_1, address::step_front_wheel_part, 1, {-1.5f, 0.5f, 2.5f}, 5},
        {address::start_wheel_part_2, address::step_rear_wheel_part, 2, {-1.25f, 0.25f, -2.0f}, 7},
        {address::start_wheel_part_3, address::step_rear_wheel_part, 3, rear_offset, 6},
    };
    for (const auto& c : cases) {
        // Drops the previous wheel's calls, so that entry 0 of the locate calls below belongs to
        // this wheel.
        fakes.calls.clear();
        const game::CarModelObject wheel = part(c.start);
        const game::WheelStepState state{rdram.base(), wheel.step_state_address()};
        EXPECT_EQ(state.local_x().get(), c.offset[0]) << c.wheel;
        EXPECT_EQ(state.local_y().get(), c.offset[1]) << c.wheel;
        EXPECT_EQ(state.local_z().get(), c.offset[2]) << c.wheel;
        EXPECT_EQ(state.wheel().get(), c.wheel);
        EXPECT_EQ(state.spin_angle().get(), 0.0f);
        EXPECT_EQ(state.steering_angle().get(), 0.0f);
        EXPECT_EQ(wheel.display_index().get(), c.display_index) << c.wheel;
        EXPECT_EQ(wheel.animation_flags().get(), game::sprite_animation::reload);
        EXPECT_EQ(wheel.callback(), c.step) << c.wheel;
        EXPECT_EQ(rdram.read_string(wheel.name_address()), "wheel" + std::to_string(c.wheel));
        // For wheel 0 this gives 101.5, 5.5 and 202.5. The car's ride-height offset of 1.5 is not
        // part of a wheel's height.
        EXPECT_EQ(wheel.position().x().get(), 100.0 + c.offset[0]) << c.wheel;
        EXPECT_EQ(wheel.position().y().get(), 5.0 + c.offset[1]) << c.wheel;
        EXPECT_EQ(wheel.position().z().get(), 200.0 + c.offset[2]) << c.wheel;
        EXPECT_EQ(state.probe().x().get(), wheel.position().x().get());
        EXPECT_EQ(state.probe().z().get(), wheel.position().z().get());
        // The start callback itself links the car record to the wheel's state; the harness's
        // wheels() builder is not used here.
        EXPECT_EQ(car.wheel_address(c.wheel).get(), state.address());
        EXPECT_EQ(wheel.car_number().get(), 1);
        EXPECT_EQ(wheel.model_set().get(), model_number);
        EXPECT_EQ(wheel.draw_flags().get(), 0x60);
        EXPECT_EQ(wheel.scale().get(), 1.0f);
        EXPECT_EQ(wheel.lights().get(), 0u);
        const RecordedCall locate = fakes.calls_to("locate_track_section")[0];
        EXPECT_EQ(locate.a[0], state.probe_set().address());
        EXPECT_EQ(locate.a[1], state.probe().address());
        EXPECT_EQ(locate.a[2], 1u);
        EXPECT_EQ(locate.a[3], 0u);
    }
}

// The alternate bank adds 8 to the wheels' and the extra part's indices and 10 to the body's,
// while the ground part keeps 9 in both.
TEST_F(CarParts, the_alternate_model_bank_gives_the_parts_their_alternate_display_indices) {
    const std::pair<std::uint32_t, std::array<std::uint16_t, 2>> parts[] = {
        {address::start_wheel_part_0, {4, 12}}, {address::start_wheel_part_1, {5, 13}},
        {address::start_wheel_part_2, {7, 15}}, {address::start_wheel_part_3, {6, 14}},
        {address::start_extra_part, {8, 16}},   {address::start_ground_part, {9, 9}},
        {address::start_body_part, {0, 10}},
    };
    for (const std::uint8_t marker : {0, 49}) {
        game::load_variant_u8_800E8839.set(rdram.base(), marker);
        for (const auto& [start, indices] : parts) {
            // A marker of 49 selects the second index of the pair. Each check builds a fresh part,
            // because the start callback is what picks the index.
            EXPECT_EQ(part(start).display_index().get(), indices[marker == 49 ? 1 : 0]) << std::hex << start;
        }
    }
}

// Mode 4 moves the body's base from 0 to 2, but with marker 49 the index is 10, as in mode 2: the
// alternate bank takes precedence.
TEST_F(CarParts, a_time_trial_body_starts_from_its_own_base_outside_the_alternate_bank) {
    game::game_mode_s16_800E884C.set(rdram.base(), 4);
    EXPECT_EQ(part(address::start_body_part).display_index().get(), 2);
    game::load_variant_u8_800E8839.set(rdram.base(), 49);
    EXPECT_EQ(part(address::start_body_part).display_index().get(), 10);
}

// Half the rate is added and the sum wrapped: 359 + 2 = 361 becomes 1, and 1 - 2 = -1 becomes 359.
// The 0.15 row depends on the result being rounded to single.
TEST_F(CarParts, the_spin_wraps_into_one_turn_through_single_precision) {
    const struct {
        float angle, rate, spun;
    } cases[] = {{359.0f, 4.0f, 1.0f}, {10.0f, 3.0f, 11.5f}, {1.0f, -4.0f, 359.0f}, {0.1f, 0.1f, 0.15f}};
    for (const auto& c : cases) {
        EXPECT_EQ(call_f32(address::advance_wheel_spin, {c.angle, c.rate}), c.spun) << c.angle << " " << c.rate;
    }
    // A negative angle comes back unchanged, without the wrapping that the spin gets.
    EXPECT_EQ(call_f32(address::pass_through_angle, {-7.25f}), -7.25f);
}

// The spin must come from the ground speed, 6 * 0.5 = 3; the wheel speed of 100 would give 50.
TEST_F(CarParts, a_front_wheel_steers_and_spins_with_the_dash_values_and_reports_its_point) {
    const game::CarModelObject wheel = part(address::start_wheel_part_1);
    const game::WheelStepState state{rdram.base(), wheel.step_state_address()};
    object.shown_steering_wheel_angle().set(12.0f);
    object.shown_ground_speed().set(6.0f);
    object.shown_wheel_speed().set(100.0f);
    // Moves the probe away from the wheel, whose x is 98.5, so the reported point shows that x
    // comes from the probe. Its height comes from the wheel plus 0.5.
    state.probe().x().set(90.0);
    state.probe().z().set(202.5);
    // Removes the start callback's calls, since the check at the end compares the complete list.
    fakes.calls.clear();
    run(wheel, wheel.callback());
    EXPECT_EQ(state.steering_angle().get(), 12.0f);
    EXPECT_EQ(state.spin_angle().get(), 3.0f);
    const game::WorldPoint point = car.wheel_position(1);
    EXPECT_EQ(point.x().get(), 90.0) << "the probe's x";
    EXPECT_EQ(point.y().get(), wheel.position().y().get() + 0.5);
    EXPECT_EQ(point.z().get(), 202.5);
    // The last entry is a host hook and the first two are game routines; their shared list is what
    // makes this order testable.
    EXPECT_EQ(called(), (std::vector<std::string>{"update_sprite_animation", "add_model_to_render_list",
                                                  "drop_repeated_part_draw"}));
}

// The rear wheel uses the wheel speed, 8 * 0.5 = 4, where the ground speed of 100 would give 50.
// The steering angle stays 0 although the car shows 12.
TEST_F(CarParts, a_rear_wheel_spins_with_the_drivetrain_and_is_never_steered) {
    const game::CarModelObject wheel = part(address::start_wheel_part_3);
    const game::WheelStepState state{rdram.base(), wheel.step_state_address()};
    object.shown_steering_wheel_angle().set(12.0f);
    object.shown_ground_speed().set(100.0f);
    object.shown_wheel_speed().set(8.0f);
    run(wheel, wheel.callback());
    EXPECT_EQ(state.steering_angle().get(), 0.0f);
    EXPECT_EQ(state.spin_angle().get(), 4.0f);
    EXPECT_EQ(fakes.count("drop_repeated_part_draw"), 1u);
}

TEST_F(CarParts, a_wheel_turns_by_its_spin_then_its_steering_then_with_the_car) {
    object.yaw().set(90.0f);
    // The yaw takes effect when the matrix is rebuilt, which has to happen before the wheel is
    // placed from it.
    call(address::build_car_rotation_matrix, {car.address()});
    const game::CarModelObject wheel = part(address::start_wheel_part_0);
    const game::WheelStepState state{rdram.base(), wheel.step_state_address()};
    // Set after the start callback, which resets both angles to 0.
    state.spin_angle().set(90.0f);
    state.steering_angle().set(90.0f);
    // part() left this wheel as the current object, so the placement routine can be called
    // directly.
    call(address::place_wheel_from_parent);
    // The spin about x comes first, then the steering and the car's yaw, both about y. Applying
    // the spin last would send the point elsewhere, so the comparison fixes the order.
    const Point3 expected = turned_in_order(
        {1.0f, 2.0f, 3.0f}, {{90.0f, {1.0f, 0.0f, 0.0f}}, {90.0f, {0.0f, 1.0f, 0.0f}}, {90.0f, {0.0f, 1.0f, 0.0f}}});
    const Point3 actual = transformed(wheel.matrix_address(), {1.0f, 2.0f, 3.0f});
    for (unsigned i = 0; i < 3; ++i) {
        // The points pass through fixed-point matrices, so a small tolerance replaces exact
        // equality.
        EXPECT_NEAR(actual[i], expected[i], 1e-3) << i;
    }
}

// Bit 0x10 stops the wheels and the extra part, and bit 0x20 stops all five parts, whether or not
// 0x10 is set too.
TEST_F(CarParts, the_hide_bits_keep_the_wheels_and_extra_part_or_every_part_from_drawing) {
    const std::pair<std::uint32_t, const char*> starts[] = {
        {address::start_wheel_part_0, "front wheel"}, {address::start_wheel_part_2, "rear wheel"},
        {address::start_body_part, "body"},           {address::start_extra_part, "extra part"},
        {address::start_ground_part, "ground part"},
    };
    // The parts are started once, while the hide bits are zero, and then stepped under each
    // setting.
    std::vector<std::pair<game::CarModelObject, const char*>> parts;
    for (const auto& [start, name] : starts) {
        parts.emplace_back(part(start), name);
    }
    const struct {
        std::uint8_t hide;
        std::vector<std::string> drawn;
    } cases[] = {
        {0x00, {"front wheel", "rear wheel", "body", "extra part", "ground part"}},
        {0x10, {"body", "ground part"}},
        {0x20, {}},
        {0x30, {}},
    };
    for (const auto& c : cases) {
        // The low bits share this byte with the hide bits. Setting them in every case shows that
        // they do not affect drawing.
        object.surface_and_hide_bits().set(static_cast<std::uint8_t>(c.hide | 0x07));
        std::vector<std::string> drawn;
        for (const auto& [p, name] : parts) {
            // Calls accumulate across parts and cases, so a draw is detected as a rise in the
            // count.
            const std::size_t before = draws();
            run(p, p.callback());
            if (draws() > before) {
                drawn.emplace_back(name);
            }
        }
        EXPECT_EQ(drawn, c.drawn) << int{c.hide};
    }
}

// With the request set, car 1 draws with mask 2 and car 2 with mask 1; without it, car 2 draws
// with mask 3.
TEST_F(CarParts, a_car_that_asks_for_its_own_mask_draws_its_parts_for_its_own_views) {
    const game::CarModelObject body = part(address::start_body_part);
    const game::CarModelObject ground = part(address::start_ground_part);
    const struct {
        std::uint16_t number;
        std::uint32_t flags, mask;
    } cases[] = {{1, state::draw_mask_request, 2}, {2, state::draw_mask_request, 1}, {2, 0, 3}, {5, 0x40, 2}};
    for (const auto& c : cases) {
        // Number and flags are changed on the car object after the parts were started, so the step
        // has to read them from the parent on each frame.
        object.car_number().set(c.number);
        object.state().set(c.flags);
        fakes.calls.clear();
        run(body, body.callback());
        run(ground, ground.callback());
        for (const RecordedCall& draw : fakes.calls_to("add_model_to_render_list")) {
            EXPECT_EQ(draw.a[0], c.mask) << c.number << " " << c.flags;
        }
        // Without this count, the loop above would pass even if neither part had drawn.
        EXPECT_EQ(fakes.count("add_model_to_render_list"), 2u);
    }
}

TEST_F(CarParts, the_body_switches_its_model_with_the_brake_light_only_when_it_changes) {
    const game::CarModelObject body = part(address::start_body_part);
    const game::BodyTrackRecord state{rdram.base(), body.step_state_address()};
    // This starting value matches neither index used here, so the first frame reloads even though
    // the index it wants is 0.
    EXPECT_EQ(state.shown_display_index().get(), 0xFFFF);
    const struct {
        std::uint32_t flags;
        std::uint16_t shown;
        bool reloaded;
    } frames[] = {
        {0, 0, true}, {0, 0, false}, {state::brake_light, 1, true}, {state::brake_light, 1, false}, {0, 0, true}};
    // The index goes 0, 0, 1, 1, 0, and a reload is expected on frames 1, 3 and 5, where it
    // differs from the one last shown.
    for (const auto& f : frames) {
        object.state().set(f.flags);
        // The callback's reload flag would otherwise remain from the previous frame and hide a
        // missing change.
        body.animation_flags().set(0);
        run(body, body.callback());
        EXPECT_EQ(body.display_index().get(), f.shown);
        EXPECT_EQ(state.shown_display_index().get(), f.shown);
        EXPECT_EQ(body.animation_flags().get(), f.reloaded ? game::sprite_animation::reload : 0);
    }
    EXPECT_EQ(fakes.count("drop_repeated_part_draw"), 0u) << "only wheels are filtered";
}

TEST_F(CarParts, the_body_sits_on_the_car_and_gives_it_its_track_position) {
    object.car_number().set(1);
    const game::CarModelObject body = part(address::start_body_part);
    const game::BodyTrackRecord state{rdram.base(), body.step_state_address()};
    EXPECT_EQ(car.body_track_record_address().get(), state.address());
    // The start callback keeps the located word and adds two high bits: 0x84007 becomes
    // 0x60084007.
    EXPECT_EQ(state.probe().state().get(), located | 0x60000000u);
    EXPECT_EQ(object.track_position().get(), 7);
    EXPECT_EQ(state.probe().x().get(), 100.0);
    EXPECT_EQ(state.probe().z().get(), 200.0);
    // The height is 8.5; a wheel's height, by contrast, leaves out the ride-height offset.
    EXPECT_EQ(body.position().y().get(), 5.0 + 1.5 + 2.0) << "raised by the ride-height offset and 2";
    EXPECT_EQ(rdram.read_string(body.name_address()), "body");
    const RecordedCall locate = fakes.calls_to("locate_track_section")[0];
    EXPECT_EQ(locate.a[0], state.probe_set().address());
    EXPECT_EQ(locate.a[1], state.probe().address());
    // The wheels pass 0 as this argument, while the body passes 1.
    EXPECT_EQ(locate.a[3], 1u) << "in the car's slot";
    EXPECT_EQ(body.callback(), address::step_body_part);
}

// Car 3 rumbles pad 2, one less than its number. Both front-end flags request it once per step,
// and the race flag does not.
TEST_F(CarParts, the_body_of_a_front_end_car_rumbles_its_pad_every_frame) {
    const game::CarModelObject body = part(address::start_body_part);
    object.car_number().set(3);
    for (const std::uint32_t flags : {state::front_end_first_car, state::front_end_car, state::race_car}) {
        object.state().set(flags);
        fakes.calls.clear();
        run(body, body.callback());
        const auto rumbles = fakes.calls_to("request_rumble");
        // An assertion that ends the test, so the index below is not used on a list of unexpected
        // length.
        ASSERT_EQ(rumbles.size(), flags == state::race_car ? 0u : 1u) << flags;
        if (!rumbles.empty()) {
            EXPECT_EQ(rumbles[0].a[0], 2u);
        }
    }
}

// Without the model's flag, the start callback still names the part but leaves kill_current_object
// as its next callback. With the flag restored, a newly built part moves on to its step.
TEST_F(CarParts, a_model_without_an_extra_part_ends_it_at_once) {
    rdram.write_u8(game::extra_part_models_80093230 + model_number, 0);
    const game::CarModelObject extra = part(address::start_extra_part);
    EXPECT_EQ(extra.callback(), address::kill_current_object);
    EXPECT_EQ(rdram.read_string(extra.name_address()), "extra");
    rdram.write_u8(game::extra_part_models_80093230 + model_number, 1);
    const game::CarModelObject kept = part(address::start_extra_part);
    EXPECT_EQ(kept.callback(), address::step_extra_part);
    run(kept, kept.callback());
    // Neither the ride-height offset of 1.5 nor the body's extra 2 is added here.
    EXPECT_EQ(kept.position().y().get(), 5.0) << "at the car's own height";
}

TEST_F(CarParts, the_ground_part_lies_under_the_car_at_the_wheels_height) {
    // Set before the part starts. The expected height follows from it: 5 - 1 + 0.5 = 4.5, again
    // without the ride-height offset.
    car.average_wheel_height().set(-1.0f);
    car.ground_pitch().set(0.0f);
    car.ground_roll().set(0.0f);
    const game::CarModelObject ground = part(address::start_ground_part);
    EXPECT_EQ(ground.draw_flags().get(), 0x20) << "lit by its own lights";
    // Moves the car after the start, so an x of 110 shows that the step follows the parent and
    // does not keep the starting position.
    object.position().x().set(110.0);
    run(ground, ground.callback());
    EXPECT_EQ(ground.position().x().get(), 110.0);
    EXPECT_EQ(ground.position().y().get(), 4.5);
    EXPECT_EQ(ground.position().z().get(), 200.0);
    EXPECT_EQ(rdram.read_string(ground.name_address()), "ground");
}

}  // namespace
