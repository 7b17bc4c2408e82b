// The racing lines, in address order: the point after a participant's current one, the choice of
// target each frame with the steering angle, the turn limit and, at each new point, the corner
// speed of the turn ahead; and the move along the line or a detour.

#include <cmath>
#include <cstdint>

#include "ai_driving.h"
#include "game/graphics.h"

using namespace game;
using namespace game::race_ai;

namespace {

// The course's direction at the car's progress index minus its heading.
float course_error(const std::uint8_t* rdram, const CarObject& car) {
    return section_directions_f32_80162268[car.track_position().get()].get(rdram) - car.yaw().get();
}

// Realign mode: true when the car points along the course again (the mode is then plan);
// otherwise it keeps realigning, and a heavy contact since the last frame reverses its steering.
bool realigned(const std::uint8_t* rdram, const RaceParticipant& participant, const CarObject& car) {
    float error = course_error(rdram, car);
    if (error < 0.0f) {
        error = narrow(widen(error) + realign_negative_wrap_f64_800AAFF8.get(rdram));
    } else if (widen(error) > realign_wrap_above_f64_800AB000.get(rdram)) {
        error = narrow(widen(error) - realign_wrap_f64_800AB008.get(rdram));
    }
    if (widen(error) > realigned_above_f64_800AB018.get(rdram) && widen(error) < realigned_below_f64_800AB010.get(rdram)) {
        participant.ai_mode().set(ai_mode::plan);
        clear_bits(participant.flags(), participant_flag::heavy_contact);
        return true;
    }
    if ((participant.flags().get() & participant_flag::heavy_contact) != 0) {
        clear_bits(participant.flags(), participant_flag::heavy_contact);
        participant.steering_angle().set(-participant.steering_angle().get());
    }
    return false;
}

// Every other mode but the one without the check: true while the car points near the course's
// direction; a car pointing too far away starts realigning, turning by its heading error.
bool on_course(std::uint8_t* rdram, const RaceParticipant& participant, const CarObject& car) {
    float error = course_error(rdram, car);
    if (widen(error) < course_error_low_f64_800AB020.get(rdram)) {
        error = narrow(widen(error) + course_error_low_wrap_f64_800AB028.get(rdram));
    } else if (widen(error) > course_error_high_f64_800AB030.get(rdram)) {
        error = narrow(widen(error) - course_error_high_wrap_f64_800AB038.get(rdram));
    }
    if (!(widen(error) > realign_above_f64_800AB048.get(rdram) || widen(error) < realign_below_f64_800AB050.get(rdram))) {
        return true;
    }
    clear_bits(participant.flags(), participant_flag::heavy_contact);
    participant.ai_mode().set(ai_mode::realign);
    participant.steering_angle().set(error);
    participant.max_turn().set(2.0f);
    participant.brake_to_speed().set(realign_speed_f32_800AB058.get(rdram));
    participant.target_distance_squared().set(widen(error * error));
    participant.passing_flags().set(0);
    participant.deceleration().set(realign_deceleration_f32_800AB05C.get(rdram));
    return false;
}

// Aims at point `index` of the line (a detour keeps its own target): the squared distance, the
// heading to the target and the steering angle towards it; returns that heading.
float aim(std::uint8_t* rdram, vantor::RegisterContext* ctx, const RaceParticipant& participant, const CarObject& car,
          std::uint32_t index) {
    if ((participant.passing_flags().get() & passing_flag::off_line) == 0) {
        participant.target().set(participant.line_point(index));
    }
    const double dx = participant.target().x().get() - car.position().x().get();
    const double dz = participant.target().z().get() - car.position().z().get();
    participant.target_distance_squared().set(dx * dx + dz * dz);
    const float heading = heading_of(rdram, ctx, dx, dz);
    float steering = heading - car.yaw().get();
    if (widen(steering) > steering_high_f64_800AB068.get(rdram)) {
        steering = narrow(widen(steering) - steering_wrap_f64_800AB060.get(rdram));
    }
    if (widen(steering) < steering_low_f64_800AB070.get(rdram)) {
        steering = narrow(widen(steering) + steering_wrap_f64_800AB060.get(rdram));
    }
    participant.steering_angle().set(steering);
    participant.target_heading().set(heading);
    return heading;
}

// The most the car turns in a frame at its speed; 0.0 while slow, which makes every turn scaled.
float turn_limit(const std::uint8_t* rdram, float speed) {
    const float scaled = narrow(widen(speed) * turn_speed_scale_f64_800AB078.get(rdram));
    if (!(widen(scaled) >= 60.0)) {
        return 0.0f;
    }
    const double denominator =
        widen(scaled * scaled) * turn_denominator_1_f64_800AB080.get(rdram) * 2.0 * turn_denominator_2_f64_800AB088.get(rdram);
    return narrow(turn_numerator_2_f64_800AB098.get(rdram) * (turn_numerator_1_f64_800AB090.get(rdram) / denominator));
}

// At a new point: the headings of the segments arriving at the target and leaving it, and for a
// turn between them the corner speed, with the braking down to it over the segment just driven.
void plan_corner(std::uint8_t* rdram, vantor::RegisterContext* ctx, const RaceParticipant& participant,
                 const CarObject& car, std::uint32_t index, float target_heading) {
    const std::int16_t previous = participant.previous_point().get();
    const LinePoint start =
        previous >= 0 ? participant.line_point(static_cast<std::uint32_t>(previous)) : participant.target();
    const LinePoint end = participant.line_point(index);
    participant.arriving_heading().set(
        heading_of(rdram, ctx, end.x().get() - start.x().get(), end.z().get() - start.z().get()));

    // The pit lane's points are taken as they follow in memory: its end does not lead to its start.
    const LinePoint following = (participant.flags().get() & participant_flag::in_pit_lane) != 0
                                    ? participant.line_point(index + 1)
                                    : participant.line_point(call(rdram, ctx, next_line_point_index, participant.address()));
    const double dx = following.x().get() - participant.target().x().get();
    const double dz = following.z().get() - participant.target().z().get();
    const float leaving = heading_of(rdram, ctx, dx, dz);
    participant.leaving_heading().set(leaving);
    participant.ai_mode().set(ai_mode::free);
    if (leaving == target_heading) {
        return;
    }

    float turn = leaving - target_heading;
    if (widen(turn) >= corner_turn_high_f64_800AB0B8.get(rdram)) {
        turn = narrow(widen(turn) - corner_turn_wrap_f64_800AB0B0.get(rdram));
    }
    if (!(widen(turn) > corner_turn_low_f64_800AB0C0.get(rdram))) {
        turn = narrow(widen(turn) + corner_turn_wrap_f64_800AB0B0.get(rdram));
    }
    turn = std::fabs(turn);
    participant.target_spare().set(0.0f);
    const float length = square_root(rdram, ctx, narrow(dx * dx + dz * dz));

    // A turn of 0 after the wrap gives an infinite speed (IEEE division, no trap): the top speed.
    const float curvature = turn / length;
    const float root = square_root(rdram, ctx, narrow(corner_speed_numerator_f64_800AB0C8.get(rdram) / widen(curvature)));
    const float speed = narrow(widen(root) * corner_speed_factor_f64_800AB0D0.get(rdram) *
                               widen(participant.effective_cruise_speed().get()) *
                               widen(course_speed_factor_f32_80162700.get(rdram)));
    const float top = participant.top_speed().get();
    const float corner = speed < top ? speed : top;
    participant.brake_to_speed().set(corner);

    const float current = participant.current_speed().get();
    const float excess = current - corner;
    if (excess > 0.0f) {
        participant.ai_mode().set(ai_mode::corner_braking);
        const float deceleration = excess / participant.braking_distance().get() * current;
        participant.deceleration().set(deceleration);
        if (widen(deceleration) > brake_light_deceleration_f64_800AB0D8.get(rdram)) {
            set_bits(car.state(), car_state::brake_light);
        } else {
            clear_bits(car.state(), car_state::brake_light);
        }
    } else {
        clear_bits(car.state(), car_state::brake_light);
    }
    participant.braking_distance().set(length);
}

// The target was reached: the line's next point (wrapping to its first: -1, else 1), or the next
// point of the detour driven (0). A realigning car keeps its target until it is realigned.
std::int32_t next_target(std::uint8_t* rdram, vantor::RegisterContext* ctx, const RaceParticipant& participant,
                         const CarObject& car) {
    if (participant.ai_mode().get() == ai_mode::realign) {
        return 0;
    }
    const std::uint8_t passing = participant.passing_flags().get();
    if ((passing & passing_flag::detour) == 0) {
        if ((participant.flags().get() & participant_flag::fixed_line) == 0) {
            participant.ai_mode().set(ai_mode::plan);
        }
        participant.previous_point().set(static_cast<std::int16_t>(participant.current_point().get()));
        const std::uint32_t next = call(rdram, ctx, next_line_point_index, participant.address());
        participant.current_point().set(static_cast<std::uint16_t>(next));
        participant.passing_flags().set(0);
        participant.passing_boost().set(0.0f);
        return next == 0 ? -1 : 1;
    }
    participant.target().set(participant.first_detour());
    if ((passing & passing_flag::straight_detour) != 0) {
        participant.passing_flags().set(passing_flag::detour_ended);
    } else if ((passing & passing_flag::second_point) != 0) {
        participant.first_detour().set(participant.second_detour());
        clear_bits(participant.passing_flags(), passing_flag::second_point);
    } else {
        // The last detour point: the car heads back for the line, the blocking car still marked.
        participant.passing_flags().set(passing & passing_flag::blocked);
        participant.leaving_heading().set(heading_of(rdram, ctx,
                                                     participant.target().x().get() - car.position().x().get(),
                                                     participant.target().z().get() - car.position().z().get()));
        participant.target_spare().set(0.0f);
    }
    return 0;
}

}  // namespace

// The point that follows a participant's current one on its line; 0 after the last.
GAME_FUNCTION(next_line_point_index) {
    const RaceParticipant participant{rdram, argument(rdram, ctx, 0)};
    const std::uint32_t next = participant.current_point().get() + 1u;
    set_result(ctx, next < participant.point_count().get() ? next : 0u);
}

// Once a frame before the move: checks the car's heading against the course (starting or ending
// a realign), aims at point a1 with the turn limit for the speed, and at a new point plans the
// speed of the turn that lies ahead.
GAME_FUNCTION(update_ai_line_target) {
    const auto [record, index] = arguments<std::uint32_t, std::uint32_t>(rdram, ctx);
    const RaceParticipant participant{rdram, record};
    const CarObject car = current_car(rdram);
    switch (participant.ai_mode().get()) {
    case ai_mode::realign:
        if (!realigned(rdram, participant, car)) {
            return;
        }
        break;
    case ai_mode::no_heading_check:
        break;
    default:
        if (!on_course(rdram, participant, car)) {
            return;
        }
        break;
    }
    const float target_heading = aim(rdram, ctx, participant, car, index);
    participant.max_turn().set(turn_limit(rdram, participant.current_speed().get()));
    if (participant.ai_mode().get() == ai_mode::plan) {
        plan_corner(rdram, ctx, participant, car, index, target_heading);
    }
}

// Once a frame: turns the car towards its target and moves it by its speed; when the target is
// reached, goes on to the next point of the line or of a detour. v0 = 1 for a point passed, -1
// for a pass that wrapped to the line's first point, 0 otherwise.
GAME_FUNCTION(move_ai_car_along_line) {
    const RaceParticipant participant{rdram, argument(rdram, ctx, 0)};
    const CarObject car = current_car(rdram);
    const float speed = participant.current_speed().get();

    // Beyond the turn limit, and always on a pit or grid line, the steering angle is scaled by
    // twice the speed over the distance left, when that is at most 1.
    const float error = participant.steering_angle().get();
    double turn = widen(error);
    if (participant.max_turn().get() < std::fabs(error) ||
        (participant.flags().get() & participant_flag::fixed_line) != 0) {
        const float distance = square_root(rdram, ctx, narrow(participant.target_distance_squared().get()));
        const double scale = widen(speed / distance) * 2.0;
        if (!(scale > 1.0)) {
            turn = widen(error) * scale;
        }
    }
    float heading = narrow(widen(car.yaw().get()) + turn);
    car.yaw().set(heading);
    if (heading < 0.0f) {
        heading = narrow(widen(heading) + heading_negative_wrap_f64_800AB0E8.get(rdram));
        car.yaw().set(heading);
    }
    if (widen(heading) > heading_wrap_f64_800AB0F0.get(rdram)) {
        heading = narrow(widen(heading) - heading_wrap_f64_800AB0F0.get(rdram));
        car.yaw().set(heading);
    }

    const WorldPoint position = car.position();
    const float sine_of_heading = sine(rdram, ctx, radians(rdram, heading, move_sine_radians_f64_800AB0F8));
    position.x().set(position.x().get() + widen(speed * sine_of_heading));
    const float cosine_of_heading = cosine(rdram, ctx, radians(rdram, car.yaw().get(), move_cosine_radians_f64_800AB100));
    position.z().set(position.z().get() + widen(cosine_of_heading * speed));

    // Reached: the car came within its speed, moved away from the target (it overshot), or, on
    // the line itself, came within the snap radius.
    const double dx = participant.target().x().get() - position.x().get();
    const double dz = participant.target().z().get() - position.z().get();
    double remaining = dx * dx + dz * dz;
    constexpr std::uint8_t passing_moves = passing_flag::straight_detour | passing_flag::second_point |
                                           passing_flag::following | passing_flag::blocked | passing_flag::detour;
    if ((participant.passing_flags().get() & passing_moves) == 0 &&
        remaining < snap_radius_squared_f64_800AB108.get(rdram)) {
        remaining = 0.0;
    }
    std::int32_t passed = 0;
    if (remaining > participant.target_distance_squared().get() || remaining == 0.0 ||
        remaining < widen(speed * speed)) {
        passed = next_target(rdram, ctx, participant, car);
    }
    car.secondary_engine_value().set(narrow(widen(speed) * object_speed_factor_f64_800AB128.get(rdram)));
    set_result(ctx, static_cast<std::uint32_t>(passed));
}
