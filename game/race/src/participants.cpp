// The participants' ratings, in address order: the lap-by-lap drift of a base rating, the speeds
// derived from it, and the tyre wear of races of the wear class. Arithmetic is in singles unless a
// cast says double: each cast is a conversion the game makes.

#include <algorithm>
#include <cstdint>

#include "ai_driving.h"
#include "game/addresses.h"
#include "game/call.h"
#include "game/car.h"
#include "game/flow.h"
#include "game/flow_chains.h"
#include "game/race.h"
#include "game/scheduler.h"
#include "vantor/console_math.h"

using namespace game;
using game::race_ai::draw_random;

namespace {

// A drift value: bits 0..2 the steps, bit 3 set for down.
constexpr std::uint32_t drift_steps = 0x7;
constexpr std::uint32_t drift_down = 0x8;

constexpr std::int32_t last_lap_for_a_stop = 20;

// The grip of worn tyres: the wear so far on this course, at least index 1 once there is any.
float tyre_grip(const std::uint8_t* rdram, const RaceParticipant& participant, std::int16_t wear) {
    const std::uint32_t course = static_cast<std::uint16_t>(track_number_s16_800E8868.get(rdram));
    float product = wear_scale_f32_80162708.get(rdram) *
                    (course_wear_rates_f32_80091B10[course - 1].get(rdram) * static_cast<float>(wear));
    if (product > 0.0f && product < 1.0f) {
        product = 1.0f;
    }
    // The game indexes its 16-entry row with the truncated product as it is; a late pit decision's
    // negative wear or a long stint would read past the row.
    const std::int32_t index =
        std::clamp(vantor::trunc_to_s32(product), 0, static_cast<std::int32_t>(wear_indices) - 1);
    return grip_factors_f32_80091B30[wear_indices * participant.grip_row().get() + static_cast<std::uint32_t>(index)]
        .get(rdram);
}

}  // namespace

// The rating drift of a lap: drawn afresh (and kept for a replay, outside game mode 1 and the
// replay-free rules), or replayed from the kept one in game modes 8 and up.
GAME_FUNCTION(randomize_participant) {
    const auto lap = argument(rdram, ctx, 0);
    const std::int16_t mode = game_mode_s16_800E884C.get(rdram);
    if (mode >= 8) {
        set_result(ctx, lap_traits_u8_80162710[lap].get(rdram));
        return;
    }
    std::uint32_t random = draw_random(rdram, ctx);
    while ((random & drift_steps) == 0) {
        random = draw_random(rdram, ctx);
    }
    const std::uint32_t drift = random & 0xF;
    if (mode != 1 && race_rules_s16_8015FC34.get(rdram) != tyre_wear_class) {
        lap_traits_u8_80162710[lap].set(rdram, static_cast<std::uint8_t>(drift));
    }
    set_result(ctx, drift);
}

// After a completed lap: the participant's rating drifts, its tyres wear (wear class only, which
// may make it want a pit stop), and its speeds follow; the current parent is its car object.
GAME_FUNCTION(update_participant_lap) {
    const auto [lap, record] = arguments<std::int32_t, std::uint32_t>(rdram, ctx);
    const RaceParticipant participant{rdram, record};
    const std::uint32_t drift = call(rdram, ctx, randomize_participant, lap);
    float rating = participant.base_rating().get();
    const auto steps = static_cast<double>(drift & drift_steps);
    // The bound is tested before the step, so one step may cross it.
    if ((drift & drift_down) == 0) {
        if (rating <= rating_upper_bound_f32_801626F8.get(rdram)) {
            rating = static_cast<float>(steps * rating_step_up_f64_800AB198.get(rdram) + static_cast<double>(rating));
            participant.base_rating().set(rating);
        }
    } else if (rating >= rating_lower_bound_f32_801626FC.get(rdram)) {
        rating = static_cast<float>(static_cast<double>(rating) - steps * rating_step_down_f64_800AB190.get(rdram));
        participant.base_rating().set(rating);
    }

    float rated = rating;
    if (race_class_s16_8015FC38.get(rdram) == tyre_wear_class) {
        const std::int16_t wear = participant.wear_count().get();
        const float grip = tyre_grip(rdram, participant, wear);
        rated = rating * grip;
        if (wear <= 14) {
            participant.wear_count().set(static_cast<std::int16_t>(wear + 1));
        }
        if (static_cast<double>(grip) <= pit_consider_grip_f64_800AB1A0.get(rdram) && lap <= last_lap_for_a_stop) {
            const bool wanted = static_cast<double>(grip) <= pit_force_grip_f64_800AB1A8.get(rdram) ||
                                lap == last_lap_for_a_stop || (draw_random(rdram, ctx) & 0x2) != 0;
            if (wanted) {
                participant.flags().set(participant.flags().get() | participant_flag::pit_stop_wanted);
                // Too late in the race for a full stint: the tyres count as run down.
                if (static_cast<double>(wear_scale_f32_80162708.get(rdram) * static_cast<float>(23 - lap)) < 8.0) {
                    participant.wear_count().set(-1);
                }
            }
        }
    }

    const GameObject car{rdram, current_parent_u32_800DB5D4.get(rdram)};
    const auto model = static_cast<std::uint32_t>(car.model_set().get());
    participant.cruise_speed().set(rating_scale_f32_80162704.get(rdram) *
                                   (cruise_factors_f32_800919D4[model].get(rdram) * rated));
    const float factor = speed_row_factor(rdram, participant.speed_row().get(),
                                          static_cast<std::uint32_t>(race_condition_s16_8015FD60.get(rdram)));
    participant.effective_cruise_speed().set(participant.cruise_speed().get() * factor);
    participant.effective_acceleration().set(factor * participant.base_acceleration().get());
}

// Sets up the participant record of the current object's car: its AI state cleared, its speeds
// from the car model and level, its base rating from its order (game mode 1) or a drift.
GAME_FUNCTION(init_race_participant) {
    const auto index = argument(rdram, ctx, 0);
    const GameObject car{rdram, current_object_u32_800DB5D0.get(rdram)};
    const auto model = static_cast<std::uint32_t>(car.model_set().get());
    const RaceParticipant participant = race_participant(rdram, index);
    participant.flags().set(0);
    participant.passing_flags().set(0);
    participant.search_countdown().set(0);
    participant.previous_point().set(0);
    participant.current_point().set(0);
    participant.ai_mode().set(1);
    participant.current_speed().set(0.0f);
    participant.brake_to_speed().set(0.0f);

    const float scale = rating_scale_f32_80162704.get(rdram);
    const std::uint32_t model_class = car_model_class_u16_8008EC10[model].get(rdram);
    participant.top_speed().set(scale * top_speeds_f32_800919C0[model_class].get(rdram));
    participant.base_acceleration().set(accelerations_f32_80091A10[model_class].get(rdram) * scale);
    participant.high_speed_factor().set(static_cast<float>(
        high_speed_numerator_f64_800AB2D0.get(rdram) / (static_cast<double>(participant.top_speed().get()) - 200.0)));
    participant.braking_distance().set(1.0f);

    float rating;
    if (game_mode_s16_800E884C.get(rdram) == 1) {
        const auto order = static_cast<std::uint32_t>(participant_order_s16_8015FC78[index].get(rdram));
        rating = ordered_base_ratings_f32_80091A28[order].get(rdram);
    } else {
        const std::uint32_t drift = call(rdram, ctx, randomize_participant, 0);
        rating = static_cast<float>(drift * initial_rating_step_f64_800AB2D8.get(rdram)) + 1.0f;
    }
    participant.base_rating().set(rating);
    participant.grip_row().set(0);
    participant.wear_count().set(1);
    participant.cruise_speed().set(cruise_factors_f32_800919D4[model].get(rdram) * rating * scale);

    float factor;
    if (static_cast<std::int16_t>(flow_cleared_u16_8015FD64.get(rdram)) == fast_speed_row_mode) {
        factor = rating * speed_row_factor(rdram, 1, 7);
        participant.speed_row().set(1);
    } else {
        factor = rating * speed_row_factor(rdram, 0, 0);
        participant.speed_row().set(0);
    }
    if (race_class_s16_8015FC38.get(rdram) == tyre_wear_class) {
        const std::uint32_t random = draw_random(rdram, ctx);
        const std::uint32_t level = static_cast<std::uint32_t>(race_level_s16_8015FC3A.get(rdram));
        const std::uint32_t course = static_cast<std::uint16_t>(track_number_s16_800E8868.get(rdram));
        participant.grip_row().set(grip_row_choices_u8_80092300[64 * level + 8 * course + (random & 7)].get(rdram));
    }
    participant.stun_timer().set(0);
    participant.effective_acceleration().set(participant.base_acceleration().get() * factor);
    participant.passing_boost().set(0.0f);
    participant.effective_cruise_speed().set(participant.cruise_speed().get() * factor);
}
