// The gearbox, in address order: the automatic gearbox's direction change and shift decision, the
// shifts up (with the clutch step out of neutral) and down, and the gearbox step of a frame,
// manual or automatic. Arithmetic is in doubles unless a cast says single: each cast to float is
// a rounding the game makes.

#include <cmath>
#include <cstdint>

#include "car_maths.h"
#include "game/addresses.h"
#include "game/call.h"
#include "game/car.h"
#include "game/host_calls.h"

using namespace game;

namespace {

// A clutch step from neutral into first gear: the band of free engine speed in which the car
// launches, and what the free engine speed loses inside the band, above it and below it.
struct Launch {
    GlobalF64 upper, lower, band_loss, high_loss, low_loss;
};
constexpr Launch upshift_launch{launch_upper_f64_800AB7D8, launch_lower_f64_800AB7E0, launch_band_loss_f64_800AB7E8,
                                launch_high_loss_f64_800AB7F0, launch_low_loss_f64_800AB7F8};
constexpr Launch automatic_launch{auto_launch_upper_f64_800AB7B0, auto_launch_lower_f64_800AB7B8,
                                  auto_launch_band_loss_f64_800AB7C0, auto_launch_high_loss_f64_800AB7C8,
                                  auto_launch_low_loss_f64_800AB7D0};

bool standing(const CarRecord& car) { return std::fabs(car.road_speed().get()) <= 1.0; }

// The driven wheels' speed from the free engine speed in a gear, and the engine speed from them.
void engage(std::uint8_t* rdram, vantor::RegisterContext* ctx, const CarRecord& car, std::int16_t gear) {
    const std::uint32_t engine = car.specification().engine_index().get();
    car.driven_wheel_speed().set(
        call_f64(rdram, ctx, address::rpm_to_speed, car.free_engine_speed().get(), gear, engine));
    car.engine_speed().set(call_f64(rdram, ctx, address::speed_to_rpm, car.driven_wheel_speed().get(), gear, engine));
}

// First gear out of neutral: inside the band the wheels take the ground speed too, unless the
// up-shift finds the free engine speed below the engine speed, which keeps every value.
void launch(std::uint8_t* rdram, vantor::RegisterContext* ctx, const CarRecord& car, const Launch& step,
            bool keep_below_engine_speed) {
    const double free_speed = car.free_engine_speed().get();
    if (step.lower.get(rdram) <= free_speed && free_speed <= step.upper.get(rdram)) {
        if (keep_below_engine_speed && free_speed < car.engine_speed().get()) {
            return;
        }
        car.free_engine_speed().set(free_speed - step.band_loss.get(rdram));
        engage(rdram, ctx, car, gear::first);
        car.ground_speed().set(car.driven_wheel_speed().get());
    } else if (free_speed > step.upper.get(rdram)) {
        car.free_engine_speed().set(free_speed - step.high_loss.get(rdram));
        engage(rdram, ctx, car, gear::first);
    } else {
        double lowered = free_speed - step.low_loss.get(rdram);
        if (lowered < 0.0) {
            lowered = 0.0;
        }
        car.free_engine_speed().set(lowered);
        engage(rdram, ctx, car, gear::first);
    }
}

}  // namespace

// The automatic gearbox: into drive out of neutral, a change of direction on a shift request
// after a check at standstill, and the shifts at the model's shift points (down only under a pedal).
GAME_FUNCTION(run_auto_gearbox) {
    const std::uint32_t car_address = argument(rdram, ctx, 0);
    const CarRecord car{rdram, car_address};
    const CarObject object = car_maths::current_car_object(rdram);
    const auto ground = static_cast<float>(std::fabs(car.ground_speed().get()));
    auto rpm = static_cast<float>(car.engine_speed().get());
    if (car.gear().get() == gear::neutral) {
        car.gear().set(gear::first);
        car_maths::set_bits(object.state(), car_state::automatic_forward);
        launch(rdram, ctx, car, automatic_launch, false);
        rpm = static_cast<float>(car.engine_speed().get());
    } else {
        constexpr std::uint32_t directions = car_state::automatic_forward | car_state::automatic_backward;
        const std::int16_t request = car.controls().shift_request().get();
        // Forward turns to reverse on a down request, backward to drive on an up request.
        const auto turn = [&](std::uint32_t state, bool requested, std::uint32_t direction, std::int16_t into) {
            if ((state & car_state::automatic_armed) != 0) {
                if (requested) {
                    state = (state & ~directions) | direction;
                    car.gear().set(into);
                }
                return state & ~car_state::automatic_armed;
            }
            return static_cast<double>(ground) <= 1.0 ? state | car_state::automatic_armed : state;
        };
        const std::uint32_t state = object.state().get();
        if ((state & car_state::automatic_forward) != 0) {
            object.state().set(turn(state, request < 0, car_state::automatic_backward, gear::reverse));
        } else if ((state & car_state::automatic_backward) != 0) {
            object.state().set(turn(state, request > 0, car_state::automatic_forward, gear::first));
        }
    }
    const std::uint32_t model = car.model_index().get();
    if (rpm >= upshift_points_f32_80093158[model].get(rdram)) {
        if ((object.state().get() & car_state::automatic_forward) != 0) {
            call(rdram, ctx, address::upshift_gear, car_address);
        }
    } else if (rpm <= downshift_points_f32_8009315C[model].get(rdram) && car.gear().get() >= 3 &&
               (car.controls().brake().get() != 0 || car.controls().accelerator().get() != 0)) {
        call(rdram, ctx, address::shift_gear, car_address);
    }
}

// Shifts a car one gear up: out of reverse only at standstill, out of neutral with the clutch
// step; between forward gears with half the throttle, taking engine speed off when the wheels
// and the ground differ by more than 60.
GAME_FUNCTION(upshift_gear) {
    const CarRecord car{rdram, argument(rdram, ctx, 0)};
    const std::int16_t from = car.gear().get();
    if (from == gear::reverse) {
        if (standing(car)) {
            car.gear().set(gear::neutral);
        }
    } else if (from == gear::neutral) {
        car.gear().set(gear::first);
        launch(rdram, ctx, car, upshift_launch, true);
    } else if (from >= gear::first && from < gear::sixth) {
        const auto to = static_cast<std::int16_t>(from + 1);
        car.gear().set(to);
        car.throttle().set(car.throttle().get() * 0.5);
        if (std::fabs(car.driven_wheel_speed().get() - car.ground_speed().get()) > 60.0) {
            double lowered = car.free_engine_speed().get() - upshift_rpm_loss_f64_800AB808.get(rdram);
            if (lowered < upshift_rpm_floor_f64_800AB800.get(rdram)) {
                lowered = upshift_rpm_floor_f64_800AB800.get(rdram);
            }
            car.free_engine_speed().set(lowered);
            engage(rdram, ctx, car, to);
        }
    }
}

// Shifts a car one gear down: between forward gears with half the throttle, from first into
// neutral, and from neutral into reverse only at standstill.
GAME_FUNCTION(shift_gear) {
    const CarRecord car{rdram, argument(rdram, ctx, 0)};
    const std::int16_t from = car.gear().get();
    if (from > gear::first) {
        const auto to = static_cast<std::int16_t>(from - 1);
        car.gear().set(to);
        car.throttle().set(car.throttle().get() * 0.5);
        // The game works out the wheels' engine speed in the new gear here and keeps none of it;
        // the next dynamics frame derives the engine values from the wheels.
        call_f64(rdram, ctx, address::speed_to_rpm,
                 static_cast<double>(static_cast<float>(car.driven_wheel_speed().get())), to,
                 static_cast<std::uint32_t>(car.specification().engine_index().get()));
    } else if (from == gear::first) {
        car.gear().set(gear::neutral);
    } else if (from == gear::neutral && standing(car)) {
        car.gear().set(gear::reverse);
    }
}

// The gearbox's step of a frame: a manual car shifts once per change of its shift request; an
// automatic car runs the automatic gearbox between the port's two gearbox hooks.
GAME_FUNCTION(run_gearbox) {
    const std::uint32_t car_address = argument(rdram, ctx, 0);
    const CarRecord car{rdram, car_address};
    if (car.specification().gearbox().get() != 0) {
        std::int16_t request = car.controls().shift_request().get();
        if (request == car.last_shift_request().get()) {
            return;
        }
        if (request > 0) {
            call(rdram, ctx, address::upshift_gear, car_address);
            request = car.controls().shift_request().get();
        }
        if (request < 0) {
            call(rdram, ctx, address::shift_gear, car_address);
            request = car.controls().shift_request().get();
        }
        car.last_shift_request().set(request);
        return;
    }
    host_calls().apply_auto_gearbox(rdram, car_address);
    call(rdram, ctx, address::run_auto_gearbox, car_address);
    host_calls().log_gear_shift(rdram, ctx);
}
