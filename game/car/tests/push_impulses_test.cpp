// Push and spin impulses on the car harness: merging pushes on one axis, moving a race car's
// drawn position or a front-end car's reference point, the decay and cut-off of the pushes, and
// the turn rate that turns only a front-end car's direction of travel.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "car_harness.h"
#include "game/addresses.h"
#include "game/car.h"

namespace {

namespace address = game::address;
namespace state = game::car_state;

class PushImpulses : public car_test::OneCarTest {
protected:
    PushImpulses() {
        plant({
            {game::push_decay_f64_800ABB40, 0.5},
            {game::yaw_push_decay_f64_800ABB48, 0.25},
            {game::push_cutoff_f64_800ABB50, 0.1},
            {game::idle_turn_rate_cutoff_f64_800ABB58, 0.3},
            {game::turn_rate_cutoff_f64_800ABB60, 0.05},
            {game::yaw_follow_f64_800ABB68, 0.5},
            {game::turn_slide_damping_f64_800ABB70, 0.5},
            {game::turn_rate_decay_f64_800ABB78, 0.5},
        });
        object.state().set(0);
        car.travel_direction().set(40.0);
        car.slide_angle().set(8.0f);
        car.turn_rate().set(0.0f);
        place(0.0f, 0.0f, 0.0f);
    }

    // The car where each test starts, with a push vector and a yaw push.
    void place(float push_x, float push_z, float yaw_push) {
        object.position().x().set(1.0);
        object.position().z().set(2.0);
        object.yaw().set(30.0f);
        object.reference().x().set(3.0);
        object.reference().z().set(4.0);
        car.body_yaw().set(40.0);
        car.push_x().set(push_x);
        car.push_z().set(push_z);
        car.yaw_push().set(yaw_push);
    }

    void apply() { call(address::apply_push_impulses, {car.address()}); }
};

TEST_F(PushImpulses, pushes_the_same_way_keep_the_stronger_and_opposite_ones_add_up) {
    const struct {
        float current, push, result;
    } cases[] = {{3.0f, 5.0f, 5.0f},    {5.0f, 3.0f, 5.0f},    {5.0f, -3.0f, 2.0f},
                 {-5.0f, -3.0f, -5.0f}, {-3.0f, -5.0f, -5.0f}, {-2.0f, 0.0f, -2.0f}};
    for (const auto& c : cases) {
        // Along 0 degrees a push lies wholly on the z axis.
        car.push_x().set(7.0f);
        car.push_z().set(c.current);
        call(address::add_push_impulse, {car.address(), c.push, 0.0f});
        EXPECT_EQ(car.push_z().get(), c.result) << c.current << ", " << c.push;
        EXPECT_EQ(car.push_x().get(), 7.0f) << c.current << ", " << c.push;
    }
}

TEST_F(PushImpulses, a_race_car_is_pushed_at_its_drawn_position_and_a_front_end_car_at_its_reference_point) {
    for (const std::uint32_t flags : {0u, state::race_car}) {
        SCOPED_TRACE(flags);
        object.state().set(flags);
        place(1.5f, -0.5f, 0.375f);
        apply();
        const bool race = flags != 0;
        EXPECT_EQ(object.position().x().get(), race ? 2.5 : 1.0);
        EXPECT_EQ(object.position().z().get(), race ? 1.5 : 2.0);
        EXPECT_EQ(object.yaw().get(), race ? 30.375f : 30.0f);
        EXPECT_EQ(object.reference().x().get(), race ? 3.0 : 4.5);
        EXPECT_EQ(object.reference().z().get(), race ? 4.0 : 3.5);
        EXPECT_EQ(car.body_yaw().get(), race ? 40.0 : 40.375);
        // Each decays; below the cut-off it stops.
        EXPECT_EQ(car.push_x().get(), 0.75f);
        EXPECT_EQ(car.push_z().get(), -0.25f);
        EXPECT_EQ(car.yaw_push().get(), 0.0f);
    }
}

TEST_F(PushImpulses, pushes_of_minus_zero_count_as_none) {
    place(-0.0f, -0.0f, -0.0f);
    apply();
    for (const auto& push : {car.push_x(), car.push_z(), car.yaw_push()}) {
        EXPECT_EQ(std::bit_cast<std::uint32_t>(push.get()), 0x80000000u);
    }
    EXPECT_EQ(object.reference().x().get(), 3.0);
    EXPECT_EQ(car.body_yaw().get(), 40.0);
}

TEST_F(PushImpulses, the_turn_rate_turns_only_a_front_end_cars_direction_of_travel_and_decays_either_way) {
    // Without bits 0x3 it decays under its own cut-off and turns nothing.
    car.turn_rate().set(2.0f);
    apply();
    EXPECT_EQ(car.turn_rate().get(), 1.0f);
    EXPECT_EQ(car.travel_direction().get(), 40.0);
    EXPECT_EQ(car.body_yaw().get(), 40.0);
    EXPECT_EQ(car.slide_angle().get(), 8.0f);
    car.turn_rate().set(0.5f);
    apply();
    EXPECT_EQ(car.turn_rate().get(), 0.0f);

    // A front-end car turns: the body yaw follows half the turn, the slide is damped.
    object.state().set(state::front_end_car);
    car.turn_rate().set(0.5f);
    apply();
    EXPECT_EQ(car.travel_direction().get(), 40.5);
    EXPECT_EQ(car.body_yaw().get(), 40.25);
    EXPECT_EQ(car.slide_angle().get(), 4.0f);
    EXPECT_EQ(car.turn_rate().get(), 0.25f);
    EXPECT_EQ(object.reference().x().get(), 3.0);
}

}  // namespace
