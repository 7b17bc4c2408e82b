// The AI race car, in address order: the speed control of a computer driver, the display values
// of its car, the per-frame step of an AI race car, and the per-car race update that every race
// car's step ends with (level of detail, dynamics step, speed for the others, car 1's camera).

#include <algorithm>
#include <cstdint>

#include "ai_driving.h"
#include "game/car.h"
#include "game/flow.h"
#include "game/host_calls.h"
#include "vantor/console_math.h"

using namespace game;
using namespace game::race_ai;

namespace {

// With the speed rows in force: the speeds of the participant's row in the current column, and
// a pit stop wanted by a car whose row does not suit the column (row 0 from column 2 on, row 1
// below it).
void apply_speed_row(std::uint8_t* rdram, const RaceParticipant& participant) {
    if (speed_row_rule_s16_8015FD62.get(rdram) == 0) {
        return;
    }
    const std::uint8_t row = participant.speed_row().get();
    const std::int16_t column = race_condition_s16_8015FD60.get(rdram);
    const float factor = speed_row_factor(rdram, row, static_cast<std::uint32_t>(column));
    participant.effective_acceleration().set(participant.base_acceleration().get() * factor);
    participant.effective_cruise_speed().set(participant.cruise_speed().get() * factor);
    if ((row == 0 && column >= 2) || (row != 0 && column < 2)) {
        set_bits(participant.flags(), participant_flag::pit_stop_wanted);
    }
}

// The braking modes above the speed they brake to: one step of their deceleration (true). A
// step that reaches that speed (it may undershoot it) ends the braking: the car holds the corner
// speed, or drives on behind the car ahead.
bool brake(const RaceParticipant& participant, const CarObject& car, float& speed) {
    const std::uint8_t mode = participant.ai_mode().get();
    if (!(speed > participant.brake_to_speed().get())) {
        return false;
    }
    if (mode == ai_mode::realign) {
        speed -= participant.deceleration().get();
        return true;
    }
    if (mode != ai_mode::corner_braking && mode != ai_mode::follow_braking) {
        return false;
    }
    speed -= participant.deceleration().get();
    if (speed > participant.brake_to_speed().get()) {
        return true;
    }
    if (mode == ai_mode::follow_braking) {
        participant.ai_mode().set(ai_mode::free);
        clear_bits(participant.passing_flags(), passing_flag::following);
    } else {
        participant.ai_mode().set(ai_mode::corner);
    }
    clear_bits(car.state(), car_state::brake_light);
    return true;
}

// One frame's acceleration: it grows by a factor for each band of 50 above 50 (at most four) and
// falls off with the cosine of the speed within its band; above 200 that part is scaled by the
// band factor.
float accelerated(std::uint8_t* rdram, vantor::RegisterContext* ctx, const RaceParticipant& participant, float speed) {
    const float boost = participant.passing_boost().get();
    const float band_factor = boost == 0.0f ? participant.high_speed_factor().get() : 0.5625f;
    float acceleration = participant.effective_acceleration().get();
    double rest = widen(speed);
    float within = speed;
    for (int band = 1; rest > 50.0; ++band) {
        acceleration = narrow(widen(acceleration) * band_acceleration_factor_f64_800AB130.get(rdram));
        const double above = rest - 50.0;
        if (band == 4) {
            within = narrow(above) * band_factor;
            break;
        }
        within = narrow(above);
        rest = widen(within);
    }
    const float falloff = cosine(rdram, ctx, radians(rdram, within, band_cosine_radians_f64_800AB138));
    return narrow(widen(speed) + (10.0 * widen(boost) + 1.0) * widen(falloff * acceleration));
}

// Towards the target speed (the top speed, or the speed held in a corner or while realigning,
// raised by the passing boost): the acceleration while the car is not stunned, else the stun
// time runs down; above the target, a fixed deceleration.
float regulate(std::uint8_t* rdram, vantor::RegisterContext* ctx, const RaceParticipant& participant, float speed) {
    const std::uint8_t mode = participant.ai_mode().get();
    const float reference = mode == ai_mode::corner || mode == ai_mode::realign ? participant.brake_to_speed().get()
                                                                                : participant.top_speed().get();
    const float target = narrow((widen(participant.passing_boost().get()) + 1.0) * widen(reference));
    if (target > speed && participant.stun_timer().get() <= 0) {
        speed = accelerated(rdram, ctx, participant, speed);
    } else if (const std::int32_t stun = participant.stun_timer().get(); stun > 0) {
        participant.stun_timer().set(stun <= 332 ? 0 : stun - 333);
    }
    if (speed > target) {
        speed = narrow(widen(speed) - overspeed_deceleration_f64_800AB140.get(rdram));
    }
    return speed;
}

// The contacts that the car's collisions counted since the last frame: each light one costs
// speed; a heavy one stuns the car (unless it is slowed to a stop by it), takes a share of its
// speed and reverses the steering of a realigning car.
float after_contacts(std::uint8_t* rdram, const RaceParticipant& participant, const CarObject& car, float speed) {
    const Field<std::uint8_t> bits = car.surface_and_hide_bits();
    const std::uint32_t light = bits.get() & race_car_bits::light_contacts;
    if (light > 0) {
        clear_bits(bits, race_car_bits::light_contacts);
        speed -= narrow(light_contact_loss_f64_800AB148.get(rdram) * light);
    }
    if ((bits.get() & race_car_bits::heavy_contact) != 0) {
        const std::int32_t stun = participant.stun_timer().get();
        if (static_cast<double>(stun) < stun_limit_f64_800AB150.get(rdram)) {
            participant.stun_timer().set(
                vantor::convert_to_s32(static_cast<double>(stun) + heavy_contact_stun_f64_800AB158.get(rdram)));
        }
        speed = narrow(widen(speed) * heavy_contact_speed_factor_f64_800AB160.get(rdram));
        if (widen(speed) <= stun_clear_speed_f64_800AB168.get(rdram)) {
            participant.stun_timer().set(0);
        }
        clear_bits(bits, race_car_bits::heavy_contact);
        set_bits(participant.flags(), participant_flag::heavy_contact);
    }
    return speed;
}

// The detail of the car's dynamics step, with its distance bits, by its distance in progress
// indices from the car that the race view follows, also across the lap's end either way.
std::uint32_t step_detail(std::uint8_t* rdram, const CarObject& car) {
    const std::uint8_t before = car.surface_and_hide_bits().get();
    auto bits = static_cast<std::uint8_t>(before & ~race_car_bits::distance);
    const std::int32_t lap = course_record(rdram).lap_progress_indices().get();
    const std::int32_t ahead = car.track_position().get() - view_progress_index_s16_8008E826.get(rdram);
    const std::int32_t ahead_across = ahead + lap;   // the car past the line, the followed one not
    const std::int32_t behind_across = ahead - lap;  // the followed car past the line, the car not
    const std::int16_t mode = game_mode_s16_800E884C.get(rdram);
    std::uint32_t detail;
    if ((before & race_car_bits::automatic) != 0) {
        bits |= race_car_bits::near;
        detail = car_step_detail::near;
    } else if (mode >= 8 || mode == 5) {
        detail = car_step_detail::full;
    } else if (wide_near_band_s16_8015FC3C.get(rdram) != 0) {
        const bool near = (ahead >= -7 && ahead <= 7) || ahead_across < 8 || behind_across > -8;
        bits |= near ? race_car_bits::near : race_car_bits::hide_parts;
        detail = near ? car_step_detail::full : car_step_detail::far;
    } else if ((ahead >= -2 && ahead <= 4) || ahead_across < 5 || behind_across > -3) {
        detail = ahead != 0 && ahead_across > 0 && behind_across < 0 ? car_step_detail::near : car_step_detail::full;
        if ((ahead < -1 || ahead > 1) && ahead_across >= 2 && behind_across <= -2) {
            bits |= race_car_bits::hide_wheels;
        }
        if (ahead == 0 || ahead == 1 || ahead_across < 2 || behind_across >= 0) {
            bits |= race_car_bits::near;
        }
    } else {
        bits |= race_car_bits::hide_parts;
        detail = car_step_detail::far;
    }
    car.surface_and_hide_bits().set(bits);
    return detail;
}

}  // namespace

// A computer driver's speed for the frame: the speed row's factors, braking in the braking
// modes, acceleration towards the target speed, the stun time, and the contacts' losses.
GAME_FUNCTION(update_ai_speed) {
    const RaceParticipant participant{rdram, argument(rdram, ctx, 0)};
    const CarObject car = current_car(rdram);
    apply_speed_row(rdram, participant);
    float speed = participant.current_speed().get();
    if (!brake(participant, car, speed)) {
        speed = regulate(rdram, ctx, participant, speed);
    }
    participant.current_speed().set(after_contacts(rdram, participant, car, speed));
}

// The car's display values: it leans with its steering and turns its wheels by it, and its speed
// values follow the participant's speed.
GAME_FUNCTION(set_ai_car_display_values) {
    const RaceParticipant participant{rdram, argument(rdram, ctx, 0)};
    const CarObject car = current_car(rdram);
    const float steering = participant.steering_angle().get();
    car.body_roll().set(std::clamp(steering * 0.125f, -4.0f, 4.0f));
    car.shown_steering_wheel_angle().set(std::clamp(steering, -16.0f, 16.0f));
    const float speed = narrow(widen(participant.current_speed().get()) * display_speed_factor_f64_800AB170.get(rdram));
    car.shown_ground_speed().set(speed);
    car.shown_wheel_speed().set(speed);
}

// Each frame of an AI race car: speed, target, traffic and the move along the racing line; a car
// that wants a pit stop turns into the pit lane at its entry point.
GAME_FUNCTION(ai_car_step) {
    const CarObject car = current_car(rdram);
    const CarRecord record = car_record_of(rdram, ctx, car);
    const RaceParticipant participant = participant_of(rdram, car.car_number().get());
    call(rdram, ctx, update_ai_speed, participant.address());
    call(rdram, ctx, update_ai_line_target, participant.address(), std::uint32_t{participant.current_point().get()});
    call(rdram, ctx, update_ai_traffic, participant.address());
    host_calls().reduce_ai_speed(rdram, participant.address());
    const auto passed = static_cast<std::int32_t>(call(rdram, ctx, move_ai_car_along_line, participant.address()));
    if (passed > 0 && participant.current_point().get() == course_record(rdram).pit_entry_point().get() &&
        (participant.flags().get() & participant_flag::pit_stop_wanted) != 0) {
        clear_bits(participant.flags(), participant_flag::pit_stop_wanted);
        set_bits(participant.flags(), participant_flag::in_pit_lane);
        car.set_callback(address::ai_pit_entry_step);
    }
    call(rdram, ctx, update_race_car, participant.address(), record.address());
}

// The end of every race car's frame (participant a0, car record a1): the level of detail by the
// distance from the followed car, the car's dynamics step, its display values and its speed for
// the other cars' traffic; car 1 also runs its controls and camera.
GAME_FUNCTION(update_race_car) {
    const auto [participant_address, car_address] = arguments<std::uint32_t, std::uint32_t>(rdram, ctx);
    const HostCalls& hooks = host_calls();
    hooks.begin_car_update();
    hooks.update_ai_heading(rdram);
    const RaceParticipant participant{rdram, participant_address};
    const CarRecord record{rdram, car_address};
    const CarObject car = current_car(rdram);
    call(rdram, ctx, address::step_car, record.address(), step_detail(rdram, car));
    hooks.car_update_draw_flags(rdram);
    call(rdram, ctx, set_ai_car_display_values, participant.address());
    record.distance_per_frame().set(widen(participant.current_speed().get()));
    if (car.car_number().get() == 1) {
        const double heading = widen(car.yaw().get());
        record.body_yaw().set(heading);
        record.travel_direction().set(heading);
        call(rdram, ctx, address::update_player_controls_and_camera, record.address(),
             narrow(record.body_yaw().get()), narrow(record.travel_direction().get()), 0);
    }
}
