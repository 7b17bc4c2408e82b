// Pedal shaping, in address order: the throttle ramps up and down linearly (with the engine
// speeds' floor, the re-press sound and the out-of-fuel hold), the brake rises along a cosine
// and falls away exponentially (with the braking sound and the brake light), and the brake force
// of the brake position. The port may cap each pedal right after it is shaped. Arithmetic is in
// doubles unless a cast says single: each cast to float is a rounding the game makes.

#include <cmath>
#include <cstdint>

#include "car_maths.h"
#include "game/addresses.h"
#include "game/call.h"
#include "game/car.h"
#include "game/host_calls.h"

using namespace game;

namespace {

// The re-press timer's window: a press this many frames after a release at high revolutions
// plays the re-press sound.
constexpr std::int16_t repress_window_start = 20;
constexpr std::int16_t repress_window_end = 40;
constexpr std::int16_t repress_timer_start = 60;

constexpr std::int16_t repress_sound = 15;
constexpr std::int16_t braking_sound = 33;

enum PedalCap : std::uint32_t { throttle_cap = 0, brake_cap = 1 };

}  // namespace

// The throttle's step of a frame: the engine speeds kept above their floor while there is fuel,
// the throttle shaped from its input, then the port's traction-control cap.
GAME_FUNCTION(throttle_pedal_step) {
    const std::uint32_t car_address = argument(rdram, ctx, 0);
    const CarRecord car{rdram, car_address};
    if ((car_maths::current_car_object(rdram).state().get() & car_state::out_of_fuel) == 0) {
        const double floor = rpm_floor_f64_800AB320.get(rdram);
        for (const Field<double>& rpm : {car.engine_speed(), car.free_engine_speed(), car.sound_engine_speed()}) {
            if (rpm.get() < floor) {
                rpm.set(floor);
            }
        }
    }
    call(rdram, ctx, address::shape_throttle_pedal, car_address, car.controls().accelerator().get());
    host_calls().apply_pedal_caps(rdram, throttle_cap);
}

// The throttle position from its input: held shut out of fuel (marking the car when it stands),
// else ramped up while pressed and down while released; a press 20 to 40 frames after a release
// at high revolutions plays the re-press sound.
GAME_FUNCTION(shape_throttle_pedal) {
    const auto [car_address, input] = arguments<std::uint32_t, std::uint32_t>(rdram, ctx);
    host_calls().set_pedal_car(car_address);
    const CarRecord car{rdram, car_address};
    const CarObject object = car_maths::current_car_object(rdram);
    const Field<std::int16_t> timer = car.throttle_repress_timer();
    if ((object.state().get() & car_state::out_of_fuel) != 0) {
        if (std::fabs(car.road_speed().get()) < 1.0) {
            stalled_car_mark_s16_8015FD16[object.car_number().get()].set(rdram, -2);
        }
        car.throttle().set(0.0);
    } else if ((input & 0xFFFF) != 0) {
        double throttle = car.throttle().get() + throttle_rise_f64_800AB328.get(rdram);
        if (throttle >= 1.0) {
            throttle = 1.0;
        }
        car.throttle().set(throttle);
        if (timer.get() >= repress_window_start && timer.get() <= repress_window_end) {
            car_maths::set_bits(object.effect_requests(), effect_request::anchored);
            timer.set(0);
            car_maths::play_sound_effect(rdram, ctx, static_cast<std::int16_t>(car.car_index().get()), repress_sound);
        } else {
            timer.set(0);
        }
    } else {
        double throttle = car.throttle().get() - throttle_fall_f64_800AB330.get(rdram);
        if (throttle < 0.0) {
            throttle = 0.0;
        }
        car.throttle().set(throttle);
        if (car.free_engine_speed().get() >= repress_rpm_f64_800AB338.get(rdram)) {
            timer.set(repress_timer_start);
        }
    }
    const auto counted = static_cast<std::int16_t>(timer.get() - 1);
    timer.set(counted < 0 ? std::int16_t{0} : counted);
}

// The brake's step of a frame: the brake shaped from its input, then the port's cap.
GAME_FUNCTION(brake_pedal_step) {
    const std::uint32_t car_address = argument(rdram, ctx, 0);
    call(rdram, ctx, address::shape_brake_pedal, car_address, CarRecord{rdram, car_address}.controls().brake().get());
    host_calls().apply_pedal_caps(rdram, brake_cap);
}

// The brake force of a car at its brake position.
GAME_FUNCTION(brake_force_from_pedal) {
    const CarRecord car{rdram, argument(rdram, ctx, 0)};
    const double full = call_f64(rdram, ctx, address::brake_product, brake_force_scale_f64_800AB340.get(rdram),
                                 static_cast<double>(car.mass().get()));
    set_result_f64(ctx, car.brake().get() * full);
}

// The brake position from its input: pressed, it rises the slower the further it is down, with
// the braking sound at speed and the brake light; released, it falls away to 0 and both stop.
GAME_FUNCTION(shape_brake_pedal) {
    const auto [car_address, input] = arguments<std::uint32_t, std::uint32_t>(rdram, ctx);
    host_calls().set_pedal_car(car_address);
    const CarRecord car{rdram, car_address};
    const CarObject object = car_maths::current_car_object(rdram);
    const auto source = static_cast<std::int16_t>(car.car_index().get());
    double brake = car.brake().get();
    if ((input & 0xFFFF) != 0) {
        const auto angle = static_cast<float>(brake / brake_curve_divisor_f64_800AB348.get(rdram) *
                                              brake_curve_radians_f64_800AB350.get(rdram));
        brake += static_cast<double>(car_maths::cosine(rdram, ctx, angle)) * brake_rise_f64_800AB358.get(rdram);
        if (brake >= 1.0) {
            brake = 1.0;
        }
        car.brake().set(brake);
        if (std::fabs(car.road_speed().get()) >= 5.0) {
            car_maths::play_sound_effect(rdram, ctx, source, braking_sound);
        } else {
            car_maths::stop_sound_effect(rdram, ctx, source, braking_sound);
        }
        car_maths::set_bits(object.state(), car_state::brake_light);
    } else {
        brake *= brake_decay_f64_800AB360.get(rdram);
        if (brake < brake_cutoff_f64_800AB368.get(rdram)) {
            brake = 0.0;
        }
        car.brake().set(brake);
        car_maths::stop_sound_effect(rdram, ctx, source, braking_sound);
        car_maths::clear_bits(object.state(), car_state::brake_light);
    }
}
