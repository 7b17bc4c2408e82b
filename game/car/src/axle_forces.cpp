// The force half of a car's frame, in address order: the grade correction and the scrub of an
// angle, the axles' cornering forces and slip ratios, the speed terms and drag, the engine
// revolutions in neutral, the engine curve, the cornering acceleration, the axles' aerodynamic
// loads, load transfer and grip, and the driven axle: friction circle, drive, brakes,
// resistances, wheel speed and the ground-speed tracker. Arithmetic is in doubles unless a cast
// says single: each cast to float is a rounding the game makes.

#include <cmath>
#include <cstdint>

#include "car_maths.h"
#include "game/addresses.h"
#include "game/call.h"
#include "game/car.h"

using namespace game;

namespace {

constexpr double revs_lost_in_neutral = 160.0;
// A driven wheel this much faster than its tracker spins.
constexpr double wheel_spin_gap = 60.0;
constexpr std::uint32_t skid_mark_requests = 0xC0;
constexpr std::int16_t wheel_spin_sound = 22;
constexpr std::uint32_t one_shot_sound = 0x80000000;

double at_most(double value, double cap) { return value > cap ? cap : value; }

// A slip ratio whose magnitude is below 1 counts as none.
double slip_or_none(double slip) { return std::fabs(slip) < 1.0 ? 0.0 : slip; }

// A force within the grip: itself below the grip's magnitude, else the grip with its sign.
double within_grip(double force, double grip) {
    return std::fabs(force) < grip ? force : car_maths::with_sign_of(grip, force);
}

// The grip left along one direction by a force along the other, at least a share of the grip.
double grip_left(std::uint8_t* rdram, vantor::RegisterContext* ctx, double grip, double force, double floor) {
    const double left = call_f64(rdram, ctx, address::newton_sqrt, grip * grip - force * force);
    return left < grip * floor ? grip * floor : left;
}

// One axle's load: its static load, its share of the fuel and the aerodynamic load, and the
// weight the longitudinal force moves onto it (rear) or off it (front), approached through the
// specification's row of the approach table; its grip follows.
struct AxleLoad {
    AxleState axle;
    float static_load;
    double share;
    std::uint16_t row;
    std::uint32_t aero_selector;
    double transfer_sign;
};
void update_axle_load(std::uint8_t* rdram, vantor::RegisterContext* ctx, const CarRecord& car, const AxleLoad& axle) {
    const CarSpecification specification = car.specification();
    const CarParameters model = car.parameters();
    const double aero = call_f64(rdram, ctx, address::aero_axle_share, car.drag().get(),
                                 static_cast<std::uint32_t>(specification.aero_row().get()),
                                 static_cast<std::uint32_t>(specification.aero_column().get()), axle.aero_selector);
    const double transfer = car.longitudinal_force().get() * model.centre_of_gravity_height().get() /
                            static_cast<double>(model.wheelbase().get());
    const double target =
        static_cast<double>(axle.static_load) + (car.fuel().get() + aero) * axle.share + axle.transfer_sign * transfer;
    const double coefficient = axle.axle.grip_coefficient().get();
    axle.axle.load().set(call_f64(rdram, ctx, address::approach_with_table, target, axle.axle.load().get(),
                                  static_cast<double>(axle.static_load), static_cast<std::uint32_t>(axle.row)));
    axle.axle.grip().set(axle.axle.load().get() * coefficient);
    axle.axle.grip_coefficient().set(coefficient);
}

}  // namespace

// A force corrected by the sine of a grade angle, against its own sign (no caller in the game).
GAME_FUNCTION(grade_adjust) {
    const auto [angle, force] = arguments<double, double>(rdram, ctx);
    const double capped = at_most(std::fabs(angle), grade_angle_cap_f64_800AB370.get(rdram));
    const double sine = car_maths::sine(
        rdram, ctx, car_maths::radians(static_cast<float>(capped), grade_radians_f64_800AB378.get(rdram)));
    double corrected = force;
    if (force > 0.0) {
        corrected -= sine * grade_positive_f64_800AB380.get(rdram);
    } else if (force < 0.0) {
        corrected += sine * grade_negative_f64_800AB388.get(rdram);
    }
    set_result_f64(ctx, corrected);
}

// How much a slide or turn angle scrubs off the driven wheels' speed: one minus the cosine of
// one and a half times it, growing linearly beyond the cap.
GAME_FUNCTION(slip_drag_factor) {
    const auto [angle] = arguments<double>(rdram, ctx);
    double x = 1.5 * angle;
    double excess = 0.0;
    if (std::fabs(x) > scrub_angle_cap_f64_800AB390.get(rdram)) {
        excess =
            (std::fabs(x) - scrub_excess_offset_f64_800AB398.get(rdram)) * scrub_excess_gain_f64_800AB3A0.get(rdram);
        x = scrub_angle_cap_f64_800AB390.get(rdram);
    }
    const float cosine = car_maths::cosine(
        rdram, ctx, car_maths::radians(static_cast<float>(std::fabs(x)), scrub_radians_f64_800AB3A8.get(rdram)));
    set_result_f64(ctx, (static_cast<double>(1.0f - cosine) + excess) * scrub_scale_1_f64_800AB3B0.get(rdram) *
                            scrub_scale_2_f64_800AB3B8.get(rdram));
}

// The cornering forces of a steering angle: the lateral acceleration of the turn, smoothed half
// way each frame, spread over the axles by their load shares, with each axle's slip ratio
// against the lateral grip it has left.
GAME_FUNCTION(update_lateral_forces) {
    const auto [car_address, steer] = arguments<std::uint32_t, double>(rdram, ctx);
    const CarRecord car{rdram, car_address};
    const CarParameters model = car.parameters();
    const double target =
        call_f64(rdram, ctx, address::cornering_acceleration, steer, static_cast<double>(model.turn_factor().get()),
                 static_cast<double>(model.wheelbase().get()), car.speed().get(), car.speed_squared().get());
    double smoothed = car.lateral_acceleration().get();
    if (smoothed < target) {
        smoothed += (target - smoothed) * 0.5;
    } else if (smoothed > target) {
        smoothed -= (smoothed - target) * 0.5;
    }
    if (std::fabs(smoothed) < 1.0) {
        smoothed = 0.0;
    }
    car.lateral_acceleration().set(smoothed);
    for (const auto& [axle, share] : {std::pair{car.front_axle(), car.front_load_share().get()},
                                      std::pair{car.rear_axle(), car.rear_load_share().get()}}) {
        const double force = share * smoothed;
        const double slip = call_f64(rdram, ctx, address::ratio_times_8, force, axle.lateral_grip_left().get());
        axle.slip_ratio().set(slip_or_none(slip));
        axle.lateral_force().set(force);
    }
}

// The speed terms of a frame (speed, its square, the distance per frame and the drag), then the
// axle loads, the load split and the drive and brakes.
GAME_FUNCTION(update_speed_terms) {
    const std::uint32_t car_address = argument(rdram, ctx, 0);
    const CarRecord car{rdram, car_address};
    const double speed = car.ground_speed().get() * speed_scale_f64_800AB528.get(rdram);
    car.speed().set(speed);
    car.speed_squared().set(speed * speed);
    car.distance_per_frame().set(speed * distance_scale_f64_800AB530.get(rdram));
    if ((car_maths::current_car_object(rdram).state().get() & car_state::scaled_distance) != 0) {
        car.distance_per_frame().set(car.distance_per_frame().get() * extra_distance_f64_800AB538.get(rdram));
    }
    car.drag().set(call_f64(rdram, ctx, address::multiply_doubles,
                            static_cast<double>(car.parameters().drag_coefficient().get()), car.speed_squared().get()));
    for (const std::uint32_t stage : {address::update_front_axle_load, address::update_rear_axle_load,
                                      address::split_axle_load, address::update_drive_and_brake}) {
        call(rdram, ctx, stage, car_address);
    }
}

// The engine revolutions: in neutral the free engine revs up with the throttle and falls by 160 a
// frame without it; in gear they follow the wheels. The longitudinal force from the tracker's step.
GAME_FUNCTION(update_engine_revs) {
    const CarRecord car{rdram, argument(rdram, ctx, 0)};
    if (car.gear().get() == gear::neutral) {
        double revs = car.free_engine_speed().get();
        if (car.controls().accelerator().get() != 0) {
            revs += static_cast<float>(revs * free_rev_gain_1_f64_800AB590.get(rdram) *
                                       free_rev_gain_2_f64_800AB598.get(rdram));
        } else {
            revs -= revs_lost_in_neutral;
        }
        if (revs >= free_rev_ceiling_f64_800AB5A0.get(rdram)) {
            revs = free_rev_ceiling_f64_800AB5A0.get(rdram);
        }
        if (revs < 0.0) {
            revs = 0.0;
        }
        car.free_engine_speed().set(revs);
        car.sound_engine_speed().set(revs);
        car.road_speed().set(car.ground_speed().get());
    } else {
        car.road_speed().set(car.ground_speed().get());
        car.free_engine_speed().set(car.engine_speed().get());
    }
    car.longitudinal_force().set(car.rear_axle().ground_speed_step().get() * 4.0 /
                                 force_divisor_1_f64_800AB5A8.get(rdram) / force_divisor_2_f64_800AB5B0.get(rdram) *
                                 static_cast<double>(car.parameters().mass().get()));
}

// The engine revolutions of the speed at an address in the gear and engine its caller names.
GAME_FUNCTION(engine_curve_value) {
    const auto [result, input, gear, engine] =
        arguments<std::uint32_t, std::uint32_t, std::int32_t, std::uint32_t>(rdram, ctx);
    store<double>(rdram, result, call_f64(rdram, ctx, address::speed_to_rpm, load<double>(rdram, input), gear, engine));
}

// The lateral acceleration of a turn of the given steer, turn factor, wheelbase and speed.
GAME_FUNCTION(cornering_acceleration) {
    const auto [steer, turn_factor, wheelbase, speed, speed_squared] =
        arguments<double, double, double, double, double>(rdram, ctx);
    const double turn = call_f64(rdram, ctx, address::arc_turn_angle, steer, turn_factor, wheelbase);
    const double radius = call_f64(rdram, ctx, address::safe_divide, std::fabs(speed), turn);
    set_result_f64(ctx, call_f64(rdram, ctx, address::safe_product_ratio, turn_factor, speed_squared, radius));
}

// An axle's aerodynamic load from the drag by the specification's row and column: the front's
// share, the rear's, or the whole.
GAME_FUNCTION(aero_axle_share) {
    const auto [drag, row, column, axle] = arguments<double, std::uint32_t, std::uint32_t, std::int32_t>(rdram, ctx);
    const std::uint32_t cell = aero_columns * row + column;
    const double coefficient = aero_load_coefficient_f32_80092554[cell].get(rdram);
    const double front_share = aero_front_share_f32_80092518[cell].get(rdram);
    double load = drag * coefficient;
    if (axle == 0) {
        load = drag * coefficient * front_share;
    } else if (axle == 1) {
        load = drag * coefficient * (1.0 - front_share);
    }
    set_result_f64(ctx, load);
}

// The front axle's load, with the weight the longitudinal force moves off it, and its grip.
GAME_FUNCTION(update_front_axle_load) {
    const CarRecord car{rdram, argument(rdram, ctx, 0)};
    update_axle_load(rdram, ctx, car,
                     {car.front_axle(), car.parameters().static_front_load().get(), car.front_load_share().get(),
                      car.specification().front_load_code().get(), 0, -1.0});
}

// The rear axle's load, with the weight the longitudinal force moves onto it, and its grip.
GAME_FUNCTION(update_rear_axle_load) {
    const CarRecord car{rdram, argument(rdram, ctx, 0)};
    update_axle_load(rdram, ctx, car,
                     {car.rear_axle(), car.parameters().static_rear_load().get(), car.rear_load_share().get(),
                      car.specification().rear_load_code().get(), 1, 1.0});
}

// The front axle's lateral grip left by the longitudinal force it passes on.
GAME_FUNCTION(update_front_lateral_grip) {
    const auto [car_address, axle_address, force] = arguments<std::uint32_t, std::uint32_t, double>(rdram, ctx);
    const AxleState axle{rdram, axle_address};
    axle.lateral_grip_left().set(
        grip_left(rdram, ctx, axle.grip().get(), force, front_grip_floor_f64_800AB5E0.get(rdram)));
}

// The driven axle's frame: the grip left by drive and cornering, the drive within the grip
// (none while braking), the brakes, rolling, aerodynamic and grade resistance, the wheel speed
// and its engine revolutions, the scrub of slide and turn, the ground-speed tracker with the
// wheel-spin flags, and the one-shot sound. Returns the drive force passed to the front axle.
GAME_FUNCTION(drive_axle_forces) {
    const auto [car_address, axle_address, drive] = arguments<std::uint32_t, std::uint32_t, double>(rdram, ctx);
    const CarRecord car{rdram, car_address};
    const AxleState axle{rdram, axle_address};
    const CarObject object = car_maths::current_car_object(rdram);
    const std::int16_t gear = car.gear().get();
    const std::uint32_t engine = car.specification().engine_index().get();
    const double grip = axle.grip().get();
    const double total_load = car.front_axle().load().get() + car.rear_axle().load().get();
    double wheel_speed = axle.wheel_speed().get();
    double tracker = axle.ground_speed().get();

    const double brake = call_f64(rdram, ctx, address::brake_force_from_pedal, car_address);
    const double floor = drive_grip_floor_f64_800AB5E8.get(rdram);
    axle.lateral_grip_left().set(grip_left(rdram, ctx, grip, drive, floor));
    const double longitudinal_grip = grip_left(rdram, ctx, grip, axle.lateral_force().get(), floor);
    const bool braking = within_grip(brake, grip) != 0.0;

    // Rolling and speed resistance against the wheels' direction, none while the tracker stands,
    // and the grade.
    double rolling = call_f64(rdram, ctx, address::cosine_scaled_product, static_cast<double>(car.surface_grip().get()),
                              total_load, static_cast<float>(at_most(std::fabs(axle.slip_ratio().get()), 30.0)));
    double speed_resistance = call_f64(rdram, ctx, address::symmetric_curve_lookup, tracker);
    if (wheel_speed < 0.0) {
        rolling = -rolling;
        speed_resistance = -speed_resistance;
    }
    if (tracker == 0.0) {
        rolling = 0.0;
        speed_resistance = 0.0;
    }
    const double grade = call_f64(rdram, ctx, address::sine_scaled, -car.ground_pitch().get(),
                                  static_cast<double>(car.parameters().mass().get()));
    const double resistance = within_grip((rolling + speed_resistance) + grade, grip);

    double transmitted = 0.0;
    double excess = 0.0;
    if (brake == 0.0) {
        if (std::fabs(drive) <= longitudinal_grip) {
            transmitted = drive;
        } else {
            transmitted = car_maths::with_sign_of(longitudinal_grip, drive);
            excess = drive - transmitted;
        }
    }
    double acceleration = call_f64(rdram, ctx, address::slip_ratio_from_zero, transmitted - resistance, total_load);
    double spin = call_f64(rdram, ctx, address::slip_ratio_from_zero, excess,
                           car.ground_speed().get() * excess_speed_scale_f64_800AB5F0.get(rdram));

    // The brakes stop the wheels without turning them backward.
    if (braking) {
        const double stopping =
            brake_torque_factors_f64_80092590[car.specification().brake_code().get()].get(rdram) * car.brake().get();
        spin = 0.0;
        axle.wheel_acceleration().set(0.0);
        if (wheel_speed > 0.0) {
            acceleration = -stopping;
            if (wheel_speed - stopping <= 0.0) {
                wheel_speed = 0.0;
                axle.wheel_speed().set(wheel_speed);
                acceleration = 0.0;
            }
        } else if (wheel_speed < 0.0) {
            acceleration = stopping;
            if (wheel_speed + stopping >= 0.0) {
                wheel_speed = 0.0;
                axle.wheel_speed().set(wheel_speed);
                acceleration = 0.0;
            }
        }
    }
    wheel_speed += acceleration;
    axle.wheel_speed().set(wheel_speed);
    axle.wheel_acceleration().set(axle.wheel_acceleration().get() + spin);
    if (spin == 0.0) {
        double decayed = axle.wheel_acceleration().get() * wheel_acceleration_decay_f64_800AB5F8.get(rdram);
        if (std::fabs(decayed) <= wheel_acceleration_cutoff_f64_800AB600.get(rdram)) {
            decayed = 0.0;
        }
        axle.wheel_acceleration().set(decayed);
    }

    const double sound_revs =
        car_maths::engine_curve(rdram, ctx, wheel_speed + axle.wheel_acceleration().get(), gear, engine);
    axle.wheel_engine_speed().set(call_f64(rdram, ctx, address::speed_to_rpm, wheel_speed, gear, engine));
    const double limit = rpm_limit_f64_800AB608.get(rdram);
    car.sound_engine_speed().set(axle.wheel_engine_speed().get() >= limit ? sound_revs : at_most(sound_revs, limit));

    // Scrub slows the wheels toward standing, never past it.
    const double scrub =
        0.5 * call_f64(rdram, ctx, address::slip_drag_factor, static_cast<double>(std::fabs(car.travel_turn().get()))) +
        call_f64(rdram, ctx, address::slip_drag_factor, static_cast<double>(std::fabs(car.slide_angle().get())));
    if (wheel_speed >= 0.0) {
        wheel_speed -= scrub;
        if (wheel_speed < 0.0) {
            wheel_speed = 0.0;
        }
    } else {
        wheel_speed += scrub;
        if (wheel_speed > 0.0) {
            wheel_speed = 0.0;
        }
    }
    axle.wheel_speed().set(wheel_speed);

    car_maths::clear_bits(object.state(), car_state::skid);
    if (gear == gear::reverse) {
        axle.wheel_acceleration().set(0.0);
        axle.ground_speed_step().set(tracker - wheel_speed);
        tracker = wheel_speed;
    } else {
        const double gap = wheel_speed - tracker;
        if (gap > wheel_spin_gap) {
            car_maths::set_bits(object.effect_requests(), skid_mark_requests);
            car_maths::set_bits(object.state(), car_state::skid);
            axle.ground_speed_step().set(spin_step_f64_800AB610.get(rdram));
            tracker += spin_step_f64_800AB610.get(rdram);
        } else if (gap > 0.0) {
            tracker += gap > 1.0 ? catch_up_step_f64_800AB618.get(rdram) : gap;
            axle.ground_speed_step().set(gap > 1.0 ? catch_up_record_f64_800AB620.get(rdram) : gap);
        } else if (gap < 0.0) {
            const double step = gap * fall_back_factor_f64_800AB628.get(rdram);
            tracker += step;
            axle.ground_speed_step().set(step);
        }
    }
    axle.ground_speed().set(tracker);

    const auto source = static_cast<std::int16_t>(object.car_number().get() - 1);
    if ((object.state().get() & one_shot_sound) != 0) {
        car_maths::play_sound_effect(rdram, ctx, source, wheel_spin_sound);
        car_maths::clear_bits(object.state(), one_shot_sound);
    } else {
        car_maths::stop_sound_effect(rdram, ctx, source, wheel_spin_sound);
    }
    set_result_f64(ctx, transmitted);
}

// The drive and brakes of a frame: the revolution cut, the drive torque at the throttle, the
// driven axle's forces, the front axle's grip left by them and the engine revolutions.
GAME_FUNCTION(update_drive_and_brake) {
    const std::uint32_t car_address = argument(rdram, ctx, 0);
    const CarRecord car{rdram, car_address};
    if (car.engine_speed().get() >= rev_cut_f64_800AB630.get(rdram)) {
        car.throttle().set(0.0);
    }
    const double drive =
        call_f64(rdram, ctx, address::compute_drive_torque, car.throttle().get(), car.engine_speed().get(),
                 static_cast<std::int32_t>(car.gear().get()),
                 static_cast<std::uint32_t>(car.specification().engine_index().get()), car.driven_wheel_speed().get());
    const double passed =
        call_f64(rdram, ctx, address::drive_axle_forces, car_address, car.rear_axle().address(), drive);
    call(rdram, ctx, address::update_front_lateral_grip, car_address, car.front_axle().address(), passed);
    call(rdram, ctx, address::update_engine_revs, car_address);
}
