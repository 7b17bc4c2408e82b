// The push and spin impulses that wall and car contacts leave in a car record, in address order:
// merging a push into the car's push vector, and applying and decaying the push vector, the yaw
// push and the turn rate once a frame. Arithmetic is in doubles unless a cast or a float says
// single: each cast to float is a rounding the game makes.

#include <bit>
#include <cmath>
#include <cstdint>

#include "car_maths.h"
#include "game/addresses.h"
#include "game/call.h"
#include "game/car.h"

using namespace game;

namespace {

// One axis of the push vector with a new push: pushes the same way keep the stronger, pushes
// opposite ways add up. Zero (also -0.0) counts as the positive way.
float merge_push(float current, double push) {
    const double c = current;
    if ((c >= 0.0) != (push >= 0.0)) {
        return static_cast<float>(c + push);
    }
    if (c >= 0.0) {
        return c < push ? static_cast<float>(push) : current;
    }
    return c > push ? static_cast<float>(push) : current;
}

// A push value is zero when its bits other than the sign are.
bool is_zero(float value) { return (std::bit_cast<std::uint32_t>(value) & 0x7FFFFFFFu) == 0; }

// A push component decayed by a factor, ended below the cut-off.
void decay(std::uint8_t* rdram, const Field<float>& push, GlobalF64 factor) {
    push.set(static_cast<float>(push.get() * factor.get(rdram)));
    if (std::fabs(push.get()) < push_cutoff_f64_800ABB50.get(rdram)) {
        push.set(0.0f);
    }
}

}  // namespace

// Adds a push of a magnitude along a direction to the car's push vector.
GAME_FUNCTION(add_push_impulse) {
    const auto [car_address, magnitude, direction] = arguments<std::uint32_t, float, float>(rdram, ctx);
    const CarRecord car{rdram, car_address};
    const car_maths::PlaneOffset push = car_maths::plane_offset(rdram, ctx, magnitude, direction);
    car.push_x().set(merge_push(car.push_x().get(), push.dx));
    car.push_z().set(merge_push(car.push_z().get(), push.dz));
}

// Moves the car by its push vector and yaw push (a race car's drawn position and object yaw,
// otherwise its reference point and body yaw) and turns a front-end car's direction of travel
// by its turn rate; then lets each die away.
GAME_FUNCTION(apply_push_impulses) {
    const CarRecord car{rdram, argument(rdram, ctx, 0)};
    const CarObject object = car_maths::current_car_object(rdram);
    const std::uint32_t state = object.state().get();
    if (!is_zero(car.push_x().get()) || !is_zero(car.push_z().get()) || !is_zero(car.yaw_push().get())) {
        const double push_x = car.push_x().get();
        const double push_z = car.push_z().get();
        if ((state & car_state::race_car) == 0) {
            object.reference().x().set(object.reference().x().get() + push_x);
            object.reference().z().set(object.reference().z().get() + push_z);
            car.body_yaw().set(car.body_yaw().get() + car.yaw_push().get());
        } else {
            object.position().x().set(object.position().x().get() + push_x);
            object.position().z().set(object.position().z().get() + push_z);
            object.yaw().set(object.yaw().get() + car.yaw_push().get());
        }
        decay(rdram, car.push_x(), push_decay_f64_800ABB40);
        decay(rdram, car.push_z(), push_decay_f64_800ABB40);
        decay(rdram, car.yaw_push(), yaw_push_decay_f64_800ABB48);
    }

    const float turn_rate = car.turn_rate().get();
    if (turn_rate != 0.0f) {
        double cutoff = idle_turn_rate_cutoff_f64_800ABB58.get(rdram);
        if ((state & (car_state::front_end_first_car | car_state::front_end_car)) != 0) {
            car.travel_direction().set(car.travel_direction().get() + turn_rate);
            const double d =
                call_f64(rdram, ctx, address::angle_difference, car.travel_direction().get(), car.body_yaw().get());
            car.body_yaw().set(car.body_yaw().get() - d * yaw_follow_f64_800ABB68.get(rdram));
            car.slide_angle().set(
                static_cast<float>(car.slide_angle().get() * turn_slide_damping_f64_800ABB70.get(rdram)));
            cutoff = turn_rate_cutoff_f64_800ABB60.get(rdram);
        }
        const auto decayed = static_cast<float>(turn_rate * turn_rate_decay_f64_800ABB78.get(rdram));
        car.turn_rate().set(std::fabs(decayed) < cutoff ? 0.0f : decayed);
    }
}
