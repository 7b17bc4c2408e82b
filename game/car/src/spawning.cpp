// Car spawning, in address order: clearing an axle and a whole car record, the copy of a race
// car's heading and speed from its object into its record, placing a car on its start slot, and
// spawning a front-end car (its record, axles, voice, controller request and nine child objects)
// or a race car (its record and effect root). Arithmetic is in doubles unless a cast or a float
// says single: each cast to float is a rounding the game makes.

#include <array>
#include <cstdint>
#include <utility>

#include "car_maths.h"
#include "game/addresses.h"
#include "game/call.h"
#include "game/car.h"
#include "game/flow.h"
#include "game/loader.h"
#include "game/objects.h"

using namespace game;

namespace {

constexpr unsigned axle_doubles = AxleState::size / 8;
constexpr unsigned car_points = 8;
constexpr std::uint8_t record_code_mask = 0xFF;
constexpr std::uint8_t third_gear_code = 3;
constexpr std::int16_t third_gear = 3;

// Game modes and sub-modes that decide a front-end car's flags.
constexpr std::int16_t championship_mode = 1;
constexpr std::int16_t time_trial_mode = 4;
constexpr std::int16_t wear_sub_mode = 3;
constexpr std::int16_t championship_wear_sub_mode_a = 2;
constexpr std::int16_t championship_wear_sub_mode_b = 4;

// A front-end car's children, in the order they are made, by their start callbacks.
constexpr std::array<std::pair<std::uint32_t, std::uint32_t>, 9> front_end_children{{
    {car_child::body, address::start_body_part},
    {car_child::front_wheel, address::start_wheel_part_0},
    {car_child::mirrored_front_wheel, address::start_wheel_part_1},
    {car_child::rear_wheel, address::start_wheel_part_3},
    {car_child::mirrored_rear_wheel, address::start_wheel_part_2},
    {car_child::extra_part, address::start_extra_part},
    {car_child::ground_part, address::start_ground_part},
    {car_child::effects, address::start_car_effects},
    {car_child::controller_port, address::car_rumble_init},
}};

// Child n of a car object has this id + n: only the low byte of the car's id counts.
std::uint32_t child_id_base(const GameObject& object) { return 0x1000 + ((object.id() * 16) & 0xFF0); }

void create_child(std::uint8_t* rdram, vantor::RegisterContext* ctx, const GameObject& object, std::uint32_t start,
                  std::uint32_t child) {
    call(rdram, ctx, address::create_game_object, start, child_id_base(object) + child, 1u);
}

// The car record's pointer to its model's parameters and its model index, from the model number
// of its object.
std::uint32_t set_model(std::uint8_t* rdram, const CarRecord& car, const CarObject& object) {
    const std::uint32_t model =
        load<std::uint8_t>(rdram, model_indices_80093780 + static_cast<std::uint32_t>(object.model_set().get()));
    car.parameters_address().set(car_parameters_80093660 + CarParameters::size * model);
    car.model_index().set(model);
    return model;
}

// Both heading doubles and both axles' headings from the object's heading; the low-speed word
// and the slide angle cleared.
void set_headings(const CarRecord& car, const CarObject& object) {
    const auto heading = static_cast<double>(object.yaw().get());
    car.body_yaw().set(heading);
    car.travel_direction().set(heading);
    car.low_speed_reset().set(0);
    car.slide_angle().set(0.0f);
    for (const AxleState& axle : {car.front_axle(), car.rear_axle()}) {
        axle.heading(0).set(heading);
        axle.heading(1).set(heading);
    }
}

// An axle's point at a radius along the heading from the car object.
void place_axle_point(std::uint8_t* rdram, vantor::RegisterContext* ctx, const AxleState& axle, const CarObject& object,
                      float radius) {
    const WorldPoint point = axle.point();
    call(rdram, ctx, address::polar_to_plane, point.x().address(), point.z().address(), static_cast<double>(radius),
         static_cast<double>(object.yaw().get()));
    point.x().set(point.x().get() + object.position().x().get());
    point.y().set(point.y().get() + object.position().y().get());
    point.z().set(point.z().get() + object.position().z().get());
}

// The record set-up that both spawns share: the car index, the record reset and the start slot.
CarRecord set_up_record(std::uint8_t* rdram, vantor::RegisterContext* ctx, const CarObject& object) {
    const CarRecord car{
        rdram, call(rdram, ctx, address::get_car_record, static_cast<std::uint32_t>(object.car_number().get()))};
    car.car_index().set(static_cast<std::uint16_t>(object.car_number().get() - 1));
    call(rdram, ctx, address::reset_car_record, car.address());
    return car;
}

}  // namespace

// Clears the 21 doubles of an axle record.
GAME_FUNCTION(clear_axle_record) {
    const std::uint32_t axle = argument(rdram, ctx, 0);
    for (unsigned k = 0; k < axle_doubles; ++k) {
        store<double>(rdram, axle + 8 * k, 0.0);
    }
}

// Resets a car record for a new car: both axles, the gears, the controls, speeds, pedals and
// headings, the outline and wheel points, the pushes and the part pointers.
GAME_FUNCTION(reset_car_record) {
    const CarRecord car{rdram, argument(rdram, ctx, 0)};
    call(rdram, ctx, address::clear_axle_record, car.front_axle().address());
    call(rdram, ctx, address::clear_axle_record, car.rear_axle().address());
    car.gear().set(1);
    car.last_shift_request().set(1);
    const CarControls controls = car.controls();
    controls.accelerator().set(0);
    controls.shift_request().set(0);
    controls.brake().set(0);
    controls.spare().set(0);
    controls.buttons().set(0);
    controls.view_request().set(0);
    car.throttle_repress_timer().set(0);
    for (const Field<double>& value :
         {car.body_yaw(), car.road_speed(), car.free_engine_speed(), car.longitudinal_force(), car.throttle(),
          car.brake(), car.spare(), car.steering_angle(), car.steering_wheel_angle(), car.lateral_acceleration(),
          car.distance_travelled()}) {
        value.set(0.0);
    }
    // The ten doubles from the load shares to the fuel.
    for (std::uint32_t offset = car.front_share_times_wheelbase().address(); offset <= car.fuel().address();
         offset += 8) {
        store<double>(rdram, offset, 0.0);
    }
    car.mass().set(0.0f);
    car.slide_rate().set(0.0f);
    controls.steering().set(0.0f);
    for (unsigned k = 0; k < car_points; ++k) {
        const WorldPoint point = car.outline_corner(k);
        point.x().set(0.0);
        point.y().set(0.0);
        point.z().set(0.0);
    }
    car.push_x().set(0.0f);
    car.push_z().set(0.0f);
    car.yaw_push().set(0.0f);
    car.turn_rate().set(0.0f);
    for (unsigned wheel = 0; wheel < CarRecord::wheels; ++wheel) {
        car.wheel_address(wheel).set(0);
    }
    car.body_track_record_address().set(0);
}

// A race-control car step's copy of its object into its record: the headings, the gear for
// code 3, the automatic gearbox's direction, and the axles' speeds and engine speeds from a speed.
GAME_FUNCTION(update_car_record_from_object) {
    const auto [code_word, speed] = arguments<std::uint32_t, float>(rdram, ctx);
    const CarObject object = car_maths::current_car_object(rdram);
    const CarRecord car{
        rdram, call(rdram, ctx, address::get_car_record, static_cast<std::uint32_t>(object.car_number().get()))};
    set_headings(car, object);
    const auto code = static_cast<std::uint8_t>(code_word & record_code_mask);
    if (code == third_gear_code) {
        car.gear().set(third_gear);
        car.last_shift_request().set(third_gear);
    }
    car_maths::set_bits(object.state(), code != 0 ? car_state::automatic_forward : car_state::automatic_backward);
    const auto v = static_cast<float>(static_cast<double>(speed) * record_speed_scale_1_f64_800ABCD8.get(rdram) *
                                      record_speed_scale_2_f64_800ABCE0.get(rdram));
    const AxleState front = car.front_axle();
    const AxleState rear = car.rear_axle();
    front.ground_speed().set(static_cast<double>(v));
    rear.ground_speed().set(static_cast<double>(v));
    const auto engine = static_cast<std::uint32_t>(car.specification().engine_index().get());
    for (const AxleState& axle : {front, rear}) {
        call(rdram, ctx, address::engine_curve_value, axle.wheel_engine_speed().address(),
             axle.ground_speed().address(), car.gear().get(), engine, 10000);
    }
    front.wheel_speed().set(front.ground_speed().get());
    rear.wheel_acceleration().set(0.0);
    rear.wheel_speed().set(rear.ground_speed().get());
    car.road_speed().set(rear.ground_speed().get());
    car.free_engine_speed().set(rear.wheel_engine_speed().get());
    car.sound_engine_speed().set(rear.wheel_engine_speed().get());
}

// Places the current car object on its start slot, names it, takes its participant's model
// number and clears its drawing and display state.
GAME_FUNCTION(place_car_at_start_slot) {
    const CarRecord car{rdram, argument(rdram, ctx, 0)};
    const CarObject object = car_maths::current_car_object(rdram);
    const std::uint16_t index = car.car_index().get();
    call(rdram, ctx, address::select_race_config, static_cast<std::uint32_t>(index));
    const WorldPoint start = object.reference();
    start.x().set(object.position().x().get());
    start.y().set(0.0);
    start.z().set(object.position().z().get());
    object.start_heading().set(object.yaw().get());
    object.body_roll().set(0.0f);
    object.body_pitch().set(0.0f);
    call(rdram, ctx, address::game_sprintf, object.name_address(), car_name_format_800ABCD0);
    object.position().x().set(start.x().get());
    object.position().y().set(start.y().get());
    object.position().z().set(start.z().get());
    object.pitch().set(object.body_pitch().get());
    object.yaw().set(object.start_heading().get());
    object.roll().set(object.body_roll().get());
    object.scale().set(1.0f);
    // The participants' model numbers go on past the two players' halfwords.
    object.model_set().set(static_cast<std::int16_t>(player_model_u16_800E8850[index].get(rdram)));
    object.draw_flags().set(0);
    object.lights().set(0);
    object.shown_steering_wheel_angle().set(0.0f);
    object.shown_ground_speed().set(0.0f);
    object.shown_wheel_speed().set(0.0f);
    object.ride_height_offset().set(0.0f);
    object.ride_height().set(0.0);
    object.shown_gear().set(0);
    object.secondary_engine_value().set(0.0f);
    object.shown_engine_speed().set(0.0f);
    object.track_position().set(0);
    object.spare().set(0);
    object.state().set(0);
    object.fuel_gauge_step().set(0);
    object.outline_computed().set(0);
}

// Turns the current object into a front-end car: its record, flags, model and tyres, headings,
// axle points and loads, matrix, route point and camera, its voice and controller request, and
// its nine child objects.
GAME_FUNCTION(spawn_car) {
    const CarObject object = car_maths::current_car_object(rdram);
    const CarRecord car = set_up_record(rdram, ctx, object);
    const std::uint16_t index = car.car_index().get();
    call(rdram, ctx, address::place_car_at_start_slot, car.address());

    std::uint32_t flags = index == 0 ? car_state::front_end_first_car : car_state::front_end_car;
    const std::int16_t mode = game_mode_s16_800E884C.get(rdram);
    const std::int16_t sub_mode = game_sub_mode_s16_800E884E.get(rdram);
    if (mode == time_trial_mode) {
        flags |= car_state::no_heavy_slide_effects;
    }
    if (sub_mode == wear_sub_mode ||
        ((sub_mode == championship_wear_sub_mode_a || sub_mode == championship_wear_sub_mode_b) &&
         mode == championship_mode)) {
        flags |= car_state::counts_wear;
    }
    object.state().set(flags);

    set_model(rdram, car, object);
    const std::uint32_t specification = car_specifications_8015FD98 + CarSpecification::size * index;
    car.specification_address().set(specification);
    if (car.specification().gearbox().get() == 0) {
        car_maths::set_bits(object.state(), car_state::automatic_gearbox);
    }
    call(rdram, ctx, address::init_tyre_set, car.address(), 0u);
    call(rdram, ctx, address::set_car_curve_input, car.address(), specification);
    set_headings(car, object);

    const CarParameters model = car.parameters();
    place_axle_point(rdram, ctx, car.front_axle(), object, model.front_axle_distance().get());
    car.front_axle().load().set(static_cast<double>(model.static_front_load().get()));
    place_axle_point(rdram, ctx, car.rear_axle(), object, -model.rear_axle_distance().get());
    car.rear_axle().load().set(static_cast<double>(model.static_rear_load().get()));

    call(rdram, ctx, address::build_car_rotation_matrix, car.address());
    call(rdram, ctx, address::reset_route_event_point, car.address());
    call(rdram, ctx, address::reset_car_camera, car.address());
    call(rdram, ctx, address::start_car_engine_sound, static_cast<std::uint32_t>(index),
         static_cast<std::uint32_t>(car.effect_voice().get()));
    call(rdram, ctx, address::reset_car_sound_slot, static_cast<std::uint32_t>(index));
    call(rdram, ctx, address::post_controller_request, static_cast<std::uint32_t>(index));
    for (const auto& [child, start] : front_end_children) {
        create_child(rdram, ctx, object, start, child);
    }
}

// Turns the current object into a race car: its record with the first specification, its
// flag, headings, matrix and route point, and its effect root. The race set-up keeps its own
// model number and makes the other children itself.
GAME_FUNCTION(spawn_race_car) {
    const CarObject object = car_maths::current_car_object(rdram);
    const CarRecord car = set_up_record(rdram, ctx, object);
    const std::int16_t model_number = object.model_set().get();
    call(rdram, ctx, address::place_car_at_start_slot, car.address());
    object.model_set().set(model_number);
    object.state().set(car_state::race_car);
    car.specification_address().set(car_specifications_8015FD98);
    set_model(rdram, car, object);
    set_headings(car, object);
    call(rdram, ctx, address::build_car_rotation_matrix, car.address());
    call(rdram, ctx, address::reset_route_event_point, car.address());
    create_child(rdram, ctx, object, address::start_car_effects, car_child::effects);
}
