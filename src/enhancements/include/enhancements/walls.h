#pragma once

// Walls of player cars. At the end of a car's wall handling the push-out moves a car that ended
// its frame inside a wall out along the wall's normal (at most six passes, rerunning the game's
// wall collision each time), and the safety net puts a car that has left the track's polygons
// back to its last position on them. The wall test ("VX_WALLTEST") shoves a player car at a
// fixed period in a random direction, optionally teleported first, holds its direction, heading
// and speed for some frames and reports cars that escaped the track. Game threads only.

#include <array>
#include <cstdint>
#include <string>

#include "enhancements/port_switches.h"
#include "vantor/register_context.h"

namespace vantor {

class PedalTable;

// Whether (x, z) lies on one of the polygons of the track's polygon list at `list`, counting
// points up to `margin` outside a polygon's edges.
bool point_in_track(std::uint8_t* rdram, std::uint32_t list, double x, double z, double margin);

class WallGuard {
public:
    static constexpr std::size_t description_count = 6;
    static constexpr std::size_t description_length = 800;

    WallGuard(PortSwitches switches, const PedalTable& pedals, FrameCounter frame, LogStreams logs = {});

    // After the game's wall collision and the dynamics step of a car; ends with the safety net.
    void wall_pushout(std::uint8_t* rdram, const RegisterContext& ctx, std::uint32_t car);
    void wall_safety_net(std::uint8_t* rdram, const RegisterContext& ctx, std::uint32_t car, std::uint32_t object,
                         std::uint32_t centre);

    // Once per player car and frame in its update; in its dynamics step.
    void wall_test_harness(std::uint8_t* rdram, std::uint32_t car);
    void wall_test_hold(std::uint8_t* rdram, std::uint32_t car);

    std::int32_t hold_counter() const { return hold_; }

private:
    struct Slot {
        bool valid = false;
        double x = 0.0, z = 0.0;
    };
    struct Shove {
        double travel = 0.0, heading = 0.0, speed = 0.0, spin = 0.0;
    };

    void describe(std::uint8_t* rdram, std::uint32_t car, std::uint32_t object, std::uint32_t centre);
    void dump_track(std::uint8_t* rdram, std::uint32_t list) const;
    // The walltest's random number in [0, 1).
    double random();
    void report_escape(std::uint8_t* rdram, std::uint32_t list, double x, double z);
    void teleport(std::uint8_t* rdram, std::uint32_t car, std::uint32_t object, std::uint32_t centre);

    PortSwitches switches_;
    const PedalTable& pedals_;
    FrameCounter frame_;
    LogStreams logs_;

    std::array<Slot, 4> slots_{};
    std::array<std::string, description_count> descriptions_{};
    std::uint32_t described_ = 0;
    bool dumped_ = false;
    std::uint32_t push_logs_ = 0, repair_logs_ = 0;

    std::uint32_t step_ = 0;
    std::uint32_t seed_;
    std::uint32_t trials_ = 0, escapes_ = 0;
    Shove shove_;
    std::int32_t hold_ = 0;
    double previous_x_ = 0.0, previous_z_ = 0.0;
};

WallGuard& process_wall_guard();
void wall_pushout(std::uint8_t* rdram, RegisterContext* ctx, std::uint32_t car);
void wall_test_harness(std::uint8_t* rdram, std::uint32_t car);
void wall_test_hold(std::uint8_t* rdram, std::uint32_t car);

}  // namespace vantor
