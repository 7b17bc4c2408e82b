// The traffic of the computer drivers, in address order: whether another car blocks the current
// one and how, the speed of a car in its path, the search over the cars just ahead, the detour
// around a blocking car, and the per-frame logic that searches, passes or follows.

#include <algorithm>
#include <cstdint>
#include <optional>

#include "ai_driving.h"

using namespace game;
using namespace game::race_ai;

namespace {

// Another car as the current car sees it.
struct OtherCar {
    float speed;  // its car record's
    float distance_squared;
    float steering;  // the current car's heading error towards its own target
    float bearing;   // of the other car, from the current car's heading
};

OtherCar look_at(std::uint8_t* rdram, vantor::RegisterContext* ctx, const CarObject& other,
                 const RaceParticipant& participant) {
    const CarObject car = current_car(rdram);
    const CarRecord record = car_record_of(rdram, ctx, other);
    const float dx = narrow(other.position().x().get() - car.position().x().get());
    const float dz = narrow(other.position().z().get() - car.position().z().get());
    const float heading = car.yaw().get();
    return {narrow(record.distance_per_frame().get()), dz * dz + dx * dx, participant.target_heading().get() - heading,
            heading_of(rdram, ctx, widen(dx), widen(dz)) - heading};
}

// The angles a test looks within: the wraps of the steering error and the bearing, the bearing's
// limits, and the radians factor of its sine.
struct Sight {
    GlobalArray<double> steering_wrap, bearing_wrap;
    GlobalF64 bearing_max, bearing_min, sine_radians;
};
constexpr Sight blocking_sight{ahead_steering_wrap_f64_800AAEC0, ahead_bearing_wrap_f64_800AAEE0,
                               ahead_bearing_max_f64_800AAF00, ahead_bearing_min_f64_800AAF08,
                               ahead_sine_radians_f64_800AAF10};
constexpr Sight follow_sight{follow_steering_wrap_f64_800AAF38, follow_bearing_wrap_f64_800AAF58,
                             follow_bearing_max_f64_800AAF78, follow_bearing_min_f64_800AAF80,
                             follow_sine_radians_f64_800AAF88};

struct InSight {
    float steering, bearing;
    double lateral_squared;  // the other car's offset from the current car's heading line
};

std::optional<InSight> in_sight(std::uint8_t* rdram, vantor::RegisterContext* ctx, const OtherCar& other,
                                const Sight& sight) {
    const float steering = wrap_angle(rdram, other.steering, sight.steering_wrap);
    const float bearing = wrap_angle(rdram, other.bearing, sight.bearing_wrap);
    if (widen(bearing) > sight.bearing_max.get(rdram) || widen(bearing) < sight.bearing_min.get(rdram)) {
        return std::nullopt;
    }
    const double s = widen(sine(rdram, ctx, radians(rdram, bearing, sight.sine_radians)));
    return InSight{steering, bearing, s * s * widen(other.distance_squared)};
}

std::uint32_t blocking_code(std::uint8_t* rdram, vantor::RegisterContext* ctx, const CarObject& other_car,
                            const RaceParticipant& participant) {
    const OtherCar other = look_at(rdram, ctx, other_car, participant);
    const float speed = participant.current_speed().get();
    const float closing = speed - other.speed;
    if (closing <= 0.0f) {
        return 0;
    }
    // A car that the current one would not reach soon, or later than it reaches the car's place
    // at its own speed, does not block it. Inside the margin there is no time test.
    const float beyond_margin = narrow(widen(other.distance_squared) - ahead_distance_margin_f64_800AAEB0.get(rdram));
    if (beyond_margin > 0.0f) {
        const float time = beyond_margin / (closing * closing);
        if (widen(time) > closing_time_limit_f64_800AAEB8.get(rdram) ||
            time > other.distance_squared / (speed * speed)) {
            return 0;
        }
    }
    const std::optional<InSight> seen = in_sight(rdram, ctx, other, blocking_sight);
    if (!seen) {
        return 0;
    }
    // On the side the car steers to, or, steering straight on, within the band ahead.
    const std::uint32_t side = passing_flag::blocked;
    const std::uint32_t straight = passing_flag::blocked | passing_flag::straight_ahead;
    if (seen->steering > 0.0f) {
        return -1.5f <= seen->bearing && seen->bearing <= seen->steering ? side : 0;
    }
    if (seen->steering < 0.0f) {
        return seen->steering <= seen->bearing && seen->bearing <= 1.5f ? side : 0;
    }
    if (seen->steering == 0.0f) {
        return seen->lateral_squared < straight_ahead_band_f64_800AAF28.get(rdram) ? straight : 0;
    }
    return 0;
}

float speed_in_path(std::uint8_t* rdram, vantor::RegisterContext* ctx, const CarObject& other_car,
                    const RaceParticipant& participant) {
    const OtherCar other = look_at(rdram, ctx, other_car, participant);
    const float closing = participant.current_speed().get() - other.speed;
    if (closing <= 0.0f) {
        return 0.0f;
    }
    // Inside the margin the ratio is negative, which passes.
    const float time =
        narrow(widen(other.distance_squared) - follow_distance_margin_f64_800AAF30.get(rdram)) / (closing * closing);
    if (widen(time) > 9.0) {
        return 0.0f;
    }
    const std::optional<InSight> seen = in_sight(rdram, ctx, other, follow_sight);
    if (!seen) {
        return 0.0f;
    }
    const double lateral = seen->lateral_squared;
    bool in_path = false;
    if (seen->steering > 0.0f) {
        in_path = lateral < follow_band_up_inner_f64_800AAF90.get(rdram) ||
                  (seen->bearing > 0.0f && lateral < follow_band_up_outer_f64_800AAF98.get(rdram));
    } else if (seen->steering < 0.0f) {
        in_path = lateral < follow_band_down_inner_f64_800AAFA0.get(rdram) ||
                  (seen->bearing < 0.0f && lateral < follow_band_down_outer_f64_800AAFA8.get(rdram));
    } else if (seen->steering == 0.0f) {
        in_path = lateral < follow_band_straight_f64_800AAFB0.get(rdram);
    }
    if (!in_path) {
        return 0.0f;
    }
    if (other.speed != 0.0f) {
        participant.braking_distance().set(square_root(rdram, ctx, other.distance_squared));
    }
    return other.speed;
}

// A short run straight on: the target is saved for afterwards.
void detour_straight_ahead(std::uint8_t* rdram, vantor::RegisterContext* ctx, const RaceParticipant& participant,
                           const CarObject& car) {
    set_bits(participant.passing_flags(), passing_flag::detour);
    participant.first_detour().set(participant.target());
    const float angle = radians(rdram, car.yaw().get(), straight_detour_radians_f64_800AAFD0);
    const double distance =
        widen(participant.current_speed().get()) * straight_detour_distance_f64_800AAFD8.get(rdram);
    participant.target().x().set(car.position().x().get() + widen(sine(rdram, ctx, angle)) * distance);
    participant.target().z().set(car.position().z().get() + widen(cosine(rdram, ctx, angle)) * distance);
    set_bits(participant.passing_flags(), passing_flag::straight_detour);
    participant.passing_boost().set(straight_detour_boost_f32_800AAFE0.get(rdram));
}

// A pass beside the blocking car: its passing point at `radius` from that car, and one or two
// detour points on towards the target.
struct Pass {
    float radius;
    float first_angle, second_angle;  // from the heading of the segment arriving at the target
};

void drive_pass(std::uint8_t* rdram, vantor::RegisterContext* ctx, const RaceParticipant& participant,
                const CarObject& car, const CarObject& other, const Pass& pass) {
    set_bits(participant.passing_flags(), passing_flag::detour);
    const float arriving = participant.arriving_heading().get();
    const float first_angle = radians(rdram, arriving + pass.first_angle, passing_point_radians_f64_800AAFE8);
    const float second_angle = radians(rdram, arriving + pass.second_angle, passing_point_radians_f64_800AAFE8);
    const double point_x = other.position().x().get() + widen(pass.radius * sine(rdram, ctx, first_angle));
    const double point_z = other.position().z().get() + widen(pass.radius * cosine(rdram, ctx, first_angle));
    const float to_point =
        narrow(squared(point_x - car.position().x().get()) + squared(point_z - car.position().z().get()));
    const float point_to_target =
        narrow(squared(participant.target().x().get() - point_x) + squared(participant.target().z().get() - point_z));
    participant.target_spare().set(0.0f);

    const LinePoint first = participant.first_detour();
    // The first detour point lies on from the passing point along the second angle, as far as
    // the nearer of the car and the target; when the car is the nearer, a second point follows
    // along the arriving segment, as far as the target.
    const float leg = square_root(rdram, ctx, to_point < point_to_target ? to_point : point_to_target);
    first.x().set(point_x + widen(leg * sine(rdram, ctx, second_angle)));
    first.z().set(point_z + widen(leg * cosine(rdram, ctx, second_angle)));
    if (to_point < point_to_target) {
        const float rest = square_root(rdram, ctx, point_to_target);
        const float along = radians(rdram, arriving, second_detour_radians_f64_800AAFF0);
        const LinePoint second = participant.second_detour();
        second.x().set(first.x().get() + widen(rest * sine(rdram, ctx, along)));
        second.z().set(first.z().get() + widen(rest * cosine(rdram, ctx, along)));
        set_bits(participant.passing_flags(), passing_flag::second_point);
    }
    participant.target().x().set(point_x);
    participant.target().z().set(point_z);
}

}  // namespace

// Whether car a0 blocks the current car (participant a1): 0 not, 0x40 on the side it steers to,
// 0x60 straight ahead. Only a slower car that it would reach soon blocks it.
GAME_FUNCTION(classify_car_ahead) {
    const auto [other, record] = arguments<std::uint32_t, std::uint32_t>(rdram, ctx);
    set_result(ctx, blocking_code(rdram, ctx, CarObject{rdram, other}, RaceParticipant{rdram, record}));
}

// f0 = the speed of car a0 when it is slower and in the current car's path (then the distance to
// it goes to participant a1's braking distance), else 0.0.
GAME_FUNCTION(car_ahead_follow_speed) {
    const auto [other, record] = arguments<std::uint32_t, std::uint32_t>(rdram, ctx);
    set_result_f32(ctx, speed_in_path(rdram, ctx, CarObject{rdram, other}, RaceParticipant{rdram, record}));
}

// The first car up to two progress indices ahead (across the lap's end) that blocks the current
// car, with its code in the passing flags; v0 = its object, or 0.
GAME_FUNCTION(find_blocking_car) {
    const RaceParticipant participant{rdram, argument(rdram, ctx, 0)};
    const CarObject car = current_car(rdram);
    const auto progress = static_cast<std::int16_t>(car.track_position().get());
    const std::uint16_t lap = course_record(rdram).lap_progress_indices().get();
    for (std::uint32_t index = 0; index < race_participant_count; ++index) {
        const std::uint32_t other = race_car_objects_u32_801608E0[index].get(rdram);
        if (index + 1 == car.car_number().get() || other == 0) {
            continue;
        }
        auto ahead = static_cast<std::int16_t>(CarObject{rdram, other}.track_position().get() - progress);
        if (ahead < 0) {
            ahead = static_cast<std::int16_t>(ahead + lap);
        }
        if (ahead < 0 || ahead >= 3) {
            continue;
        }
        const auto code = static_cast<std::uint8_t>(call(rdram, ctx, classify_car_ahead, other, participant.address()));
        participant.passing_flags().set(code);
        if (code != 0) {
            set_result(ctx, other);
            return;
        }
    }
    set_result(ctx, 0);
}

// The way past blocking car a1 that the course allows at the current point (a pass on either
// side, a run straight ahead), or staying behind it.
GAME_FUNCTION(plan_passing_manoeuvre) {
    const auto [record, blocking] = arguments<std::uint32_t, std::uint32_t>(rdram, ctx);
    const RaceParticipant participant{rdram, record};
    const CarObject car = current_car(rdram);
    const std::int8_t hint = course_record(rdram).passing_hint(participant.current_point().get());
    const bool straight_refused = (participant.passing_flags().get() & passing_flag::straight_ahead) != 0;
    if (hint == passing_hint::straight_ahead && !straight_refused) {
        detour_straight_ahead(rdram, ctx, participant, car);
        return;
    }
    if (hint == passing_hint::none || hint == passing_hint::straight_ahead) {
        clear_bits(participant.passing_flags(), passing_flag::detour);
        participant.target().set(participant.line_point(participant.current_point().get()));
        participant.passing_boost().set(0.0f);
        return;
    }
    const auto side = static_cast<float>(hint);
    Pass pass;
    if (hint == passing_hint::wide || hint == -passing_hint::wide) {
        pass = {64.0f, narrow(widen(side) * wide_pass_angle_f64_800AAFC0.get(rdram)), 2.0f * side};
        participant.passing_boost().set(wide_pass_boost_f32_800AAFC8.get(rdram));
    } else if (hint == passing_hint::close || hint == -passing_hint::close) {
        pass = {48.0f, 15.0f * side, 2.5f * side};
        participant.passing_boost().set(close_pass_boost_f32_800AAFB8.get(rdram));
    } else {
        // A hint the game does not know marks a detour as driven without new points: the next
        // target reached is the detour point as it was left.
        set_bits(participant.passing_flags(), passing_flag::detour);
        return;
    }
    drive_pass(rdram, ctx, participant, car, CarObject{rdram, blocking}, pass);
}

// Once a frame: every second frame (while nothing blocks) looks for a blocking car and plans the
// way past it; a car that stays behind brakes down to the speed of the car ahead once it is in
// its path and slower than the speed it brakes to.
GAME_FUNCTION(update_ai_traffic) {
    const RaceParticipant participant{rdram, argument(rdram, ctx, 0)};
    const CarObject car = current_car(rdram);
    if ((participant.flags().get() & participant_flag::no_traffic) != 0) {
        return;
    }
    const std::uint8_t passing = participant.passing_flags().get();
    if ((passing & passing_flag::detour_ended) != 0) {
        clear_bits(participant.passing_flags(), passing_flag::detour_ended);
        return;
    }
    // Far from the followed car there is no traffic.
    const bool far = (car.surface_and_hide_bits().get() & race_car_bits::hide_parts) != 0;
    if ((passing & passing_flag::off_line) == 0 && !far) {
        const std::int32_t countdown = participant.search_countdown().get() - 1;
        participant.search_countdown().set(static_cast<std::int8_t>(countdown));
        if (countdown >= 0) {
            return;
        }
        const std::uint32_t blocking = call(rdram, ctx, find_blocking_car, participant.address());
        if (blocking == 0) {
            participant.search_countdown().set(1);
            return;
        }
        call(rdram, ctx, plan_passing_manoeuvre, participant.address(), blocking);
        participant.search_countdown().set(0);
        participant.blocking_car().set(blocking);
        return;
    }
    constexpr std::uint8_t stays_behind = passing_flag::reserved | passing_flag::blocked;
    if ((passing & (passing_flag::following | passing_flag::detour)) != 0 || (passing & stays_behind) == 0 || far) {
        return;
    }
    const float ahead = call_f32(rdram, ctx, car_ahead_follow_speed, participant.blocking_car().get(), participant.address());
    const float speed = participant.current_speed().get();
    if (ahead == 0.0f || !(ahead < participant.brake_to_speed().get()) || !(ahead < speed)) {
        return;
    }
    const float damped = narrow(widen(participant.brake_to_speed().get()) * follow_brake_factor_f64_800AB0E0.get(rdram));
    participant.brake_to_speed().set(std::max(ahead, damped));
    participant.deceleration().set((speed - participant.brake_to_speed().get()) / participant.braking_distance().get() *
                                   speed);
    participant.ai_mode().set(ai_mode::follow_braking);
    set_bits(participant.passing_flags(), passing_flag::following);
}
