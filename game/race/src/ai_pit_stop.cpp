// The AI pit stop, in address order: the three drives along the pit lane to the car's bay entry,
// along its bay entry line into the bay and along its bay exit line back onto the lane, and the
// chain of steps from the pit entry through the service and the wait for a clear lane to the
// rejoin with the main line. The lane masks show which car holds which lane point: mask A
// (`pit_lane_masks_in`) on the way in, mask B (`pit_lane_masks_out`) on the way out.

#include <cstdint>

#include "ai_driving.h"
#include "game/car.h"
#include "vantor/console_math.h"

using namespace game;
using namespace game::race_ai;

namespace {

constexpr GlobalArray<std::uint8_t> mask_in = pit_lane_masks_in_u8_80162670;
constexpr GlobalArray<std::uint8_t> mask_out = pit_lane_masks_out_u8_801626B0;

constexpr float pit_lane_deceleration = 4.0f;
constexpr std::int32_t clock_units_per_frame = 333;

std::uint32_t car_index(const CarObject& car) { return car.car_number().get() - 1u; }

// Every AI pit step ends its frame with the per-car race update.
void update_car(std::uint8_t* rdram, vantor::RegisterContext* ctx, const RaceParticipant& participant,
                const CarObject& car) {
    call(rdram, ctx, update_race_car, participant.address(), car_record_of(rdram, ctx, car).address());
}

// Below `limit` the speed gains `step` a frame.
void speed_up_below(const std::uint8_t* rdram, const RaceParticipant& participant, GlobalF64 limit, GlobalF64 step) {
    const double speed = widen(participant.current_speed().get());
    if (speed < limit.get(rdram)) {
        participant.current_speed().set(narrow(speed + step.get(rdram)));
    }
}

// Whether the lane from four points before the car's bay entry up to its lane exit is free of
// the cars that have way: those with a larger index driving in, those with a smaller one driving
// out.
bool lane_clear_for(const std::uint8_t* rdram, const GridLineSet& grid, const CarObject& car) {
    const std::uint32_t index = car_index(car);
    const std::int32_t entry = grid.bay_entry_point(index);
    const std::int32_t exit = grid.lane_exit_point(index);
    std::uint32_t in = 0;
    std::uint32_t out = 0;
    for (std::int32_t point = entry - 4; point < exit; ++point) {
        in |= cars_at_lane_point(rdram, mask_in, point);
        out |= cars_at_lane_point(rdram, mask_out, point);
    }
    const std::uint32_t larger = 0xFFu << (index + 1);
    const std::uint32_t smaller = (1u << index) - 1;
    return (in & larger) == 0 && (out & smaller) == 0;
}

}  // namespace

// Down the pit lane (a0 = participant), keeping mask A: after the car's bay entry point it
// turns into its bay entry line (v0 = 1); at the lane's braking point it brakes for the bay.
GAME_FUNCTION(drive_pit_lane_in) {
    const RaceParticipant participant{rdram, argument(rdram, ctx, 0)};
    const CarObject car = current_car(rdram);
    call(rdram, ctx, update_ai_speed, participant.address());
    if (drive_line(rdram, ctx, participant) <= 0) {
        set_result(ctx, 0);
        return;
    }
    const GridLineSet grid = grid_line_set(rdram);
    const std::uint32_t index = car_index(car);
    if (participant.current_point().get() == grid.bay_entry_point(index) + 1u) {
        clear_lane_point(rdram, mask_in, participant.previous_point().get(), car_bit(car));
        switch_line(participant, grid.bay_entry_line(index).get(), grid.bay_line_points().get(), 0);
        set_result(ctx, 1);
        return;
    }
    move_lane_mark(rdram, mask_in, participant, car_bit(car));
    if (participant.current_point().get() == course_record(rdram).pit_braking_point().get()) {
        clear_bits(participant.flags(), participant_flag::in_pit_lane);
        set_bits(participant.flags(), participant_flag::past_pit_braking_point);
        participant.deceleration().set(pit_lane_deceleration);
        participant.ai_mode().set(ai_mode::corner_braking);
        participant.brake_to_speed().set(pit_braking_speed_f32_800AB1C8.get(rdram));
    }
    set_result(ctx, 0);
}

// Along the bay entry line (a0 = participant), slowing above a limit: at its end the car takes
// its bay exit line (v0 = 1).
GAME_FUNCTION(drive_pit_bay_in) {
    const RaceParticipant participant{rdram, argument(rdram, ctx, 0)};
    const CarObject car = current_car(rdram);
    const double speed = widen(participant.current_speed().get());
    if (speed > bay_in_speed_limit_f64_800AB1D0.get(rdram)) {
        participant.current_speed().set(narrow(speed - bay_in_slowing_f64_800AB1D8.get(rdram)));
    }
    if (drive_line(rdram, ctx, participant) >= 0) {
        set_result(ctx, 0);
        return;
    }
    const GridLineSet grid = grid_line_set(rdram);
    switch_line(participant, grid.bay_exit_line(car_index(car)).get(), grid.bay_line_points().get(), 0);
    set_result(ctx, 1);
}

// Along the bay exit line (a0 = participant), speeding up below a limit and keeping mask B: at
// its end the car is back on the pit lane at its lane exit point, heading for it (v0 = 1).
GAME_FUNCTION(drive_pit_bay_out) {
    const RaceParticipant participant{rdram, argument(rdram, ctx, 0)};
    const CarObject car = current_car(rdram);
    speed_up_below(rdram, participant, bay_out_speed_limit_f64_800AB1E0, bay_out_acceleration_f64_800AB1E8);
    const std::int32_t passed = drive_line(rdram, ctx, participant);
    if (passed >= 0) {
        if (passed > 0) {
            move_lane_mark(rdram, mask_out, participant, car_bit(car));
        }
        set_result(ctx, 0);
        return;
    }
    clear_lane_point(rdram, mask_out, participant.previous_point().get(), car_bit(car));
    const GridLineSet grid = grid_line_set(rdram);
    switch_line(participant, grid.pit_lane().get(), grid.pit_lane_points().get(), grid.lane_exit_point(car_index(car)));
    participant.current_speed().set(lane_return_speed_f32_800AB1F0.get(rdram));
    call(rdram, ctx, update_ai_line_target, participant.address(), std::uint32_t{participant.current_point().get()});
    car.yaw().set(participant.target_heading().get());
    set_result(ctx, 1);
}

// Into the pit lane from its first point; a car that decided late (wear count -1) gets fresh
// tyres of grip row 0, and every car's wear count starts again.
GAME_FUNCTION(ai_pit_entry_step) {
    const CarObject car = current_car(rdram);
    const RaceParticipant participant = participant_of(rdram, car.car_number().get());
    const GridLineSet grid = grid_line_set(rdram);
    switch_line(participant, grid.pit_lane().get(), grid.pit_lane_points().get(), 0);
    call(rdram, ctx, update_ai_line_target, participant.address(), 0u);
    call(rdram, ctx, move_ai_car_along_line, participant.address());
    update_car(rdram, ctx, participant, car);
    if (participant.wear_count().get() < 0) {
        participant.grip_row().set(0);
    }
    participant.wear_count().set(0);
    car.set_callback(address::ai_pit_lane_in_step);
}

// Down the pit lane until the car turns into its bay entry line.
GAME_FUNCTION(ai_pit_lane_in_step) {
    const CarObject car = current_car(rdram);
    const RaceParticipant participant = participant_of(rdram, car.car_number().get());
    if (call(rdram, ctx, drive_pit_lane_in, participant.address()) != 0) {
        car.set_callback(address::ai_pit_bay_in_step);
    }
    update_car(rdram, ctx, participant, car);
}

// Into the bay: there the car stops for its level's service time and a drawn part of a second.
GAME_FUNCTION(ai_pit_bay_in_step) {
    const CarObject car = current_car(rdram);
    const RaceParticipant participant = participant_of(rdram, car.car_number().get());
    if (call(rdram, ctx, drive_pit_bay_in, participant.address()) != 0) {
        participant.current_speed().set(0.0f);
        const std::uint32_t extra = draw_random(rdram, ctx) & 15;
        const auto level = static_cast<std::uint32_t>(race_level_s16_8015FC3A.get(rdram));
        const double base = static_cast<double>(service_times_u32_80091BF8[level].get(rdram));
        participant.pit_service_countdown().set(
            vantor::trunc_to_s32(base + static_cast<double>(extra) * service_time_step_f64_800AB1F8.get(rdram)));
        car.set_callback(address::ai_pit_service_step);
    }
    update_car(rdram, ctx, participant, car);
}

// The service: the countdown runs by a frame's clock units until it is over.
GAME_FUNCTION(ai_pit_service_step) {
    const CarObject car = current_car(rdram);
    const RaceParticipant participant = participant_of(rdram, car.car_number().get());
    const std::int32_t left = participant.pit_service_countdown().get() - clock_units_per_frame;
    participant.pit_service_countdown().set(left);
    if (left <= 0) {
        car.set_callback(address::ai_pit_wait_clear_step);
    }
    update_car(rdram, ctx, participant, car);
}

// The serviced car waits in its bay until the lane before it is clear of the cars that have way.
GAME_FUNCTION(ai_pit_wait_clear_step) {
    const CarObject car = current_car(rdram);
    const RaceParticipant participant = participant_of(rdram, car.car_number().get());
    if (lane_clear_for(rdram, grid_line_set(rdram), car)) {
        car.set_callback(address::ai_pit_bay_out_step);
    }
    update_car(rdram, ctx, participant, car);
}

// Out of the bay onto the lane, with the speed row that suits the race's condition.
GAME_FUNCTION(ai_pit_bay_out_step) {
    const CarObject car = current_car(rdram);
    const RaceParticipant participant = participant_of(rdram, car.car_number().get());
    if (call(rdram, ctx, drive_pit_bay_out, participant.address()) != 0) {
        participant.speed_row().set(race_condition_s16_8015FD60.get(rdram) >= 2 ? 1 : 0);
        car.set_callback(address::ai_pit_lane_out_step);
    }
    update_car(rdram, ctx, participant, car);
}

// To the end of the pit lane, speeding up below a limit; mask B follows the car every frame.
GAME_FUNCTION(ai_pit_lane_out_step) {
    const CarObject car = current_car(rdram);
    const RaceParticipant participant = participant_of(rdram, car.car_number().get());
    speed_up_below(rdram, participant, lane_out_speed_limit_f64_800AB200, lane_out_acceleration_f64_800AB208);
    if (drive_line(rdram, ctx, participant) >= 0) {
        move_lane_mark(rdram, mask_out, participant, car_bit(car));
    } else {
        clear_lane_point(rdram, mask_out, participant.previous_point().get(), car_bit(car));
        car.set_callback(address::ai_pit_rejoin_step);
    }
    update_car(rdram, ctx, participant, car);
}

// Back on the main racing line at the pit exit point, racing again from the next frame.
GAME_FUNCTION(ai_pit_rejoin_step) {
    const CarObject car = current_car(rdram);
    const RaceParticipant participant = participant_of(rdram, car.car_number().get());
    const CourseRecord course = course_record(rdram);
    clear_bits(participant.flags(), participant_flag::past_pit_braking_point);
    switch_line(participant, course.main_line().get(), course.main_line_points().get(), course.pit_exit_point().get());
    participant.ai_mode().set(ai_mode::plan);
    call(rdram, ctx, update_ai_line_target, participant.address(), std::uint32_t{participant.current_point().get()});
    update_car(rdram, ctx, participant, car);
    car.set_callback(address::ai_car_step);
}
