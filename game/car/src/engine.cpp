// The engine and drivetrain, in address order: engine speed from road speed and back through the
// model's final factor, the gear's ratio and the engine factor; the torque curve and the drive
// torque with engine braking; a car's engine values set from a speed; the shown and heard engine
// speed. Arithmetic is in doubles unless a cast says single: each cast to float is a rounding the
// game makes.

#include <cmath>
#include <cstdint>

#include "car_maths.h"
#include "game/addresses.h"
#include "game/call.h"
#include "game/car.h"
#include "vantor/console_math.h"

using namespace game;

namespace {

// The running car object's model number and model index.
std::int16_t model_number(std::uint8_t* rdram) { return car_maths::current_car_object(rdram).model_set().get(); }
std::uint8_t model_index(std::uint8_t* rdram) {
    return load<std::uint8_t>(rdram, model_indices_80093780 + static_cast<std::uint32_t>(model_number(rdram)));
}

// What converts between road speed and engine speed for the running car in a gear.
struct DriveFactors {
    float final_factor;   // of the car's model
    float ratio;          // of the gear
    float engine_factor;  // of the engine
};
DriveFactors drive_factors(std::uint8_t* rdram, std::int32_t gear, std::uint32_t engine_index) {
    const std::uint32_t ratios = gear_ratios_address_u32_80093128.get(rdram);
    return {final_factors_f32_80093140[model_index(rdram)].get(rdram),
            load<float>(rdram, ratios + 4 * static_cast<std::uint32_t>(gear)),
            engine_factors_f32_8009312C[engine_index].get(rdram)};
}

// The engine index of a car's specification.
std::uint32_t engine_index(const CarRecord& car) { return car.specification().engine_index().get(); }

}  // namespace

// Sets a car's engine values from a speed given by race control: wheels, engine and free engine
// speed, the body level; a car in reverse or neutral is put into first gear, driving forward.
GAME_FUNCTION(compute_car_engine_state) {
    const auto [car_address, given] = arguments<std::uint32_t, float>(rdram, ctx);
    const CarRecord car{rdram, car_address};
    const double speed = static_cast<double>(given) * state_speed_scale_1_f64_800AB6E8.get(rdram) *
                         state_speed_scale_2_f64_800AB6F0.get(rdram);
    const double rpm = car_maths::engine_curve(rdram, ctx, speed, car.gear().get(), engine_index(car));
    car.ground_speed().set(speed);
    car.driven_wheel_speed().set(speed);
    car.engine_speed().set(rpm);
    car.free_engine_speed().set(rpm);
    const CarObject object = car_maths::current_car_object(rdram);
    object.body_pitch().set(0.0f);
    object.body_roll().set(0.0f);
    object.ride_height_offset().set(0.0f);
    if (car.gear().get() == gear::reverse || car.gear().get() == gear::neutral) {
        object.state().set((object.state().get() & ~(car_state::automatic_forward | car_state::automatic_backward)) |
                           car_state::automatic_forward);
        car.gear().set(gear::first);
    }
    call(rdram, ctx, address::check_engine_shift_points, car_address);
}

// Shows and sounds the engine of a car whose speed race control gives, without changing the car.
GAME_FUNCTION(update_car_engine_and_sound) {
    const auto [car_address, given] = arguments<std::uint32_t, float>(rdram, ctx);
    const CarRecord car{rdram, car_address};
    const double speed = static_cast<double>(given) * sound_speed_scale_1_f64_800AB6F8.get(rdram) *
                         sound_speed_scale_2_f64_800AB700.get(rdram);
    double rpm = car_maths::engine_curve(rdram, ctx, speed, car.gear().get(), engine_index(car));
    if (rpm >= sound_rpm_ceiling_f64_800AB708.get(rdram)) {
        rpm = sound_rpm_ceiling_f64_800AB708.get(rdram);
    }
    call(rdram, ctx, address::update_rev_display, static_cast<std::uint32_t>(car.gear().get()) & 0xFF,
         static_cast<float>(rpm), static_cast<float>(speed));
    call(rdram, ctx, address::update_car_engine_sound, static_cast<std::int16_t>(car.car_index().get()),
         static_cast<float>(rpm));
}

// The rev counter of the running car: gear, engine speed and secondary value shown; at two engine
// speeds the shown engine speed flickers by a random amount, unless the car is out of fuel.
GAME_FUNCTION(update_rev_display) {
    const auto [gear, rpm, secondary] = arguments<std::uint32_t, float, float>(rdram, ctx);
    const CarObject object = car_maths::current_car_object(rdram);
    object.shown_gear().set(static_cast<std::uint8_t>(gear));
    object.shown_engine_speed().set(std::fabs(rpm));
    object.secondary_engine_value().set(std::fabs(secondary));
    if ((object.state().get() & car_state::out_of_fuel) != 0) {
        return;
    }
    const auto random = [&] { return static_cast<std::int32_t>(call(rdram, ctx, address::next_random)); };
    if (static_cast<double>(rpm) == rev_flicker_f64_800AB710.get(rdram)) {
        const auto offset = static_cast<float>(vantor::rem_s32(random(), 100) - 50);
        object.shown_engine_speed().set(object.shown_engine_speed().get() + offset);
    } else if (static_cast<double>(rpm) == rev_drop_flicker_f64_800AB718.get(rdram)) {
        const auto offset = static_cast<float>(vantor::rem_s32(random(), 200));
        object.shown_engine_speed().set(object.shown_engine_speed().get() - offset);
    }
}

// Shifts a car up or down when its engine speed reaches its model's shift points.
GAME_FUNCTION(check_engine_shift_points) {
    const std::uint32_t car_address = argument(rdram, ctx, 0);
    const CarRecord car{rdram, car_address};
    const std::uint32_t model = car.model_index().get();
    const double rpm = car.engine_speed().get();
    if (rpm >= upshift_points_f32_80093158[model].get(rdram)) {
        call(rdram, ctx, address::upshift_gear, car_address);
    } else if (rpm <= downshift_points_f32_8009315C[model].get(rdram) && car.gear().get() >= 3) {
        call(rdram, ctx, address::shift_gear, car_address);
    }
}

// The engine torque of a model at an engine speed, interpolated along its curve; the last
// interpolated entry holds from the twentieth step on.
GAME_FUNCTION(torque_curve_lookup) {
    const auto [model, rpm] = arguments<std::int32_t, double>(rdram, ctx);
    std::int32_t step = vantor::trunc_to_s32(rpm / torque_entry_speed_f64_800AB8D0.get(rdram));
    // Mended: the game reads before the curve for a negative step, as far as outside the console's
    // memory; such an engine speed, and NaN, take the curve's first stretch.
    if (step < 0 || std::isnan(rpm)) {
        step = 0;
    }
    const std::uint32_t curve =
        load<std::uint32_t>(rdram, torque_curves_800930CC + 4 * static_cast<std::uint32_t>(model));
    const auto entry = [&](std::int32_t index) {
        return static_cast<double>(load<std::int32_t>(rdram, curve + 4 * static_cast<std::uint32_t>(index)));
    };
    if (step < 20) {
        set_result_f64(ctx, call_f64(rdram, ctx, address::lerp_in_step, entry(step), entry(step + 1), rpm,
                                     torque_step_f64_800AB8D8.get(rdram)));
    } else {
        set_result_f64(ctx, entry(19));
    }
}

// The drive torque at the wheels: the engine's torque through the gear with the throttle open;
// with it closed, engine braking against the driven wheels' direction (none while they stand).
GAME_FUNCTION(compute_drive_torque) {
    const auto [throttle, rpm, gear, engine, wheel_speed] =
        arguments<double, double, std::int32_t, std::uint32_t, double>(rdram, ctx);
    double factor = drive_factor_f64_800AB8E0.get(rdram);
    if ((car_maths::current_car_object(rdram).state().get() & car_state::automatic_gearbox) != 0) {
        factor = factor - automatic_drive_cut_f64_800AB8E8.get(rdram);
    }
    const DriveFactors factors = drive_factors(rdram, gear, engine);
    const double ratio = factors.ratio;
    const double engine_factor = factors.engine_factor;
    if (throttle > 0.0) {
        const double torque = call_f64(rdram, ctx, address::torque_curve_lookup, model_number(rdram), rpm);
        const double divisor = drive_divisor_f64_800AB8F0.get(rdram);
        set_result_f64(ctx, divisor == 0.0 ? 0.0 : torque * ratio * engine_factor * factor / divisor * throttle);
        return;
    }
    const double idle_torque = call_f64(rdram, ctx, address::torque_curve_lookup, model_number(rdram), 0.0);
    const double divisor = engine_braking_divisor_f64_800AB8F8.get(rdram);
    const auto braking = [&](double scale) {
        return idle_torque * scale * rpm * ratio * engine_factor * factor / divisor;
    };
    double resistance = 0.0;
    if (divisor != 0.0) {
        resistance = braking(engine_braking_test_f64_800AB900.get(rdram)) < 0.0
                         ? -braking(engine_braking_negative_f64_800AB908.get(rdram))
                         : braking(engine_braking_positive_f64_800AB910.get(rdram));
    }
    double torque = 0.0;
    if (wheel_speed != 0.0 && ratio != 0.0) {
        if (wheel_speed > 0.0) {
            torque = -resistance;
        } else if (wheel_speed < 0.0) {
            torque = resistance;
        }
    }
    set_result_f64(ctx, torque);
}

// The brake force factor of a pedal scale and a car's mass.
GAME_FUNCTION(brake_product) {
    const auto [a, b] = arguments<double, double>(rdram, ctx);
    set_result_f64(ctx, brake_product_factor_f64_800AB950.get(rdram) * b * a /
                            brake_product_divisor_f64_800AB958.get(rdram) / 4.0);
}

// The engine speed of a road speed in a gear (either direction, either sign of ratio).
GAME_FUNCTION(speed_to_rpm) {
    const auto [speed, gear, engine] = arguments<double, std::int32_t, std::uint32_t>(rdram, ctx);
    const DriveFactors factors = drive_factors(rdram, gear, engine);
    set_result_f64(ctx, std::fabs(speed) * rpm_factor_1_f64_800AB960.get(rdram) * rpm_factor_2_f64_800AB968.get(rdram) *
                            rpm_factor_3_f64_800AB970.get(rdram) * std::fabs(static_cast<double>(factors.ratio)) *
                            static_cast<double>(factors.engine_factor) / static_cast<double>(factors.final_factor));
}

// The road speed of an engine speed in a gear, signed as the ratio.
GAME_FUNCTION(rpm_to_speed) {
    const auto [rpm, gear, engine] = arguments<double, std::int32_t, std::uint32_t>(rdram, ctx);
    const DriveFactors factors = drive_factors(rdram, gear, engine);
    const double per_ratio = call_f64(rdram, ctx, address::divide_twice_guarded, rpm,
                                      static_cast<double>(factors.ratio), static_cast<double>(factors.engine_factor));
    const double speed = call_f64(rdram, ctx, address::times_sixty, per_ratio * factors.final_factor,
                                  speed_factor_1_f64_800AB978.get(rdram));
    set_result_f64(ctx, speed * speed_factor_2_f64_800AB980.get(rdram));
}

// A value over a ratio and a factor; 0 when either is 0.
GAME_FUNCTION(divide_twice_guarded) {
    const auto [x, ratio, factor] = arguments<double, double, double>(rdram, ctx);
    set_result_f64(ctx, ratio == 0.0 || factor == 0.0 ? 0.0 : x / ratio / factor);
}

// a × b × 60.
GAME_FUNCTION(times_sixty) {
    const auto [a, b] = arguments<double, double>(rdram, ctx);
    set_result_f64(ctx, a * b * 60.0);
}

// A scaled sum of a product and a weighted term (no caller in the game).
GAME_FUNCTION(weighted_sum_scaled) {
    const auto [a, b, d] = arguments<double, double, double>(rdram, ctx);
    set_result_f64(ctx, ((a * b) / weighted_product_divisor_f64_800AB990.get(rdram) +
                         d * weighted_term_factor_f64_800AB988.get(rdram) / 2.0) *
                            weighted_scale_f64_800AB998.get(rdram));
}

// A product over a constant of the game (no caller in the game).
GAME_FUNCTION(product_over_constant) {
    const auto [a, b] = arguments<double, double>(rdram, ctx);
    set_result_f64(ctx, (a * b) / product_divisor_f64_800AB9A0.get(rdram));
}
