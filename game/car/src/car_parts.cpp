// A car's part objects, in address order: the wheels (their spin, placement from the car, the
// wheel points they report into the car record, their set-up, four starts and two steps), then
// the ground part, the body (which keeps the car's track position) and the optional extra part.
// Every part follows its car object, the parent, which each callback first makes the current
// parent; while the car's hide bits are set a part keeps its place and draws nothing.

#include <cstdint>

#include "car_maths.h"
#include "game/addresses.h"
#include "game/call.h"
#include "game/car.h"
#include "game/flow.h"
#include "game/graphics.h"
#include "game/host_calls.h"
#include "game/loader.h"
#include "game/matrices.h"

using namespace game;

namespace {

// Hide bits of the car object (+0x119).
constexpr std::uint8_t hides_wheels_and_extra = 0x10;
constexpr std::uint8_t hides_every_part = 0x20;
constexpr std::uint8_t hides_wheel_parts = hides_wheels_and_extra | hides_every_part;

// Parts draw with their own matrix, lit by the car's lights; the ground part with its own.
constexpr std::uint8_t part_draw_flags = ModelRenderEntry::holds_matrix | ModelRenderEntry::parent_lights;
constexpr std::uint8_t ground_draw_flags = ModelRenderEntry::holds_matrix;

// Display indices: the body's from its base (+1 while the brake light is on), the alternate bank
// 10 further on; the extra and the ground part.
constexpr std::uint16_t alternate_body_offset = 10;
constexpr std::uint16_t extra_part_index = 8;
constexpr std::uint16_t alternate_extra_part_index = 16;
constexpr std::uint16_t ground_part_index = 9;
constexpr std::uint16_t time_trial_body_base = 2;
constexpr std::int16_t time_trial_mode = 4;

constexpr double body_lift = 2.0;
constexpr double ground_lift = 5.5;

// The flags of a wheel's set-up: the rear wheel's offset, and the offset's x mirrored.
namespace wheel_flag {
inline constexpr std::uint32_t rear = 0x1;
inline constexpr std::uint32_t mirrored = 0x2;
}  // namespace wheel_flag

// The four wheels: set-up flags, wheel index, display indices (normal and alternate bank) and step.
struct WheelPart {
    std::uint32_t flags;
    std::uint32_t wheel;
    std::uint16_t display_index;
    std::uint16_t alternate_display_index;
    std::uint32_t step;
};
constexpr WheelPart wheel_parts[CarRecord::wheels] = {
    {0, 0, 4, 12, address::step_front_wheel_part},
    {wheel_flag::mirrored, 1, 5, 13, address::step_front_wheel_part},
    {wheel_flag::rear | wheel_flag::mirrored, 2, 7, 15, address::step_rear_wheel_part},
    {wheel_flag::rear, 3, 6, 14, address::step_rear_wheel_part},
};

// The part whose callback runs and its car object; a callback first makes the car the current
// parent.
struct Part {
    CarModelObject object;
    CarObject car;
};
Part current_part(std::uint8_t* rdram) {
    const CarModelObject object{rdram, current_object_u32_800DB5D0.get(rdram)};
    return {object, CarObject{rdram, object.parent()}};
}
Part enter_part(std::uint8_t* rdram) {
    const Part part = current_part(rdram);
    current_parent_u32_800DB5D4.set(rdram, part.car.address());
    return part;
}

bool alternate_bank(const std::uint8_t* rdram) { return load_variant_u8_800E8839.get(rdram) == alternate_model_bank; }
bool hidden(const Part& part, std::uint8_t bits) { return (part.car.surface_and_hide_bits().get() & bits) != 0; }

WheelStepState wheel_state(const Part& part) { return {part.object.rdram(), part.object.step_state_address()}; }
BodyTrackRecord body_state(const Part& part) { return {part.object.rdram(), part.object.step_state_address()}; }

CarRecord car_record(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint16_t car_number) {
    return {rdram, call(rdram, ctx, address::get_car_record, static_cast<std::uint32_t>(car_number))};
}

// What every part takes over from its car: scale 1, the car's model set and number; and its
// draw flags, without lights of its own.
void take_car_model(const Part& part, std::uint8_t draw_flags) {
    part.object.scale().set(1.0f);
    part.object.model_set().set(part.car.model_set().get());
    part.object.car_number().set(part.car.car_number().get());
    part.object.draw_flags().set(draw_flags);
    part.object.lights().set(0);
}

void show(const Part& part, std::uint16_t display_index) {
    part.object.display_index().set(display_index);
    part.object.animation_flags().set(part.object.animation_flags().get() | sprite_animation::reload);
}

void draw(std::uint8_t* rdram, vantor::RegisterContext* ctx, const Part& part) {
    car_maths::draw_car_model(rdram, ctx, (part.car.state().get() & car_state::draw_mask_request) != 0,
                              part.car.car_number().get());
}

void zero_angles(const GameObject& object) {
    object.pitch().set(0.0f);
    object.yaw().set(0.0f);
    object.roll().set(0.0f);
}

// The body and the extra part sit on the car at height `y`, turned by the body's pitch and roll
// within the car's matrix.
void place_on_body(std::uint8_t* rdram, vantor::RegisterContext* ctx, const Part& part, double y) {
    part.object.position().x().set(part.car.position().x().get());
    part.object.position().y().set(y);
    part.object.position().z().set(part.car.position().z().get());
    const StackFrame frame{ctx, 0x18 + 3 * matrix_size};
    const auto matrix = [&](std::uint32_t k) { return frame.address(0x18 + k * matrix_size); };
    using car_maths::Axis;
    const std::uint32_t pitch = car_maths::rotation(rdram, ctx, matrix(0), part.car.body_pitch().get(), Axis::x);
    const std::uint32_t roll = car_maths::rotation(rdram, ctx, matrix(1), part.car.body_roll().get(), Axis::z);
    const std::uint32_t body = car_maths::concat(rdram, ctx, roll, pitch, matrix(2));
    car_maths::concat(rdram, ctx, body, part.car.matrix_address(), part.object.matrix_address());
}

void start_wheel_part(std::uint8_t* rdram, vantor::RegisterContext* ctx, const WheelPart& wheel) {
    const Part part = enter_part(rdram);
    call(rdram, ctx, address::game_sprintf, part.object.name_address(),
         wheel_name_formats_800AB8A0 + wheel_name_format_size * wheel.wheel);
    call(rdram, ctx, address::init_wheel_part, wheel.flags, wheel.wheel);
    show(part, alternate_bank(rdram) ? wheel.alternate_display_index : wheel.display_index);
    part.object.set_callback(wheel.step);
}

// A wheel's frame: the steering angle of a front wheel, the spin by the car's speed, its place,
// its wheel point, and its draw, which the port may take back when repeated.
void step_wheel_part(std::uint8_t* rdram, vantor::RegisterContext* ctx, bool front) {
    const Part part = enter_part(rdram);
    if (hidden(part, hides_wheel_parts)) {
        return;
    }
    const WheelStepState state = wheel_state(part);
    if (front) {
        state.steering_angle().set(
            call_f32(rdram, ctx, address::pass_through_angle, part.car.shown_steering_wheel_angle().get()));
    }
    const float rate = front ? part.car.shown_ground_speed().get() : part.car.shown_wheel_speed().get();
    state.spin_angle().set(call_f32(rdram, ctx, address::advance_wheel_spin, state.spin_angle().get(), rate));
    call(rdram, ctx, address::place_wheel_from_parent);
    call(rdram, ctx, address::store_wheel_position);
    draw(rdram, ctx, part);
    host_calls().drop_repeated_part_draw(rdram);
}

}  // namespace

// A wheel's spin angle after a frame at a rate, within one turn.
GAME_FUNCTION(advance_wheel_spin) {
    const auto [angle, rate] = arguments<float, float>(rdram, ctx);
    const auto spun = static_cast<double>(static_cast<float>(
        static_cast<double>(angle) + static_cast<double>(rate) * wheel_spin_factor_f64_800AB8C0.get(rdram)));
    set_result_f32(ctx, static_cast<float>(call_f64(rdram, ctx, address::wrap_angle_360, spun)));
}

// Gives back the angle it is given (the front wheels' steering angle).
GAME_FUNCTION(pass_through_angle) {
    const auto [angle] = arguments<float>(rdram, ctx);
    set_result_f32(ctx, angle);
}

// Places the current wheel at its offset in the car's frame, turned by its spin and steering
// within the car's matrix.
GAME_FUNCTION(place_wheel_from_parent) {
    const auto [wheel, car] = current_part(rdram);
    const WheelStepState state{rdram, wheel.step_state_address()};
    const car_maths::PointF32 turned = car_maths::transform_point(
        rdram, ctx, car.matrix_address(), {state.local_x().get(), state.local_y().get(), state.local_z().get()});
    wheel.position().x().set(static_cast<double>(turned.x) + car.position().x().get());
    wheel.position().y().set(static_cast<double>(turned.y) + car.position().y().get());
    wheel.position().z().set(static_cast<double>(turned.z) + car.position().z().get());
    const StackFrame frame{ctx, 0x18 + 3 * matrix_size};
    const auto matrix = [&](std::uint32_t k) { return frame.address(0x18 + k * matrix_size); };
    using car_maths::Axis;
    const std::uint32_t spin = car_maths::rotation(rdram, ctx, matrix(0), state.spin_angle().get(), Axis::x);
    const std::uint32_t steer = car_maths::rotation(rdram, ctx, matrix(1), state.steering_angle().get(), Axis::y);
    const std::uint32_t turn = car_maths::concat(rdram, ctx, spin, steer, matrix(2));
    car_maths::concat(rdram, ctx, turn, car.matrix_address(), wheel.matrix_address());
}

// Reports the current wheel's point to its car record: its probe's x and z, its height.
GAME_FUNCTION(store_wheel_position) {
    const CarModelObject wheel{rdram, current_object_u32_800DB5D0.get(rdram)};
    const WheelStepState state{rdram, wheel.step_state_address()};
    const CarRecord car = car_record(rdram, ctx, wheel.car_number().get());
    const WorldPoint point = car.wheel_position(state.wheel().get());
    point.x().set(state.probe().x().get());
    point.y().set(wheel.position().y().get() + static_cast<double>(state.local_y().get()));
    point.z().set(state.probe().z().get());
}

// Sets a new wheel up: its offset from the model's table (rear, mirrored), its place, its model
// from the car, its state in the car record and its probe on the track.
GAME_FUNCTION(init_wheel_part) {
    const auto [flags, wheel_word] = arguments<std::uint32_t, std::uint32_t>(rdram, ctx);
    const Part part = enter_part(rdram);
    const CarRecord car = car_record(rdram, ctx, part.car.car_number().get());
    const std::uint32_t model =
        load<std::uint8_t>(rdram, model_indices_80093780 + static_cast<std::uint32_t>(part.car.model_set().get()));
    const car_maths::PointF32 offset = car_maths::load_point(
        rdram, wheel_offsets_80092DF0 + wheel_offset_row_size * model + ((flags & wheel_flag::rear) != 0 ? 12 : 0));
    const WheelStepState state = wheel_state(part);
    state.local_x().set((flags & wheel_flag::mirrored) != 0 ? -offset.x : offset.x);
    state.local_y().set(offset.y);
    state.local_z().set(offset.z);
    state.jitter().set(0.0f);
    state.spare().set(0.0f);
    state.spin_angle().set(0.0f);
    state.steering_angle().set(0.0f);
    const std::uint32_t wheel = wheel_word & 0xFF;
    state.wheel().set(static_cast<std::uint16_t>(wheel));
    call(rdram, ctx, address::place_wheel_from_parent);
    take_car_model(part, part_draw_flags);
    car.wheel_address(wheel).set(state.address());
    state.probe().x().set(part.object.position().x().get());
    state.probe().z().set(part.object.position().z().get());
    call(rdram, ctx, address::locate_track_section, state.probe_set().address(), state.probe().address(), 1u, 0u);
}

// Start of the front wheel.
GAME_FUNCTION(start_wheel_part_0) { start_wheel_part(rdram, ctx, wheel_parts[0]); }

// Start of the mirrored front wheel.
GAME_FUNCTION(start_wheel_part_1) { start_wheel_part(rdram, ctx, wheel_parts[1]); }

// Start of the mirrored rear wheel.
GAME_FUNCTION(start_wheel_part_2) { start_wheel_part(rdram, ctx, wheel_parts[2]); }

// Start of the rear wheel.
GAME_FUNCTION(start_wheel_part_3) { start_wheel_part(rdram, ctx, wheel_parts[3]); }

// A front wheel's frame: steered by the shown steering angle, spun by the shown ground speed.
GAME_FUNCTION(step_front_wheel_part) { step_wheel_part(rdram, ctx, true); }

// A rear wheel's frame: spun by the shown wheel speed.
GAME_FUNCTION(step_rear_wheel_part) { step_wheel_part(rdram, ctx, false); }

// Start of the ground part: on the car, with the car's model set, unturned.
GAME_FUNCTION(start_ground_part) {
    const Part part = enter_part(rdram);
    call(rdram, ctx, address::game_sprintf, part.object.name_address(), ground_part_name_format_800AB9B0);
    part.object.position().x().set(part.car.position().x().get());
    part.object.position().y().set(part.car.position().y().get());
    part.object.position().z().set(part.car.position().z().get());
    zero_angles(part.object);
    take_car_model(part, ground_draw_flags);
    show(part, ground_part_index);
    part.object.set_callback(address::step_ground_part);
}

// The ground part's frame: under the car at the wheels' height, laid on the ground's angles.
GAME_FUNCTION(step_ground_part) {
    const Part part = enter_part(rdram);
    const CarRecord car = car_record(rdram, ctx, part.object.car_number().get());
    if (hidden(part, hides_every_part)) {
        return;
    }
    part.object.position().x().set(part.car.position().x().get());
    part.object.position().y().set(static_cast<double>(car.average_wheel_height().get()) + ground_lift);
    part.object.position().z().set(part.car.position().z().get());
    const StackFrame frame{ctx, 0x18 + 4 * matrix_size};
    const auto matrix = [&](std::uint32_t k) { return frame.address(0x18 + k * matrix_size); };
    using car_maths::Axis;
    const std::uint32_t pitch = car_maths::rotation(rdram, ctx, matrix(0), car.ground_pitch().get(), Axis::x);
    const std::uint32_t heading = car_maths::rotation(rdram, ctx, matrix(1), part.car.yaw().get(), Axis::y);
    const std::uint32_t roll = car_maths::rotation(rdram, ctx, matrix(2), car.ground_roll().get(), Axis::z);
    const std::uint32_t turn = car_maths::concat(rdram, ctx, roll, heading, matrix(3));
    car_maths::concat(rdram, ctx, pitch, turn, part.object.matrix_address());
    draw(rdram, ctx, part);
}

// Start of a front-end car's body: the time-trial body outside the alternate bank.
GAME_FUNCTION(start_body_part) {
    const Part part = enter_part(rdram);
    std::uint32_t base = 0;
    if (game_mode_s16_800E884C.get(rdram) == time_trial_mode) {
        base = alternate_bank(rdram) ? 0 : time_trial_body_base;
    }
    call(rdram, ctx, address::init_car_part_object, base);
    part.object.set_callback(address::step_body_part);
}

// Places the current body on the car, raised by the body's ride height.
GAME_FUNCTION(place_body_from_parent) {
    const Part part = current_part(rdram);
    const CarObject& car = part.car;
    place_on_body(rdram, ctx, part,
                  car.position().y().get() + static_cast<double>(car.ride_height_offset().get()) + body_lift);
}

// Sets a new body up: its place, name and model, its display index from a base, its state in
// the car record and its probe on the track, which gives the car its track position.
GAME_FUNCTION(init_car_part_object) {
    const auto base = static_cast<std::uint16_t>(argument(rdram, ctx, 0));
    const Part part = enter_part(rdram);
    const BodyTrackRecord state = body_state(part);
    for (unsigned word = 0; word < 4; ++word) {
        state.spare(word).set(0);
    }
    call(rdram, ctx, address::place_body_from_parent);
    call(rdram, ctx, address::game_sprintf, part.object.name_address(), body_name_format_800AB9C0);
    take_car_model(part, part_draw_flags);
    state.shown_display_index().set(0xFFFF);
    state.base_display_index().set(base);
    show(part, static_cast<std::uint16_t>(base + (alternate_bank(rdram) ? alternate_body_offset : 0)));
    const CarRecord car = car_record(rdram, ctx, part.object.car_number().get());
    car.body_track_record_address().set(state.address());
    const TrackProbe probe = state.probe();
    probe.x().set(part.object.position().x().get());
    probe.z().set(part.object.position().z().get());
    call(rdram, ctx, address::locate_track_section, state.probe_set().address(), probe.address(), 1u,
         static_cast<std::uint32_t>(part.car.car_number().get()));
    probe.state().set(probe.state().get() | track_probe_state::no_wall_test | track_probe_state::no_contact_height);
    part.car.track_position().set(
        static_cast<std::uint16_t>(probe.state().get() & track_probe_state::progress_index_mask));
}

// The body's frame: on the car, its model switched with the brake light, drawn, and the pad of a
// front-end car rumbled.
GAME_FUNCTION(step_body_part) {
    const Part part = enter_part(rdram);
    if (hidden(part, hides_every_part)) {
        return;
    }
    call(rdram, ctx, address::place_body_from_parent);
    const BodyTrackRecord state = body_state(part);
    const std::uint16_t base = static_cast<std::uint16_t>(state.base_display_index().get() +
                                                          (alternate_bank(rdram) ? alternate_body_offset : 0));
    const std::uint32_t flags = part.car.state().get();
    const auto wanted = static_cast<std::uint16_t>((flags & car_state::brake_light) != 0 ? base + 1 : base);
    if (wanted != state.shown_display_index().get()) {
        show(part, wanted);
        state.shown_display_index().set(wanted);
    }
    draw(rdram, ctx, part);
    if ((flags & (car_state::front_end_first_car | car_state::front_end_car)) != 0) {
        call(rdram, ctx, address::request_rumble, static_cast<std::uint32_t>(part.car.car_number().get() - 1));
    }
}

// Places the current extra part on the car at the car's height.
GAME_FUNCTION(place_extra_part_from_parent) {
    const Part part = current_part(rdram);
    place_on_body(rdram, ctx, part, part.car.position().y().get());
}

// Start of the extra part, which ends at once for a model without one.
GAME_FUNCTION(start_extra_part) {
    const Part part = enter_part(rdram);
    call(rdram, ctx, address::game_sprintf, part.object.name_address(), extra_part_name_format_800AB9D0);
    if (load<std::uint8_t>(rdram,
                           extra_part_models_80093230 + static_cast<std::uint32_t>(part.car.model_set().get())) == 0) {
        part.object.set_callback(address::kill_current_object);
        return;
    }
    part.object.position().x().set(0.0);
    part.object.position().y().set(0.0);
    part.object.position().z().set(0.0);
    zero_angles(part.object);
    take_car_model(part, part_draw_flags);
    show(part, alternate_bank(rdram) ? alternate_extra_part_index : extra_part_index);
    part.object.set_callback(address::step_extra_part);
}

// The extra part's frame: on the car, drawn.
GAME_FUNCTION(step_extra_part) {
    const Part part = enter_part(rdram);
    if (hidden(part, hides_wheel_parts)) {
        return;
    }
    call(rdram, ctx, address::place_extra_part_from_parent);
    draw(rdram, ctx, part);
}
