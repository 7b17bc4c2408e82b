// A car's frame, in address order: the whole frame of a controller-driven car on the front-end
// screens; the dash values; the display values of a front-end car; the object's rotation matrix;
// the body's track position; the per-car frame step that every car's step runs after its
// dynamics (track position, matrix, walls, outline, collision state, route event); the car pass
// over the eight car slots (contacts, pushes, attitude, surfaces, display and camera); and the
// route event points. Arithmetic is in doubles unless a cast or a float says single: each cast
// to float is a rounding the game makes.

#include <cmath>
#include <cstdint>

#include "car_maths.h"
#include "game/addresses.h"
#include "game/call.h"
#include "game/car.h"
#include "game/flow.h"
#include "game/flow_chains.h"
#include "game/host_calls.h"
#include "game/matrices.h"
#include "game/race.h"
#include "vantor/console_math.h"

using namespace game;

namespace {

// The flag word of `step_car`: with the outline, the wheel probes' wall answer and the probes
// placed; bit 0x10 runs the route event; the full step (0x20000000) is the race's own and is
// taken whenever the partial one (0x10000000) is not asked for.
namespace step {
inline constexpr std::uint32_t outline = 0x1;
inline constexpr std::uint32_t wall_answer = 0x2;
inline constexpr std::uint32_t probes = 0x4;
inline constexpr std::uint32_t route_event = 0x10;
inline constexpr std::uint32_t partial = 0x10000000;
inline constexpr std::uint32_t full = 0x20000000;
}  // namespace step

// The modes of the body's track position: with the wall test (the full step, the wall answer)
// or without it, the car's number then kept in the probe's state.
constexpr std::uint32_t position_mode_bits = track_probe_state::no_wall_test | track_probe_state::no_contact_height;
constexpr std::uint32_t wall_tested_position = track_probe_state::no_contact_height;
constexpr std::uint32_t untested_position = position_mode_bits;
// The body probe's reach toward walls in the full step.
constexpr float full_step_wall_reach = 60.0f;

constexpr double moving_speed = 10.0;
constexpr double ride_height_above_ground = 5.5;
constexpr float camera_look_ahead = 50.0f;
constexpr std::int32_t route_draw_range = 100;
constexpr std::int16_t route_wrap = 100;  // a larger step of the track position wrapped the lap
constexpr std::uint32_t front_end_car = car_state::front_end_first_car | car_state::front_end_car;

CarRecord car_of(std::uint8_t* rdram, vantor::RegisterContext* ctx, const CarObject& object) {
    return {rdram, call(rdram, ctx, address::get_car_record, static_cast<std::uint32_t>(object.car_number().get()))};
}

std::uint32_t section_of(const BodyTrackRecord& body) {
    return (body.probe().state().get() >> track_probe_state::section_shift) & track_probe_state::section_mask;
}

bool has(const CarObject& object, std::uint32_t bits) { return (object.state().get() & bits) != 0; }

}  // namespace

// The whole frame of a controller-driven car of the front end: controls, the port's wall test,
// surfaces, dynamics and fuel, the frame step with its wall answer and outline, and the voices.
GAME_FUNCTION(player_car_frame) {
    const CarObject object = car_maths::current_car_object(rdram);
    const CarRecord car = car_of(rdram, ctx, object);
    const auto pad = static_cast<std::uint32_t>(car.car_index().get());
    call(rdram, ctx, address::read_car_controls, car.controls().address(), pad,
         static_cast<std::uint32_t>(car.specification().steer_rate_row().get()));
    if (std::fabs(car.driven_wheel_speed().get()) > moving_speed) {
        car_maths::set_bits(object.state(), car_state::moving);
    } else {
        car_maths::clear_bits(object.state(), car_state::moving);
    }
    if ((pause_mask_u16_8015FC30.get(rdram) & object.car_number().get()) != 0) {
        car_maths::set_bits(object.state(), car_state::runs_gearbox);
    }
    host_calls().wall_test_harness(rdram, car.address());
    call(rdram, ctx, address::update_surface_sound_state, car.address());
    call(rdram, ctx, address::update_surface_state, car.address());
    call(rdram, ctx, address::car_dynamics_frame, car.address());
    call(rdram, ctx, address::consume_fuel, car.address());
    object.yaw().set(static_cast<float>(car.body_yaw().get()));
    call(rdram, ctx, address::step_car, car.address(),
         step::partial | step::route_event | step::probes | step::wall_answer | step::outline);
    const auto index = static_cast<std::int16_t>(car.car_index().get());
    call(rdram, ctx, address::update_car_engine_sound, index, static_cast<float>(car.sound_engine_speed().get()));
    call(rdram, ctx, address::update_car_surface_sound, index,
         static_cast<std::int16_t>(object.track_position().get()));
}

// Sets the current object's dash values: the steering-wheel angle and both speeds (no caller in
// the game).
GAME_FUNCTION(set_object_dash_values) {
    const auto [angle, speed] = arguments<float, float>(rdram, ctx);
    const CarObject object = car_maths::current_car_object(rdram);
    object.shown_steering_wheel_angle().set(angle);
    object.shown_ground_speed().set(speed);
    object.shown_wheel_speed().set(speed);
}

// A front-end car's display values for the frame: its yaw and matrix, the dash values, the
// distance travelled and the rev display.
GAME_FUNCTION(update_car_display_values) {
    const CarRecord car{rdram, argument(rdram, ctx, 0)};
    const CarObject object = car_maths::current_car_object(rdram);
    object.reference().y().set(object.ride_height().get());
    object.yaw().set(static_cast<float>(car.body_yaw().get()));
    call(rdram, ctx, address::build_car_rotation_matrix, car.address());
    object.shown_steering_wheel_angle().set(static_cast<float>(car.steering_wheel_angle().get()));
    object.shown_ground_speed().set(static_cast<float>(car.ground_speed().get()));
    object.shown_wheel_speed().set(static_cast<float>(car.driven_wheel_speed().get()) +
                                   static_cast<float>(car.rear_axle().wheel_acceleration().get()));
    car.distance_travelled().set(car.distance_travelled().get() + std::fabs(car.distance_per_frame().get()));
    const double engine_speed = car.sound_engine_speed().get();
    const float shown = engine_speed >= rev_display_limit_f64_800AB720.get(rdram)
                            ? rev_display_cap_f32_800AB728.get(rdram)
                            : static_cast<float>(engine_speed);
    call(rdram, ctx, address::update_rev_display, static_cast<std::uint32_t>(car.gear().get()) & 0xFF, shown,
         static_cast<float>(car.road_speed().get()));
}

// Builds the current object's rotation matrix from its pitch, yaw and roll.
GAME_FUNCTION(build_car_rotation_matrix) {
    const GameObject object{rdram, current_object_u32_800DB5D0.get(rdram)};
    const StackFrame frame{ctx, 0x18 + 4 * matrix_size};
    const auto matrix = [&](std::uint32_t k) { return frame.address(0x18 + k * matrix_size); };
    using car_maths::Axis;
    const std::uint32_t pitch = car_maths::rotation(rdram, ctx, matrix(0), object.pitch().get(), Axis::x);
    const std::uint32_t yaw = car_maths::rotation(rdram, ctx, matrix(1), object.yaw().get(), Axis::y);
    const std::uint32_t roll = car_maths::rotation(rdram, ctx, matrix(2), object.roll().get(), Axis::z);
    const std::uint32_t turn = car_maths::concat(rdram, ctx, roll, yaw, matrix(3));
    car_maths::concat(rdram, ctx, pitch, turn, object.matrix_address());
}

// Moves the body's track probe to the car object's position in a position mode (with the car's
// number where the wall test is off) and takes the car's track position from it.
GAME_FUNCTION(update_car_track_position) {
    const auto [car_address, mode] = arguments<std::uint32_t, std::uint32_t>(rdram, ctx);
    const CarObject object = car_maths::current_car_object(rdram);
    const BodyTrackRecord body = CarRecord{rdram, car_address}.body_track_record();
    const TrackProbe probe = body.probe();
    std::uint32_t state = (probe.state().get() & ~position_mode_bits) | mode;
    if (mode == untested_position) {
        constexpr std::uint32_t slot_bits = track_probe_state::slot_mask << track_probe_state::slot_shift;
        state = (state & ~slot_bits) |
                ((object.car_number().get() & track_probe_state::slot_mask) << track_probe_state::slot_shift);
    }
    probe.state().set(state);
    probe.x().set(object.position().x().get());
    probe.z().set(object.position().z().get());
    call(rdram, ctx, address::update_car_track_section, body.probe_set().address());
    object.previous_track_position().set(object.track_position().get());
    object.track_position().set(
        static_cast<std::uint16_t>(probe.state().get() & track_probe_state::progress_index_mask));
}

// One car's frame step after its dynamics, by its flag word: the race's full step (track
// position, matrix, wheel probes, the body's push off a wall, outline) or the partial one
// (track position, and the wall answer or the probes alone); then the collision state bits
// and the route event.
GAME_FUNCTION(step_car) {
    const auto [car_address, asked] = arguments<std::uint32_t, std::uint32_t>(rdram, ctx);
    std::uint32_t flags = host_calls().extend_car_collision_flags(asked);
    if ((flags & step::partial) == 0) {
        flags |= step::full;
    }
    const CarRecord car{rdram, car_address};
    const CarObject object = car_maths::current_car_object(rdram);
    const BodyTrackRecord body = car.body_track_record();
    const auto track_position = [&](std::uint32_t mode) {
        call(rdram, ctx, address::update_car_track_position, car_address, mode);
        return section_of(body);
    };
    if ((flags & step::full) != 0) {
        car.road_speed().set(car.distance_per_frame().get() * road_speed_scale_1_f64_800AB730.get(rdram) *
                             road_speed_scale_2_f64_800AB738.get(rdram));
        car.travel_direction().set(static_cast<double>(object.yaw().get()));
        object.reference().x().set(object.position().x().get());
        object.reference().y().set(object.position().y().get());
        object.reference().z().set(object.position().z().get());
        const std::uint32_t section = track_position(wall_tested_position);
        body.probe().proximity_radius().set(full_step_wall_reach);
        call(rdram, ctx, address::build_car_rotation_matrix, car_address);
        call(rdram, ctx, address::resolve_wall_collision, track_probe_state::no_wall_test, section);
        call(rdram, ctx, address::push_body_off_wall, car_address);
        call(rdram, ctx, address::update_car_outline, car_address, flags & step::outline);
    } else {
        if ((flags & step::wall_answer) != 0) {
            const std::uint32_t section = track_position(wall_tested_position);
            call(rdram, ctx, address::build_car_rotation_matrix, car_address);
            call(rdram, ctx, address::resolve_wall_collision, 0u, section);
            call(rdram, ctx, address::respond_to_wall_contacts, car_address);
            host_calls().wall_pushout(rdram, ctx, car_address);
        } else {
            const std::uint32_t section = track_position(untested_position);
            if ((flags & step::probes) != 0) {
                call(rdram, ctx, address::build_car_rotation_matrix, car_address);
                call(rdram, ctx, address::resolve_wall_collision, track_probe_state::no_wall_test, section);
            }
        }
        if ((flags & step::outline) != 0) {
            object.yaw().set(static_cast<float>(car.body_yaw().get()));
            call(rdram, ctx, address::update_car_outline, car_address, 1u);
            car_maths::set_bits(object.state(), car_state::outline_computed);
        } else {
            call(rdram, ctx, address::update_car_outline, car_address, 0u);
            car_maths::clear_bits(object.state(), car_state::outline_computed);
        }
    }
    if ((flags & step::probes) != 0) {
        car_maths::set_bits(object.state(), car_state::wall_probes_active);
    } else {
        car_maths::clear_bits(object.state(), car_state::wall_probes_active);
    }
    if ((flags & (step::route_event | step::probes)) != 0) {
        call(rdram, ctx, address::update_route_event_point, car_address);
        if (has(object, car_state::draw_mask_request)) {
            car_maths::set_bits(object.effect_requests(), effect_request::car_draw_mask);
        }
    }
}

// The car pass over the eight car slots, each car's object current in turn: car contacts,
// pushes, the matrix, the body's attitude and the wheels' surfaces, the ride height, and for a
// front-end car its display values and camera.
GAME_FUNCTION(run_car_pass) {
    const std::uint32_t kept = current_object_u32_800DB5D0.get(rdram);
    for (std::uint32_t slot = 0; slot < race_car_objects_u32_801608E0.count; ++slot) {
        const std::uint32_t object_address = race_car_objects_u32_801608E0[slot].get(rdram);
        if (object_address == 0) {
            continue;
        }
        current_object_u32_800DB5D0.set(rdram, object_address);
        const CarObject object{rdram, object_address};
        const CarRecord car = car_of(rdram, ctx, object);
        if (has(object, front_end_car) && has(object, car_state::outline_computed)) {
            call(rdram, ctx, address::resolve_car_contacts, car.address());
        }
        call(rdram, ctx, address::apply_push_impulses, car.address());
        call(rdram, ctx, address::build_car_rotation_matrix, car.address());
        if (has(object, car_state::wall_probes_active)) {
            call(rdram, ctx, address::update_body_attitude, car.address());
            if (has(object, car_state::race_car)) {
                call(rdram, ctx, address::tally_wheel_surfaces, car.address(), 1u);
            }
        } else if (has(object, car_state::race_car)) {
            call(rdram, ctx, address::tally_wheel_surfaces, car.address(), 0u);
        }
        object.position().y().set(object.ride_height().get() + ride_height_above_ground);
        if (has(object, front_end_car)) {
            call(rdram, ctx, address::update_car_display_values, car.address());
            const auto slide = static_cast<float>(
                call_f64(rdram, ctx, address::angle_difference, car.travel_direction().get(), car.body_yaw().get()));
            const float s =
                car_maths::sine(rdram, ctx, car_maths::radians(slide, camera_look_radians_f64_800AB740.get(rdram)));
            const auto look =
                static_cast<float>(car.travel_direction().get() + static_cast<double>(s * camera_look_ahead));
            call(rdram, ctx, address::update_player_controls_and_camera, car.address(),
                 static_cast<float>(car.body_yaw().get()), look, -1);
        }
    }
    current_object_u32_800DB5D0.set(rdram, kept);
}

// Resets a car's route event point to the first of its course's route.
GAME_FUNCTION(reset_route_event_point) {
    const CarRecord car{rdram, argument(rdram, ctx, 0)};
    car.route_point().set(0);
    car.route_index().set(static_cast<std::uint16_t>(track_number_s16_800E8868.get(rdram) - 1));
}

// While the car is on its route's current event point fast enough, may ask for a receding
// effect; otherwise follows the car along the route, the point one on when the car passed it
// and one back when it backed past it (a step of 100 or more wrapped the lap).
GAME_FUNCTION(update_route_event_point) {
    const CarRecord car{rdram, argument(rdram, ctx, 0)};
    const CarObject object = car_maths::current_car_object(rdram);
    const RouteEntry route{rdram, route_entries_80092B60 + RouteEntry::size * car.route_index().get()};
    const std::uint16_t count = route.count().get();
    std::uint16_t index = car.route_point().get();
    const RoutePoint point{rdram, route.points().get() + RoutePoint::size * index};
    const std::uint16_t position = point.track_position().get();
    const std::uint16_t now = object.track_position().get();
    if (position == now) {
        if (car.road_speed().get() >= static_cast<double>(point.speed_threshold().get())) {
            const std::int32_t draw =
                vantor::rem_s32(static_cast<std::int32_t>(call(rdram, ctx, address::next_random)), route_draw_range);
            // The condition sound's bit also holds the event back.
            if (draw <= static_cast<std::int32_t>(point.chance().get()) && !has(object, car_state::condition_sound)) {
                car_maths::set_bits(object.effect_requests(), effect_request::receding);
            }
        }
        return;
    }
    const auto moved = static_cast<std::int16_t>(now - object.previous_track_position().get());
    if (moved == 0) {
        return;
    }
    if (moved < -(route_wrap - 1) || (moved >= 0 && moved < route_wrap && position < now)) {
        index = static_cast<std::uint16_t>(index + 1 == count ? 0 : index + 1);
    } else if (moved >= route_wrap || (moved < 0 && now < position)) {
        index = static_cast<std::uint16_t>(index == 0 ? count - 1 : index - 1);
    }
    car.route_point().set(index);
}
