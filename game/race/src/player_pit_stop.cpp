// The player's pit stop and race-end drive, in address order: the shared frame of a car driven
// for the player (dynamics, engine, sound, camera), the stop with service (down the pit lane into
// the bay, the wait for the player's request and the service, out of the bay and along the lane
// until the car is handed back), the drive-through, and the automatic drive after the race.

#include <cstdint>

#include "ai_driving.h"
#include "game/flow_chains.h"

using namespace game;
using namespace game::race_ai;

namespace {

constexpr float pit_lane_deceleration = 4.0f;
constexpr std::uint32_t gear_value = 3;  // what the hand-back gives the car record
constexpr std::uint32_t pit_object_id_offset = 8;
constexpr std::uint32_t child = 1;
// The car pass's bits of the player cars: car 1's and car 2's.
constexpr std::uint32_t player_car_bits = car_state::front_end_first_car | car_state::front_end_car;

// The pit check hands the car over at the pit entry position, aimed at the lane's braking point
// with an entry speed from its speed value, braking for the lane.
struct PitEntry {
    std::uint8_t clear_flags;
    GlobalF64 speed_factor_1, speed_factor_2;
    GlobalF32 braking_speed;
    std::uint32_t next_step;
};
constexpr PitEntry entry_with_service{participant_flag::pit_stop_done, pit_entry_speed_factor_1_f64_800AB210,
                                      pit_entry_speed_factor_2_f64_800AB218, pit_entry_braking_speed_f32_800AB220,
                                      address::player_pit_lane_in_step};
constexpr PitEntry drive_through_entry{0, drive_through_speed_factor_1_f64_800AB258,
                                       drive_through_speed_factor_2_f64_800AB260,
                                       drive_through_braking_speed_f32_800AB268,
                                       address::player_pit_drive_through_step};

// The lane drives to the end of the pit lane: a speed ramp up to its limit, then small random
// changes within bounds. Out of the bay the car keeps mask B and draws from the shared generator;
// the drive-through draws from the race generator and keeps no mask.
struct LaneDrive {
    bool from_bay;
    GlobalF64 ramp_limit, ramp_step, low_limit;
    GlobalF32 low_speed;
    GlobalF64 high_limit;
    GlobalF32 high_speed;
};
constexpr LaneDrive lane_out{true,
                             lane_out_ramp_limit_f64_800AB228,
                             lane_out_ramp_step_f64_800AB230,
                             lane_out_low_limit_f64_800AB238,
                             lane_out_low_speed_f32_800AB240,
                             lane_out_high_limit_f64_800AB248,
                             lane_out_high_speed_f32_800AB250};
constexpr LaneDrive drive_through{false,
                                  drive_through_ramp_limit_f64_800AB270,
                                  drive_through_ramp_step_f64_800AB278,
                                  drive_through_low_limit_f64_800AB280,
                                  drive_through_low_speed_f32_800AB288,
                                  drive_through_high_limit_f64_800AB290,
                                  drive_through_high_speed_f32_800AB298};

RaceParticipant current_participant(std::uint8_t* rdram) {
    return participant_of(rdram, current_car(rdram).car_number().get());
}

void step(std::uint8_t* rdram, vantor::RegisterContext* ctx, const RaceParticipant& participant) {
    call(rdram, ctx, step_auto_driven_car, participant.address());
}

void enter_pit_lane(std::uint8_t* rdram, vantor::RegisterContext* ctx, const PitEntry& entry) {
    const CarObject car = current_car(rdram);
    const RaceParticipant participant = participant_of(rdram, car.car_number().get());
    const CourseRecord course = course_record(rdram);
    const GridLineSet grid = grid_line_set(rdram);
    clear_bits(participant.flags(), entry.clear_flags);
    set_bits(participant.flags(), participant_flag::past_pit_braking_point);
    switch_line(participant, grid.pit_lane().get(), grid.pit_lane_points().get(), course.pit_braking_point().get());
    car.position().x().set(course.player_pit_position().x().get());
    car.position().z().set(course.player_pit_position().z().get());
    participant.ai_mode().set(ai_mode::no_heading_check);
    call(rdram, ctx, update_ai_line_target, participant.address(), std::uint32_t{participant.current_point().get()});
    car.yaw().set(participant.target_heading().get());
    participant.steering_angle().set(0.0f);
    participant.max_turn().set(0.0f);
    participant.current_speed().set(narrow(widen(car.secondary_engine_value().get()) *
                                           entry.speed_factor_1.get(rdram) * entry.speed_factor_2.get(rdram)));
    participant.brake_to_speed().set(entry.braking_speed.get(rdram));
    participant.deceleration().set(pit_lane_deceleration);
    participant.ai_mode().set(ai_mode::corner_braking);
    call(rdram, ctx, move_ai_car_along_line, participant.address());
    step(rdram, ctx, participant);
    clear_bits(car.state(), player_car_bits);
    car.set_callback(entry.next_step);
}

// A random change of the lane speed by -0.3 .. 0.3: bit 4 of the draw makes its low two bits a
// loss, else they are a gain.
float random_change(std::uint8_t* rdram, vantor::RegisterContext* ctx, const LaneDrive& drive, float speed) {
    const std::uint32_t random =
        drive.from_bay ? draw_random(rdram, ctx) : call(rdram, ctx, address::race_random);
    const std::uint32_t g = random & 0x13;
    const std::int32_t change = (g & 0x10) != 0 ? -static_cast<std::int32_t>(g & 3) : static_cast<std::int32_t>(g);
    return narrow(widen(speed) + widen(static_cast<float>(change)) / 10.0);
}

// One frame along the pit lane; at its end the car goes back to the player's own step.
void drive_lane(std::uint8_t* rdram, vantor::RegisterContext* ctx, const LaneDrive& drive) {
    const CarObject car = current_car(rdram);
    const RaceParticipant participant = participant_of(rdram, car.car_number().get());
    float speed = participant.current_speed().get();
    if (widen(speed) < drive.ramp_limit.get(rdram)) {
        speed = narrow(widen(speed) + drive.ramp_step.get(rdram));
    } else {
        speed = random_change(rdram, ctx, drive, speed);
        if (widen(speed) < drive.low_limit.get(rdram)) {
            speed = drive.low_speed.get(rdram);
        } else if (widen(speed) > drive.high_limit.get(rdram)) {
            speed = drive.high_speed.get(rdram);
        }
    }
    participant.current_speed().set(speed);

    const std::int32_t passed = drive_line(rdram, ctx, participant);
    if (drive.from_bay) {
        if (passed >= 0) {
            move_lane_mark(rdram, pit_lane_masks_out_u8_801626B0, participant, car_bit(car));
        } else {
            clear_lane_point(rdram, pit_lane_masks_out_u8_801626B0, participant.previous_point().get(), car_bit(car));
        }
    }
    if (passed >= 0) {
        return;
    }
    // The drive-through leaves its participant marked as past the braking point.
    if (drive.from_bay) {
        clear_bits(participant.flags(), participant_flag::past_pit_braking_point);
    }
    car.reference().x().set(car.position().x().get());
    car.reference().y().set(car.position().y().get());
    car.reference().z().set(car.position().z().get());
    call(rdram, ctx, address::update_car_record_from_object, gear_value, participant.current_speed().get());
    const std::uint16_t start = pause_mask_u16_8015FC30.get(rdram);
    if ((start & race_start::race_end) == 0) {
        pause_mask_u16_8015FC30.set(rdram, static_cast<std::uint16_t>(start | car_bit(car)));
    }
    if (car.car_number().get() <= 2) {
        set_bits(car.state(), car_bit(car) & player_car_bits);
    }
    car.set_callback(car.return_callback());
}

}  // namespace

// One frame of a car driven for the player along the pit lines (a0 = participant): the pit
// drive's dynamics step, engine and sound, the race camera, the display values and the speed
// that the other cars see.
GAME_FUNCTION(step_auto_driven_car) {
    const RaceParticipant participant{rdram, argument(rdram, ctx, 0)};
    const CarObject car = current_car(rdram);
    const CarRecord record = car_record_of(rdram, ctx, car);
    const float speed = participant.current_speed().get();
    call(rdram, ctx, address::step_car, record.address(), car_step_detail::pit_drive);
    call(rdram, ctx, address::compute_car_engine_state, record.address(), speed);
    call(rdram, ctx, address::update_car_engine_and_sound, record.address(), speed);
    auto_pit_drive_u16_801626F0.set(rdram, 1);
    call(rdram, ctx, address::update_car_camera, record.address(), car.yaw().get());
    call(rdram, ctx, set_ai_car_display_values, participant.address());
    record.distance_per_frame().set(widen(participant.current_speed().get()));
}

// Once, when the pit check takes the car for a stop with service: its stop not yet done, it
// enters the pit lane at the pit entry position.
GAME_FUNCTION(player_pit_entry_step) { enter_pit_lane(rdram, ctx, entry_with_service); }

// Down the pit lane until the car turns into its bay entry line.
GAME_FUNCTION(player_pit_lane_in_step) {
    const RaceParticipant participant = current_participant(rdram);
    if (call(rdram, ctx, drive_pit_lane_in, participant.address()) != 0) {
        current_car(rdram).set_callback(address::player_pit_bay_in_step);
    }
    step(rdram, ctx, participant);
}

// Into the bay, where the car stops.
GAME_FUNCTION(player_pit_bay_in_step) {
    const RaceParticipant participant = current_participant(rdram);
    if (call(rdram, ctx, drive_pit_bay_in, participant.address()) != 0) {
        participant.current_speed().set(0.0f);
        current_car(rdram).set_callback(address::player_pit_request_wait_step);
    }
    step(rdram, ctx, participant);
}

// In the bay until the player has asked: a service starts the pit object (a child of the car),
// no service sends the car out.
GAME_FUNCTION(player_pit_request_wait_step) {
    const CarObject car = current_car(rdram);
    const RaceParticipant participant = participant_of(rdram, car.car_number().get());
    const std::int16_t request = pit_requests_s16_8015FD50[car.car_number().get() - 1u].get(rdram);
    if ((request & pit_service::requested) != 0) {
        call(rdram, ctx, address::create_game_object, address::pit_stop_start_step, car.id() + pit_object_id_offset,
             child);
        car.set_callback(address::player_pit_service_wait_step);
    } else if (request != 0) {
        car.set_callback(address::player_pit_bay_out_step);
    }
    step(rdram, ctx, participant);
}

// The car stands still, not stepped, until the pit object reports the stop done.
GAME_FUNCTION(player_pit_service_wait_step) {
    (void)ctx;
    if ((current_participant(rdram).flags().get() & participant_flag::pit_stop_done) != 0) {
        current_car(rdram).set_callback(address::player_pit_bay_out_step);
    }
}

// Out of the bay onto the lane; there the car takes the set-up record that the service left.
GAME_FUNCTION(player_pit_bay_out_step) {
    const CarObject car = current_car(rdram);
    const RaceParticipant participant = participant_of(rdram, car.car_number().get());
    if (call(rdram, ctx, drive_pit_bay_out, participant.address()) != 0) {
        const std::uint32_t setup = pit_setups_8015FDC8 + CarSpecification::size * (car.car_number().get() - 1u);
        call(rdram, ctx, address::set_car_curve_input, car_record_of(rdram, ctx, car).address(), setup);
        car.set_callback(address::player_pit_lane_out_step);
    }
    step(rdram, ctx, participant);
}

// Along the lane from the bay to its end, where the car is handed back.
GAME_FUNCTION(player_pit_lane_out_step) {
    const RaceParticipant participant = current_participant(rdram);
    drive_lane(rdram, ctx, lane_out);
    step(rdram, ctx, participant);
}

// Once, when the pit check takes the car through the pit lane without service.
GAME_FUNCTION(player_pit_drive_through_entry_step) { enter_pit_lane(rdram, ctx, drive_through_entry); }

// Through the pit lane to its end, where the car is handed back.
GAME_FUNCTION(player_pit_drive_through_step) {
    const RaceParticipant participant = current_participant(rdram);
    drive_lane(rdram, ctx, drive_through);
    step(rdram, ctx, participant);
}

// Once, when the race is over for the player's car: from the main line's pit exit point on,
// wherever the car stands and at its speed, it is driven automatically with the plain ratings.
GAME_FUNCTION(race_end_auto_drive_step) {
    const CarObject car = current_car(rdram);
    const RaceParticipant participant = participant_of(rdram, car.car_number().get());
    const CourseRecord course = course_record(rdram);
    clear_bits(participant.flags(), participant_flag::past_pit_braking_point);
    clear_bits(car.state(), player_car_bits);
    switch_line(participant, course.main_line().get(), course.main_line_points().get(), course.pit_exit_point().get());
    participant.stun_timer().set(0);
    participant.brake_to_speed().set(0.0f);
    rate_automatic_car(rdram, participant, car.model_set().get(), race_end_high_speed_numerator_f64_800AB2A0);
    participant.ai_mode().set(ai_mode::plan);
    call(rdram, ctx, auto_drive_step);
    set_bits(car.surface_and_hide_bits(), race_car_bits::automatic);
    car.set_callback(address::auto_drive_step);
}
