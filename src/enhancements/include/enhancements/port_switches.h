#pragma once

// The "VX_" switches of the port's game hooks, read once into one record; the process reads
// them at the first call of any of these hooks, tests build their own. Logs of these hooks go to
// two streams: the "[replay]", "[gear]", "[rumble]" and "[cull]" lines to standard output, the
// others to standard error (the log file).

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace vantor {

struct PortSwitches {
    bool mode_log = false;              // "VX_MODELOG": flow-step and race-flag changes
    std::optional<int> card_box_top{};  // "VX_CARD_BOX_Y" "%d,%d": the card box's vertical edges
    std::optional<int> card_box_bottom{};
    bool no_remap = false;           // "VX_NO_REMAP": the card-box flag stays off
    bool aspect_reset_test = false;  // "VX_AR_RESET_TEST": every 300 VIs aspect option 1
    bool viewport_log = false;       // "VX_VPLOG": each new camera and viewport
    bool replay_log = false;         // "VX_REPLAY_LOG"
    bool object_log = false;         // "VX_OBJLOG": each new high of the model list
    bool cull_log = false;           // "VX_CULL_LOG": section spacing
    bool view_log = false;           // "VX_VIEWLOG": each frame's track view
    bool part_log = false;           // "VX_PARTLOG": car part placements

    // Car hooks.
    std::optional<double> pedal_test{};  // "VX_PEDAL_TEST": port 0's A gives this pedal amount
    bool pedal_log = false;              // "VX_PEDAL_LOG"
    bool traction_log = false;           // "VX_TC_LOG"
    bool gear_log = false;               // "VX_GEAR_LOG"
    bool gear_coast_test = false;        // "VX_GEAR_COAST_TEST": coast down-shifts ignore the pedals
    bool rumble_log = false;             // "VX_RUMBLE_LOG"
    bool ai_brake_log = false;           // "VX_AIBRAKE_LOG"
    bool wall_log = false;               // "VX_WALLLOG": wall contacts and push-outs
    bool wall_off = false;               // "VX_WALLOFF": no push-out
    bool wall_trail = false;             // "VX_WALLTRAIL": the car's path, with "VX_WALLLOG"
    std::optional<std::filesystem::path> track_dump{};  // "VX_TRACKDUMP": a file for the track's polygons
    bool wall_net_off = false;                          // "VX_WALLNET_OFF": no safety net

    // The wall test: a shove every `wall_test_period` calls (0: off).
    std::uint32_t wall_test_period = 0;     // "VX_WALLTEST"
    std::uint32_t wall_test_seed = 12345;   // "VX_WALLSEED"
    bool wall_test_teleport = false;        // "VX_WALLTEST_TELEPORT"
    std::uint32_t wall_test_flags = 0xF0;   // "VX_WALLTEST_FLAGS", hexadecimal
    double wall_test_spin = 0.0;            // "VX_WALLTEST_SPIN": degrees per frame at most
    std::int32_t wall_test_hold = 40;       // "VX_WALLTEST_HOLD": frames
    bool wall_test_turn_once = false;       // "VX_WALLTEST_TURNONCE"
};

PortSwitches read_port_switches();
// The "%d,%d" reading of "VX_CARD_BOX_Y": a field that does not parse (and the second, when
// the first does not) stays empty.
void parse_card_box_y(const char* text, PortSwitches& switches);

struct LogStreams {
    std::FILE* out = stdout;
    std::FILE* err = stderr;
};

// The port frame counter that the hooks' logs print as "f%u" (tests give their own).
using FrameCounter = std::function<std::uint32_t()>;

// The process's switches, read at the first call.
const PortSwitches& process_port_switches();

}  // namespace vantor
