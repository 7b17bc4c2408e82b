// The race set-up objects, in address order: the first steps of a car's first part object, the
// set-up of a participant's car object (model, start position, ratings, car, part and status
// objects, name), the player and grid set-up steps that hand the car on to its driving steps, and
// the single cars with fixed ratings that place themselves and their camera once and wait for
// the race's release.

#include <cstdint>

#include "ai_driving.h"
#include "game/flow.h"
#include "game/flow_chains.h"
#include "game/loader.h"

using namespace game;
using namespace game::race_ai;

namespace {

// A car object as the set-up leaves it: without model flags and light set.
class SetupCar : public CarObject {
public:
    using CarObject::CarObject;
    Field<std::uint8_t> model_flags() const { return field<std::uint8_t>(0x80); }
    Field<std::uint32_t> lights() const { return field<std::uint32_t>(0x108); }
};

SetupCar current_setup_car(std::uint8_t* rdram) { return {rdram, current_object_u32_800DB5D0.get(rdram)}; }

constexpr std::uint32_t child = 1;

std::uint32_t create_child(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t step, std::uint32_t id) {
    return call(rdram, ctx, address::create_game_object, step, id, child);
}

// The car's part objects after the first, with consecutive ids.
constexpr std::uint32_t later_parts[] = {address::start_wheel_part_0, address::start_wheel_part_1,
                                         address::start_wheel_part_3, address::start_wheel_part_2,
                                         address::start_extra_part,   address::start_ground_part};

// Creates the car's seven part objects, `first_part` first, with the ids that follow the car's
// base id; returns that base (0x1000 plus the car's id shifted by a digit, in three digits).
std::uint32_t create_car_parts(std::uint8_t* rdram, vantor::RegisterContext* ctx, const CarObject& car,
                               std::uint32_t first_part) {
    const std::uint32_t base = 0x1000 + ((car.id() << 4) & 0xFF0);
    create_child(rdram, ctx, first_part, base + 1);
    std::uint32_t id = base + 2;
    for (const std::uint32_t part : later_parts) {
        create_child(rdram, ctx, part, id++);
    }
    return base;
}

void clear_model_state(const SetupCar& car) {
    car.lights().set(0);
    car.model_flags().set(0);
}

// A player's car (player 0 or 1, participant `player`): its chosen model, its set-up, and the
// course's main line for its participant before the car starts.
void set_up_player_participant(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t player) {
    const SetupCar car = current_setup_car(rdram);
    car.car_number().set(static_cast<std::uint16_t>(player + 1));
    entrant_model_u16_800E8858[player].set(rdram, player_model_u16_800E8850[player].get(rdram));
    call(rdram, ctx, spawn_race_participant, player);
    const CourseRecord course = course_record(rdram);
    const RaceParticipant participant = race_participant(rdram, player);
    participant.line().set(course.main_line().get());
    participant.point_count().set(course.main_line_points().get());
    car.set_callback(address::ai_car_first_step);
}

// A grid car (car number 2..8): the front end chose its model; it joins its grid line and races
// with the AI car step.
void set_up_grid_participant(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint16_t number) {
    current_setup_car(rdram).car_number().set(number);
    call(rdram, ctx, spawn_race_participant, number - 1u);
    call(rdram, ctx, address::set_object_step, address::join_grid_line_step, address::ai_car_step);
}

// A fixed rating: a single of the game's data, or a constant of the code.
struct FixedRating {
    std::uint32_t address;  // 0: `constant`
    float constant;
    float get(const std::uint8_t* rdram) const { return address != 0 ? load<float>(rdram, address) : constant; }
};
constexpr FixedRating from_data(GlobalF32 value) { return {value.address, 0.0f}; }
constexpr FixedRating fixed(float value) { return {0, value}; }

// The single cars with fixed ratings, and the display objects each creates.
struct FixedCar {
    std::uint32_t name_format;
    std::uint32_t player;  // participant index and start slot, and whose car choice it drives
    FixedRating rating;    // also its cruise speeds
    FixedRating speed, top_speed, acceleration;
    GlobalF64 high_speed_numerator;
    bool keeps_viewport;
    std::uint32_t camera_step;  // 0: none
};
constexpr std::uint32_t viewport_keeper_id_offset = 0xF;
constexpr std::uint32_t camera_id = 0x1801;

constexpr FixedCar fixed_cars[] = {
    {fixed_car_name_formats_800AAE78[0], 0, from_data(fixed_car_1_rating_f32_800AB2E0),
     from_data(fixed_car_1_speed_f32_800AB2E8), from_data(fixed_car_1_top_speed_f32_800AB2EC),
     from_data(fixed_car_1_acceleration_f32_800AB2E4), fixed_car_1_high_speed_numerator_f64_800AB2F0, true,
     address::init_demo_camera},
    {fixed_car_name_formats_800AAE78[1], 1, from_data(fixed_car_2_rating_f32_800AB2F8),
     from_data(fixed_car_2_speed_f32_800AB304), from_data(fixed_car_2_top_speed_f32_800AB2FC),
     from_data(fixed_car_2_acceleration_f32_800AB300), fixed_car_2_high_speed_numerator_f64_800AB308, true, 0},
    {fixed_car_name_formats_800AAE78[2], 0, fixed(1.0f), fixed(0.0f), from_data(fixed_car_3_top_speed_f32_800AB314),
     from_data(fixed_car_3_acceleration_f32_800AB310), fixed_car_3_high_speed_numerator_f64_800AB318, false,
     address::init_checkpoint_camera},
};

void set_up_fixed_car(std::uint8_t* rdram, vantor::RegisterContext* ctx, const FixedCar& fixed_car) {
    const SetupCar car = current_setup_car(rdram);
    call(rdram, ctx, address::game_sprintf, car.name_address(), fixed_car.name_format);
    car.car_number().set(static_cast<std::uint16_t>(fixed_car.player + 1));
    race_car_objects_u32_801608E0[fixed_car.player].set(rdram, car.address());
    car.model_set().set(static_cast<std::int16_t>(player_model_u16_800E8850[fixed_car.player].get(rdram)));
    call(rdram, ctx, address::select_race_config, fixed_car.player);
    clear_model_state(car);

    const RaceParticipant participant = race_participant(rdram, fixed_car.player);
    participant.flags().set(0);
    participant.current_point().set(0);
    participant.stun_timer().set(0);
    participant.brake_to_speed().set(0.0f);
    participant.braking_distance().set(1.0f);
    const float rating = fixed_car.rating.get(rdram);
    participant.base_rating().set(rating);
    participant.cruise_speed().set(rating);
    participant.effective_cruise_speed().set(rating);
    participant.current_speed().set(fixed_car.speed.get(rdram));
    participant.top_speed().set(fixed_car.top_speed.get(rdram));
    const float acceleration = fixed_car.acceleration.get(rdram);
    participant.effective_acceleration().set(acceleration);
    participant.base_acceleration().set(acceleration);
    participant.high_speed_factor().set(narrow(fixed_car.high_speed_numerator.get(rdram) /
                                               (widen(participant.top_speed().get()) - 200.0)));

    call(rdram, ctx, address::spawn_race_car);
    const std::uint32_t base = create_car_parts(rdram, ctx, car, address::init_car_part0_step);
    if (fixed_car.keeps_viewport) {
        create_child(rdram, ctx, address::keep_car_viewport, base + viewport_keeper_id_offset);
    }
    if (fixed_car.camera_step != 0) {
        create_child(rdram, ctx, fixed_car.camera_step, camera_id);
    }
    car.set_callback(address::fixed_car_first_step);
}

// The first part object's set-up as a part of kind `kind`, then its part step.
void init_first_part(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t kind) {
    call(rdram, ctx, address::init_car_part_object, kind);
    GameObject{rdram, current_object_u32_800DB5D0.get(rdram)}.set_callback(address::step_body_part);
}

}  // namespace

// The first part object of a participant's car in the game modes below 8.
GAME_FUNCTION(init_car_part2_step) { init_first_part(rdram, ctx, 2); }

// The first part object of a fixed car's, and of a participant's car from game mode 8 on.
GAME_FUNCTION(init_car_part0_step) { init_first_part(rdram, ctx, 0); }

// Sets the current object up as the car of participant a0: its model and start position, its
// participant record and car, its part objects, status object and (outside game mode 10) marker
// sprite, and its name.
GAME_FUNCTION(spawn_race_participant) {
    const auto index = argument(rdram, ctx, 0);
    const SetupCar car = current_setup_car(rdram);
    car.model_set().set(static_cast<std::int16_t>(entrant_model_u16_800E8858[index].get(rdram)));
    race_car_objects_u32_801608E0[index].set(rdram, car.address());
    car.surface_and_hide_bits().set(car.surface_and_hide_bits().get() & 0x0F);
    call(rdram, ctx, address::select_race_config, index);
    clear_model_state(car);
    call(rdram, ctx, address::init_race_participant, index);
    call(rdram, ctx, address::spawn_race_car);
    const std::int16_t mode = game_mode_s16_800E884C.get(rdram);
    create_car_parts(rdram, ctx, car, mode < 8 ? address::init_car_part2_step : address::init_car_part0_step);
    create_child(rdram, ctx, address::start_race_progress, 0x10E0 + (car.id() & 0xF));
    if (mode != 10) {
        create_child(rdram, ctx, address::init_car_marker, 0x17F0 + index);
    }
    call(rdram, ctx, address::game_sprintf, car.name_address(), participant_name_format_800AAE68, index,
         static_cast<std::int32_t>(car.model_set().get()));
}

// Participant 1 with player 1's car; no game code creates this step.
GAME_FUNCTION(player1_participant_setup_step) { set_up_player_participant(rdram, ctx, 0); }

// Participant 2 with player 2's car.
GAME_FUNCTION(player2_participant_setup_step) { set_up_player_participant(rdram, ctx, 1); }

// The grid cars of the eight-car race, one step per car number.
GAME_FUNCTION(grid_participant_setup_step_2) { set_up_grid_participant(rdram, ctx, 2); }
GAME_FUNCTION(grid_participant_setup_step_3) { set_up_grid_participant(rdram, ctx, 3); }
GAME_FUNCTION(grid_participant_setup_step_4) { set_up_grid_participant(rdram, ctx, 4); }
GAME_FUNCTION(grid_participant_setup_step_5) { set_up_grid_participant(rdram, ctx, 5); }
GAME_FUNCTION(grid_participant_setup_step_6) { set_up_grid_participant(rdram, ctx, 6); }
GAME_FUNCTION(grid_participant_setup_step_7) { set_up_grid_participant(rdram, ctx, 7); }
GAME_FUNCTION(grid_participant_setup_step_8) { set_up_grid_participant(rdram, ctx, 8); }

// The first of two fixed cars, with player 1's car, its viewport keeper and the demo camera.
GAME_FUNCTION(fixed_car_setup_step_1) { set_up_fixed_car(rdram, ctx, fixed_cars[0]); }

// The second of two fixed cars, with player 2's car and its viewport keeper.
GAME_FUNCTION(fixed_car_setup_step_2) { set_up_fixed_car(rdram, ctx, fixed_cars[1]); }

// A single fixed car with player 1's car, standing at first, and the checkpoint camera.
GAME_FUNCTION(fixed_car_setup_step_3) { set_up_fixed_car(rdram, ctx, fixed_cars[2]); }

// Once: the fixed car's participant takes the main line from its first point, the car one
// dynamics step and its camera its start heading; then it waits.
GAME_FUNCTION(fixed_car_first_step) {
    const CarObject car = current_car(rdram);
    const std::uint16_t number = car.car_number().get();
    const RaceParticipant participant = participant_of(rdram, number);
    const CourseRecord course = course_record(rdram);
    participant.line().set(course.main_line().get());
    participant.passing_flags().set(0);
    participant.search_countdown().set(0);
    participant.speed_row().set(0);
    participant.current_point().set(0);
    participant.previous_point().set(0);
    participant.grip_row().set(0);
    participant.wear_count().set(1);
    participant.ai_mode().set(ai_mode::plan);
    participant.point_count().set(course.main_line_points().get());
    call(rdram, ctx, update_ai_line_target, participant.address(), 0u);
    const CarRecord record{rdram, call(rdram, ctx, address::get_car_record, std::uint32_t{number})};
    car.surface_and_hide_bits().set(static_cast<std::uint8_t>(
        (car.surface_and_hide_bits().get() & ~(race_car_bits::hide_wheels | race_car_bits::hide_parts)) |
        race_car_bits::automatic));
    call(rdram, ctx, address::step_car, record.address(), car_step_detail::near);
    record.body_yaw().set(widen(car.yaw().get()));
    call(rdram, ctx, address::update_camera_position, record.address());
    car.set_callback(address::fixed_car_wait_step);
}

// The fixed car stands, its rotation matrix rebuilt each frame, until the race is released; then
// it races with the AI car step.
GAME_FUNCTION(fixed_car_wait_step) {
    if (pause_mask_u16_8015FC30.get(rdram) != 0) {
        current_car(rdram).set_callback(address::ai_car_step);
    }
    call(rdram, ctx, address::build_car_rotation_matrix);
}
