#pragma once

// AI braking behind players: with "reduce_ai_aggression" on, an AI car closing in on a player's
// car just ahead of it, in the same or a neighbouring track section, lowers its target speed to
// keep 360 units behind and follow the player's pace, instead of ramming it. A cap held below half
// the game's speed for 91 frames is released, and a released cap climbs back to the game's speed
// within 90 frames. Game threads only (the race objects).

#include <cstdint>
#include <unordered_map>

#include "enhancements/port_switches.h"

namespace vantor {

class GameOptionSource;
class PedalTable;

class AiBraking {
public:
    AiBraking(PortSwitches switches, const GameOptionSource& options, const PedalTable& pedals, FrameCounter frame,
              LogStreams logs = {});

    // In the AI car step, after the game set the target speed in the AI record.
    void reduce_ai_speed(std::uint8_t* rdram, std::uint32_t ai_record);
    // In the per-car update, after the car moved.
    void update_ai_heading(std::uint8_t* rdram);

private:
    static constexpr std::uint32_t cars = 8;
    struct PlayerTrack {
        double last_x = 0.0, last_z = 0.0, last_progress = 0.0;
        std::uint32_t last_step = 0;  // this car's step count + 1 when filled, 0 never
    };
    struct HoldRecord {
        double x = 0.0, z = 0.0;
        double dir_x = 0.0, dir_z = 0.0;
        bool has_dir = false;
        std::uint32_t hold_start = 0;  // frame the cap fell below half the game's speed; 0 none
        double held_speed = -1.0;      // last cap; negative none
        std::uint32_t held_frame = 0;
        std::uint32_t steps = 0;
        PlayerTrack players[cars];
    };

    PortSwitches switches_;
    const GameOptionSource& options_;
    const PedalTable& pedals_;
    FrameCounter frame_;
    LogStreams logs_;
    std::unordered_map<std::uint32_t, HoldRecord> holds_;  // by the AI car's object
};

AiBraking& process_ai_braking();
void reduce_ai_speed(std::uint8_t* rdram, std::uint32_t ai_record);
void update_ai_heading(std::uint8_t* rdram);

}  // namespace vantor
