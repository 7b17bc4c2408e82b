// Contacts between race cars, in address order: the planar distance and proximity of two cars,
// the crossing of two outline edges and of two outlines; pushing two touching cars apart by where
// the other car lies (ahead or behind, to one side or the other); the contact pass of a car with
// the nearest-car effect sound; and the car's outline in the world. Arithmetic is in doubles
// unless a cast or a float says single: each cast to float is a rounding the game makes.

#include <cmath>
#include <cstdint>

#include "car_maths.h"
#include "game/addresses.h"
#include "game/call.h"
#include "game/car.h"
#include "game/flow.h"
#include "game/matrices.h"
#include "game/race.h"

using namespace game;

namespace {

constexpr std::int16_t contact_source = 4;
constexpr std::int16_t contact_sound = 14;
constexpr std::uint32_t rumble_pattern = 1;
constexpr float least_push = 10.0f;
constexpr float most_spin_push = 50.0f;
constexpr unsigned outline_corners = 4;
// Game modes without the nearest-car sound.
constexpr std::int16_t first_silent_mode = 8;
constexpr std::int16_t last_silent_mode = 10;

float at_least(float value, float floor) { return value < floor ? floor : value; }

// The two cars' speeds (distances a frame) and the turn from the direction to the other car to
// the other car's heading: its direction of travel, turned by an offset when it drives forward.
struct Approach {
    float speed, other_speed, turn;
};
Approach approach(std::uint8_t* rdram, vantor::RegisterContext* ctx, const CarRecord& car, const CarRecord& other,
                  float direction, GlobalF64 heading_offset) {
    const auto other_speed = static_cast<float>(other.distance_per_frame().get());
    const auto speed = static_cast<float>(car.distance_per_frame().get());
    double heading = other.travel_direction().get();
    if (other_speed >= 0.0f) {
        heading = call_f64(rdram, ctx, address::wrap_angle_360, heading + heading_offset.get(rdram));
    }
    const double turn = call_f64(rdram, ctx, address::angle_difference, static_cast<double>(direction),
                                 static_cast<double>(static_cast<float>(heading)));
    return {speed, other_speed, static_cast<float>(turn)};
}

// This car is pushed back along the direction to the other car, the other car on along it.
void push_apart(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t car, std::uint32_t other,
                float direction, float push, float other_push) {
    call(rdram, ctx, address::add_push_impulse, car, -push, direction);
    call(rdram, ctx, address::add_push_impulse, other, other_push, direction);
}

// A car at one side: the constants of the positive and of the negative turn.
struct SidePush {
    GlobalF64 heading_offset, upper, lower, radians, spin, spin_negative;
};
constexpr SidePush positive_side{side_pos_heading_offset_f64_800ABBC0, side_pos_upper_f64_800ABBC8,
                                 side_pos_lower_f64_800ABBD0,          side_pos_radians_f64_800ABBD8,
                                 side_pos_spin_f64_800ABBE0,           side_pos_spin_negative_f64_800ABBE8};
constexpr SidePush negative_side{side_neg_heading_offset_f64_800ABBF0, side_neg_upper_f64_800ABBF8,
                                 side_neg_lower_f64_800ABC00,          side_neg_radians_f64_800ABC08,
                                 side_neg_spin_f64_800ABC10,           side_neg_spin_negative_f64_800ABC18};

// Pushes a car at the side apart by the speeds and the sine of twice the turn, the other car by
// half as much, and spins this car.
void push_apart_side(std::uint8_t* rdram, vantor::RegisterContext* ctx, const SidePush& side) {
    const auto [car_address, other_address, direction] = arguments<std::uint32_t, std::uint32_t, float>(rdram, ctx);
    const CarRecord car{rdram, car_address};
    const Approach near = approach(rdram, ctx, car, CarRecord{rdram, other_address}, direction, side.heading_offset);
    auto e = static_cast<float>(2.0 * near.turn);
    if (e >= side.upper.get(rdram)) {
        e = 90.0f;
    }
    if (e <= side.lower.get(rdram)) {
        e = -90.0f;
    }
    const float s = std::fabs(car_maths::sine(rdram, ctx, car_maths::radians_wide(e, side.radians.get(rdram))));
    const float push = at_least(std::fabs(near.speed - near.other_speed * s), least_push);
    push_apart(rdram, ctx, car_address, other_address, direction, push, static_cast<float>(push * 0.5));
    const GlobalF64 spin = e < 0.0f ? side.spin_negative : side.spin;
    car.yaw_push().set(static_cast<float>(push * spin.get(rdram)));
}

}  // namespace

// The distance between two points in the ground plane (no caller in the game).
GAME_FUNCTION(planar_distance) {
    const auto [x1, z1, x2, z2] = arguments<double, double, double, double>(rdram, ctx);
    const double dx = x1 - x2;
    const double dz = z1 - z2;
    set_result_f64(ctx, call_f64(rdram, ctx, address::newton_sqrt, dx * dx + dz * dz));
}

// How close two points are on both axes: 0 near, 1 middle, 2 far.
GAME_FUNCTION(proximity_class) {
    const auto [x1, z1, x2, z2] = arguments<double, double, double, double>(rdram, ctx);
    const double dx = std::fabs(x1 - x2);
    const double dz = std::fabs(z1 - z2);
    const auto within = [&](GlobalF64 limit) { return dx < limit.get(rdram) && dz < limit.get(rdram); };
    set_result(ctx, within(near_distance_f64_800ABB30) ? 0 : within(middle_distance_f64_800ABB38) ? 1 : 2);
}

// Whether two segments of the ground plane cross (their end points included); parallel ones never do.
GAME_FUNCTION(segments_cross) {
    const auto [p1_address, p2_address, q1_address, q2_address] =
        arguments<std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t>(rdram, ctx);
    const WorldPoint p1{rdram, p1_address};
    const WorldPoint p2{rdram, p2_address};
    const WorldPoint q1{rdram, q1_address};
    const WorldPoint q2{rdram, q2_address};
    const double px = p2.x().get() - p1.x().get();
    const double pz = p2.z().get() - p1.z().get();
    const double qx = q2.x().get() - q1.x().get();
    const double qz = q2.z().get() - q1.z().get();
    std::uint32_t cross = 0;
    if (pz * qx != px * qz) {
        const double denominator = px * qz - pz * qx;
        const double rx = p1.x().get() - q1.x().get();
        const double rz = p1.z().get() - q1.z().get();
        const double t = (qx * rz - rx * qz) / denominator;
        const double u = (rz * px - rx * pz) / denominator;
        cross = t >= 0.0 && t <= 1.0 && u >= 0.0 && u <= 1.0 ? 1 : 0;
    }
    set_result(ctx, cross);
}

// Which edges of one outline cross an edge of another: bit i for edge i (corner i to the next).
GAME_FUNCTION(outline_crossings) {
    const auto [outline, other] = arguments<std::uint32_t, std::uint32_t>(rdram, ctx);
    const StackFrame frame{ctx, 4 * WorldPoint::size};
    const auto corner = [&](std::uint32_t base, unsigned k) {
        return WorldPoint{rdram, base + WorldPoint::size * (k % outline_corners)};
    };
    // The segments' ends go to the game stack for each test, as the game copies them.
    const auto copy = [&](const WorldPoint& from, unsigned slot) {
        const WorldPoint to{rdram, frame.address(WorldPoint::size * slot)};
        to.x().set(from.x().get());
        to.z().set(from.z().get());
        return to.address();
    };
    std::uint32_t edges = 0;
    for (unsigned i = 0; i < outline_corners; ++i) {
        for (unsigned j = 0; j < outline_corners; ++j) {
            const std::uint32_t p1 = copy(corner(outline, i), 0);
            const std::uint32_t p2 = copy(corner(outline, i + 1), 1);
            const std::uint32_t q1 = copy(corner(other, j), 2);
            const std::uint32_t q2 = copy(corner(other, j + 1), 3);
            if (call(rdram, ctx, address::segments_cross, p1, p2, q1, q2) != 0) {
                edges |= 1u << i;
                break;
            }
        }
    }
    set_result(ctx, edges);
}

// Pushes a car and the car ahead of (or behind) it apart by their speeds: head-on by their
// closing speed, across by their difference with a spin of the other car; slows this car down.
GAME_FUNCTION(push_apart_ahead) {
    const auto [car_address, other_address, direction] = arguments<std::uint32_t, std::uint32_t, float>(rdram, ctx);
    const CarRecord car{rdram, car_address};
    const CarRecord other{rdram, other_address};
    const Approach near = approach(rdram, ctx, car, other, direction, ahead_heading_offset_f64_800ABB80);
    const float d = near.turn;
    const float difference = std::fabs(near.speed - near.other_speed);
    const auto spin_other = [&](float push, GlobalF64 factor) {
        const float spun = push > most_spin_push ? most_spin_push : push;
        other.yaw_push().set(static_cast<float>(spun * factor.get(rdram)));
    };
    float push = near.speed;
    if (-60.0f < d && d < 60.0f) {
        const auto angle =
            static_cast<float>(std::fabs(static_cast<double>(d) * 1.5 / head_on_divisor_f64_800ABB88.get(rdram) *
                                         head_on_radians_f64_800ABB90.get(rdram)));
        push = std::fabs(near.speed + near.other_speed) * car_maths::cosine(rdram, ctx, angle);
    } else if (60.0f < d && d < 120.0f) {
        push = at_least(difference, least_push);
        spin_other(push, d > 90.0f ? ahead_spin_pos_wide_f64_800ABBA0 : ahead_spin_pos_f64_800ABB98);
    } else if (-120.0f < d && d < -60.0f) {
        push = at_least(difference, least_push);
        spin_other(push, d < -90.0f ? ahead_spin_neg_wide_f64_800ABBB0 : ahead_spin_neg_f64_800ABBA8);
    } else if (std::fabs(d) > 120.0f) {
        push = difference;
    }
    push = at_least(push, least_push);
    push_apart(rdram, ctx, car_address, other_address, direction, push, push);
    const double slow_down = ahead_slow_down_f64_800ABBB8.get(rdram);
    car.ground_speed().set(car.ground_speed().get() * slow_down);
    car.driven_wheel_speed().set(car.driven_wheel_speed().get() * slow_down);
}

// Pushes a car and a car on its positive side apart.
GAME_FUNCTION(push_apart_side_pos) { push_apart_side(rdram, ctx, positive_side); }

// Pushes a car and a car on its negative side apart.
GAME_FUNCTION(push_apart_side_neg) { push_apart_side(rdram, ctx, negative_side); }

// Does nothing (no caller in the game).
GAME_FUNCTION(empty_car_routine) {
    (void)rdram;
    (void)ctx;
}

// Tests the current car against every other race car: finds the nearest car that takes part in
// the nearest-car search for the effect sound, and for each close car whose outline crosses this
// car's, sounds the first touch, rumbles and pushes the two apart by where the other car lies.
GAME_FUNCTION(resolve_car_contacts) {
    const std::uint32_t car_address = argument(rdram, ctx, 0);
    const CarRecord car{rdram, car_address};
    const CarObject current = car_maths::current_car_object(rdram);
    double nearest = -1.0;
    std::uint32_t kind = 0;
    for (std::uint32_t slot = 0; slot < race_car_objects_u32_801608E0.count; ++slot) {
        const std::uint32_t other_address = race_car_objects_u32_801608E0[slot].get(rdram);
        if (other_address == 0) {
            continue;
        }
        const CarObject other{rdram, other_address};
        if (other.car_number().get() == current.car_number().get()) {
            continue;
        }
        const WorldPoint here = current.position();
        const WorldPoint there = other.position();
        if ((other.state().get() & car_state::race_car) != 0) {
            const double distance =
                std::fabs(here.x().get() - there.x().get()) + std::fabs(here.z().get() - there.z().get());
            if (nearest < 0.0 || distance < nearest) {
                nearest = distance;
                kind = load<std::uint8_t>(rdram,
                                          model_indices_80093780 + static_cast<std::uint32_t>(other.model_set().get()));
            }
        }
        if (other.outline_computed().get() == 0 || call(rdram, ctx, address::proximity_class, here.x().get(),
                                                        here.z().get(), there.x().get(), there.z().get()) != 0) {
            continue;
        }
        const CarRecord other_car{
            rdram, call(rdram, ctx, address::get_car_record, static_cast<std::uint32_t>(other.car_number().get()))};
        const std::uint32_t crossings = call(rdram, ctx, address::outline_crossings, car.outline_corner(0).address(),
                                             other_car.outline_corner(0).address());
        if ((crossings & 0xFFFF) == 0) {
            car_maths::clear_bits(current.state(), car_state::car_contact_hit);
            continue;
        }
        if ((current.state().get() & car_state::car_contact_hit) == 0) {
            car_maths::play_sound_effect(rdram, ctx, contact_source, contact_sound);
        }
        car_maths::set_bits(current.state(), car_state::car_contact_hit);
        call(rdram, ctx, address::request_rumble_pattern, rumble_pattern,
             static_cast<std::uint32_t>(current.car_number().get() - 1));

        const float direction =
            car_maths::direction_of(rdram, ctx, other.reference().x().get() - current.reference().x().get(),
                                    other.reference().z().get() - current.reference().z().get());
        const auto d = static_cast<float>(call_f64(rdram, ctx, address::angle_difference, car.travel_direction().get(),
                                                   static_cast<double>(direction)));
        std::uint32_t push = 0;
        if (-60.0f < d && d < 60.0f) {
            push = address::push_apart_ahead;
        } else if (60.0f < d && d < 180.0f) {
            push = address::push_apart_side_pos;
        } else if (-180.0f < d && d < -60.0f) {
            push = address::push_apart_side_neg;
        }
        if (push != 0) {
            call(rdram, ctx, push, car_address, other_car.address(), direction);
        }
    }
    const std::int16_t mode = game_mode_s16_800E884C.get(rdram);
    if (mode < first_silent_mode || mode > last_silent_mode) {
        call(rdram, ctx, address::update_car_effect_sound, static_cast<float>(nearest), kind,
             static_cast<std::uint32_t>(car.effect_voice().get()));
    }
}

// Places the car's outline corners in the world from its model's corners, its object's yaw and
// drawn position, and marks the outline valid for the frame; without the flag it is invalid.
GAME_FUNCTION(update_car_outline) {
    const auto [car_address, flag] = arguments<std::uint32_t, std::uint32_t>(rdram, ctx);
    const CarRecord car{rdram, car_address};
    const CarObject object = car_maths::current_car_object(rdram);
    if (flag != 1) {
        object.outline_computed().set(0);
        return;
    }
    const StackFrame frame{ctx, matrix_size};
    const std::uint32_t matrix = frame.address(0);
    call(rdram, ctx, address::make_rotate_matrix, matrix, object.yaw().get(), 0.0f, 1.0f, 0.0f);
    const std::uint32_t corners = outline_models_80093380 + outline_model_size * car.model_index().get();
    for (unsigned k = 0; k < outline_corners; ++k) {
        const std::uint32_t local = corners + 12 * k;
        const car_maths::PointF32 turned = car_maths::transform_point(
            rdram, ctx, matrix,
            {load<float>(rdram, local), load<float>(rdram, local + 4), load<float>(rdram, local + 8)});
        const WorldPoint corner = car.outline_corner(k);
        corner.x().set(turned.x + object.position().x().get());
        corner.y().set(turned.y + object.position().y().get());
        corner.z().set(turned.z + object.position().z().get());
    }
    object.outline_computed().set(1);
}
