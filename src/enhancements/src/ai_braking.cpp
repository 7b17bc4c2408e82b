/*
 * Slows a computer-driven car that comes up behind a player's car, by lowering the target speed in
 * its AI record. In each step reduce_ai_speed stores the car's position, and update_ai_heading,
 * called after the car has moved, turns the distance from that position into a direction for the
 * next step. Both find their state in holds_ by the address of the car's object. A held speed is
 * released gradually, and a hold that stays very low for too long is given up.
 */
#include "enhancements/ai_braking.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "car_views.h"
#include "enhancements/game_options.h"
#include "enhancements/pedals.h"
#include "enhancements/track_view.h"
#include "game_memory.h"

namespace vantor {

namespace {

using car_views::AiRecord;
using car_views::CarObject;
using car_views::CarRecord;

constexpr std::uint32_t object_pool_word = 0x800DB5DC;

constexpr double kept_distance = 360.0;
// At 480 units ahead, (480 - 360) / 12 allows 10 more than the player's own progress per frame.
constexpr double closing_share = 12.0;  // of the distance beyond the kept one, closed a frame
// Measured to either side of the car's line of travel.
constexpr double lane_width = 200.0;
constexpr double jump_distance = 500.0;  // a car moved this far was placed elsewhere
constexpr double still_distance = 0.5;
constexpr std::uint32_t release_frames = 91;
constexpr double recover_frames = 90.0;

}  // namespace

AiBraking::AiBraking(PortSwitches switches, const GameOptionSource& options, const PedalTable& pedals,
                     FrameCounter frame, LogStreams logs)
    : switches_(std::move(switches)), options_(options), pedals_(pedals), frame_(std::move(frame)), logs_(logs) {}

void AiBraking::reduce_ai_speed(std::uint8_t* rdram, std::uint32_t ai_record) {
    const std::uint32_t own_address = read_u32(rdram, game_memory::current_car_word);
    if (!game_memory::is_game_record(own_address, CarObject::size)) {
        return;
    }
    const CarObject own{rdram, own_address};
    HoldRecord& hold = holds_[own_address];
    // Stored before the option is tested, so that update_ai_heading can keep the direction current
    // while the option is off.
    const car_views::Point position = own.position();
    hold.x = position.x;
    hold.z = position.z;
    if (options_.value(GameOption::reduce_ai_aggression) != 1 || !hold.has_dir) {
        // A negative held speed means that nothing is being held or recovered.
        hold.held_speed = -1.0;
        return;
    }
    if (!game_memory::is_game_record(ai_record, 0x58)) {
        return;
    }
    const AiRecord ai{rdram, ai_record};
    const double game_speed = ai.target_speed();
    // Written as a negation so that NaN leaves here too.
    if (!(game_speed > 0.0)) {
        return;
    }
    const std::uint32_t s = hold.steps++;
    const std::uint32_t now = frame_();

    double target = game_speed;
    std::uint32_t best = 0;
    double gap = 0.0;
    const std::uint32_t pool = read_u32(rdram, object_pool_word);
    const auto last_section = static_cast<std::int32_t>(read_u16(rdram, game_memory::last_section_index_half));
    // Goes by car number because players[] is indexed by it; the inner loop then looks for the
    // pool slot that carries this number.
    for (std::uint32_t number = 1; number <= cars; ++number) {
        std::uint32_t found = 0;
        for (std::uint32_t k = 0; k < cars && game_memory::is_game_record(pool + CarObject::size * k, CarObject::size);
             ++k) {
            if (CarObject{rdram, pool + CarObject::size * k}.car_number() == number) {
                found = pool + CarObject::size * k;
                break;
            }
        }
        if (found == 0 || found == own_address || !pedals_.is_player_car(CarRecord::of_number(rdram, number).address())) {
            continue;
        }
        const CarObject player{rdram, found};
        const car_views::Point p = player.position();

        // The player's progress along this car's direction since this car's previous step.
        PlayerTrack& track = hold.players[number - 1];
        double progress = 0.0;
        double slowdown = 0.0;
        const double mx = p.x - track.last_x;
        const double mz = p.z - track.last_z;
        // The stored step is the one expected next: step 7 stores 8, which matches only if the
        // player was also seen in step 8. Zero marks a player not seen yet, and a jump would give
        // a false progress.
        if (track.last_step != 0 && track.last_step == s && mx * mx + mz * mz < jump_distance * jump_distance) {
            progress = std::max(0.0, mx * hold.dir_x + mz * hold.dir_z);
            slowdown = std::max(0.0, track.last_progress - progress);
        }
        // Updated before the section and lane tests, so progress is already known when the player
        // comes into the lane.
        track = {p.x, p.z, progress, s + 1};

        const std::int32_t d = std::abs(static_cast<std::int32_t>(player.section()) - own.section());
        // Sections form a loop: with last_section 99, sections 99 and 0 give d = 99 and 100 - 99 =
        // 1, so they count as neighbours.
        if (std::min(d, last_section + 1 - d) > 1) {
            continue;
        }
        const double along = (p.x - hold.x) * hold.dir_x + (p.z - hold.z) * hold.dir_z;
        // The direction has length 1, so this cross product is the sideways distance in game
        // units.
        const double lateral = std::fabs((p.x - hold.x) * hold.dir_z - (p.z - hold.z) * hold.dir_x);
        if (!(along > 0.0) || lateral > lane_width) {
            continue;
        }
        // For along = 480, progress 20 and slowdown 2 this is 10 + (20 - 8) = 22. Closer than 360
        // the first term turns negative and the gap opens again.
        const double cap =
            std::max(0.0, (along - kept_distance) / closing_share + std::max(0.0, progress - 4.0 * slowdown));
        // The lowest cap among the players wins; best and gap serve the log line only.
        if (cap < target) {
            best = number;
            gap = along;
            target = cap;
        }
    }

    // Times how long the target stays below half the game's speed. After release_frames the hold
    // is dropped, and hold_start stays set so that it remains dropped until the cap is back at
    // half or more.
    if (target >= game_speed / 2.0) {
        hold.hold_start = 0;
    } else if (hold.hold_start == 0) {
        hold.hold_start = now;
    } else if (now - hold.hold_start >= release_frames) {
        target = game_speed;
    }
    if (target < game_speed) {
        hold.held_speed = target;
        hold.held_frame = now;
    } else {
        if (hold.held_speed < 0.0) {
            return;
        }
        // Rises in a straight line from the last held speed: with 12 held and a game speed of 30,
        // nine frames later it is 12 + 9 * 30 / 90 = 15. The held values stay unchanged during the
        // rise.
        target = hold.held_speed + static_cast<double>(now - hold.held_frame) * game_speed / recover_frames;
        if (target >= game_speed) {
            hold.held_speed = -1.0;
            return;
        }
        best = 0;
    }
    if (switches_.ai_brake_log) {
        std::fprintf(logs_.err, "[ai] f%u car %d behind player %d by %.0f: speed %.1f -> %.1f (held since f%u)\n", now,
                     int{own.car_number()}, static_cast<int>(best), gap, game_speed, target, hold.hold_start);
    }
    ai.set_target_speed(static_cast<float>(target));
}

void AiBraking::update_ai_heading(std::uint8_t* rdram) {
    const std::uint32_t own_address = read_u32(rdram, game_memory::current_car_word);
    const auto found = holds_.find(own_address);
    // Only addresses that reduce_ai_speed has accepted are in the map, so no position is read from
    // an unchecked address.
    if (found == holds_.end()) {
        return;
    }
    HoldRecord& hold = found->second;
    const car_views::Point p = CarObject{rdram, own_address}.position();
    const double dx = p.x - hold.x;
    const double dz = p.z - hold.z;
    const double distance = std::hypot(dx, dz);
    // A placed car has no usable direction, so the hold ends and braking waits for the next real
    // movement. A move of at most still_distance keeps the old direction, since so short a step
    // says little about the heading.
    if (distance >= jump_distance) {
        hold.has_dir = false;
        hold.hold_start = 0;
        hold.held_speed = -1.0;
    } else if (distance > still_distance) {
        hold.has_dir = true;
        hold.dir_x = dx / distance;
        hold.dir_z = dz / distance;
    }
}

AiBraking& process_ai_braking() {
    // Both hooks must share this one object, because each relies on what the other stored.
    static AiBraking braking{process_port_switches(), process_game_options(), process_pedals().table(),
                             port_frame_counter};
    return braking;
}

void reduce_ai_speed(std::uint8_t* rdram, std::uint32_t ai_record) {
    process_ai_braking().reduce_ai_speed(rdram, ai_record);
}

void update_ai_heading(std::uint8_t* rdram) { process_ai_braking().update_ai_heading(rdram); }

}  // namespace vantor
