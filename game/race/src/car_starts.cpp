// The cars before and outside the race proper, in address order: a player-slot car set on its
// racing line that waits for the start, a grid car that joins its grid line and follows it until
// its release puts it on the main line, and a car driven automatically along the main line with
// the full car simulation and its camera.

#include <cstdint>

#include "ai_driving.h"
#include "game/flow_chains.h"

using namespace game;
using namespace game::race_ai;

namespace {

constexpr std::uint32_t gear_value = 3;  // what the race gives the car record when it takes the car over

bool race_started_for(const std::uint8_t* rdram, std::uint16_t car_number) {
    return ((pause_mask_u16_8015FC30.get(rdram) >> (car_number - 1u)) & 1u) != 0;
}

}  // namespace

// Once, for a player-slot car on its racing line: the line's last point behind it, planning the
// first point's speed, and one dynamics step; then it waits for the start.
GAME_FUNCTION(ai_car_first_step) {
    const CarObject car = current_car(rdram);
    const RaceParticipant participant = participant_of(rdram, car.car_number().get());
    const CarRecord record = car_record_of(rdram, ctx, car);
    participant.previous_point().set(static_cast<std::int16_t>(course_record(rdram).main_line_points().get() - 1));
    participant.current_point().set(0);
    participant.passing_flags().set(0);
    participant.ai_mode().set(ai_mode::plan);
    call(rdram, ctx, update_ai_line_target, participant.address(), 0u);
    call(rdram, ctx, address::step_car, record.address(), car_step_detail::near);
    car.set_callback(address::ai_car_wait_step);
}

// A player-slot car standing at the start: its dynamics run, and it races from the frame after
// the start's low byte is set (the grid's hold alone does not start it).
GAME_FUNCTION(ai_car_wait_step) {
    const CarObject car = current_car(rdram);
    const CarRecord record = car_record_of(rdram, ctx, car);
    if ((pause_mask_u16_8015FC30.get(rdram) & race_start::player_cars) != 0) {
        car.set_callback(address::ai_car_step);
    }
    call(rdram, ctx, address::step_car, record.address(), car_step_detail::near);
}

// Once the grid is no longer held: the car takes the grid line of its slot's parity, from the
// slot's start point, aimed from where it stands and at the grid speed; then it follows it.
GAME_FUNCTION(join_grid_line_step) {
    if ((pause_mask_u16_8015FC30.get(rdram) & race_start::hold) != 0) {
        return;
    }
    const CarObject car = current_car(rdram);
    const std::uint16_t number = car.car_number().get();
    const RaceParticipant participant = participant_of(rdram, number);
    const GridLineSet grid{rdram, grid_line_set_u32_80162750.get(rdram)};
    const std::int32_t slot = ordered_grid_slot(rdram, number - 1u);
    participant.line().set((slot & 1) == 0 ? grid.grid_line_a().get() : grid.grid_line_b().get());
    participant.point_count().set(128);
    participant.previous_point().set(-1);
    participant.current_point().set(grid.start_index(slot));
    set_bits(participant.flags(), participant_flag::on_grid_line);
    participant.target().x().set(car.position().x().get());
    participant.target().z().set(car.position().z().get());
    participant.current_speed().set(grid_speed_f32_801626F4.get(rdram));
    call(rdram, ctx, update_ai_line_target, participant.address(), std::uint32_t{participant.current_point().get()});
    if (number == 1) {
        call(rdram, ctx, address::update_car_record_from_object, gear_value, participant.current_speed().get());
    }
    clear_bits(car.state(), car_state::brake_light);
    car.set_callback(address::follow_grid_line_step);
}

// Lifts the grid's hold for the race and joins this car's grid line at once.
GAME_FUNCTION(release_grid_hold_step) {
    const CarObject car = current_car(rdram);
    clear_bits(car.state(), car_state::front_end_first_car | car_state::front_end_car);
    pause_mask_u16_8015FC30.set(rdram, static_cast<std::uint16_t>(pause_mask_u16_8015FC30.get(rdram) & ~race_start::hold));
    call(rdram, ctx, join_grid_line_step);
}

// A grid car at the grid speed along its grid line; its release puts it on the main line and
// back to its return step. Car 1 also runs its engine sound, controls and camera, and keeps its
// position for the next frame's dynamics.
GAME_FUNCTION(follow_grid_line_step) {
    const CarObject car = current_car(rdram);
    const std::uint16_t number = car.car_number().get();
    const CarRecord record = car_record_of(rdram, ctx, car);
    const RaceParticipant participant = participant_of(rdram, number);
    participant.current_speed().set(grid_speed_f32_801626F4.get(rdram));
    call(rdram, ctx, update_ai_line_target, participant.address(), std::uint32_t{participant.current_point().get()});
    call(rdram, ctx, move_ai_car_along_line, participant.address());
    call(rdram, ctx, update_race_car, participant.address(), record.address());

    const bool released = race_started_for(rdram, number);
    if (released) {
        start_main_line(rdram, participant);
        participant.ai_mode().set(ai_mode::plan);
        clear_bits(participant.flags(), participant_flag::on_grid_line);
        car.set_callback(car.return_callback());
    }
    if (number != 1) {
        return;
    }
    const double heading = widen(car.yaw().get());
    record.body_yaw().set(heading);
    record.travel_direction().set(heading);
    const float speed = participant.current_speed().get();
    call(rdram, ctx, address::update_car_engine_and_sound, record.address(), speed);
    if ((race_start_flags_u8_801626F2.get(rdram) & 1) == 0) {
        call(rdram, ctx, address::update_player_controls_and_camera, record.address(), narrow(record.body_yaw().get()),
             narrow(record.travel_direction().get()), 0);
    }
    car.reference().x().set(car.position().x().get());
    car.reference().y().set(car.position().y().get());
    car.reference().z().set(car.position().z().get());
    if (released) {
        car.surface_and_hide_bits().set(car.surface_and_hide_bits().get() & 0x0F);
        set_bits(car.state(), car_state::front_end_first_car);
        call(rdram, ctx, address::update_car_record_from_object, gear_value, speed);
    }
}

// Once, for a car to be driven automatically: it takes the main line with plain ratings of its
// class, an entry speed from its speed value, and its heading towards the first point unless it
// must brake for it; then it drives from this frame on.
GAME_FUNCTION(auto_drive_start_step) {
    const CarObject car = current_car(rdram);
    const RaceParticipant participant = participant_of(rdram, car.car_number().get());
    clear_bits(car.state(), car_state::front_end_first_car | car_state::front_end_car);
    start_main_line(rdram, participant);
    participant.stun_timer().set(0);
    participant.brake_to_speed().set(0.0f);
    rate_automatic_car(rdram, participant, car.model_set().get(), automatic_high_speed_numerator_f64_800AB178);
    participant.passing_boost().set(0.0f);
    participant.current_speed().set(narrow(widen(car.secondary_engine_value().get()) *
                                           automatic_entry_speed_factor_1_f64_800AB180.get(rdram) *
                                           automatic_entry_speed_factor_2_f64_800AB188.get(rdram)));
    participant.ai_mode().set(ai_mode::plan);
    call(rdram, ctx, update_ai_line_target, participant.address(), 0u);
    if (participant.ai_mode().get() == ai_mode::free) {
        car.yaw().set(participant.target_heading().get());
    }
    set_bits(car.surface_and_hide_bits(), race_car_bits::automatic);
    call(rdram, ctx, auto_drive_step);
    car.set_callback(address::auto_drive_step);
}

// Each frame of an automatically driven car: speed, target and move along the line (no traffic,
// no port hooks), the full dynamics step with its engine, sound and track position, its display
// values and speed for the others, and its player's controls and camera.
GAME_FUNCTION(auto_drive_step) {
    const CarObject car = current_car(rdram);
    const std::uint16_t number = car.car_number().get();
    const RaceParticipant participant = participant_of(rdram, number);
    call(rdram, ctx, update_ai_speed, participant.address());
    call(rdram, ctx, update_ai_line_target, participant.address(), std::uint32_t{participant.current_point().get()});
    call(rdram, ctx, move_ai_car_along_line, participant.address());
    const CarRecord record = car_record_of(rdram, ctx, car);
    set_bits(car.surface_and_hide_bits(), race_car_bits::near);
    const float speed = participant.current_speed().get();
    call(rdram, ctx, address::step_car, record.address(), car_step_detail::automatic);
    call(rdram, ctx, address::compute_car_engine_state, record.address(), speed);
    call(rdram, ctx, address::update_car_engine_and_sound, record.address(), speed);
    call(rdram, ctx, address::update_car_track_position, record.address(),
         track_probe_state::no_wall_test | track_probe_state::no_contact_height);
    call(rdram, ctx, set_ai_car_display_values, participant.address());
    record.distance_per_frame().set(widen(participant.current_speed().get()));
    const float heading = car.yaw().get();
    call(rdram, ctx, address::update_player_controls_and_camera, record.address(), heading, heading,
         static_cast<std::int32_t>(number) - 1);
}
