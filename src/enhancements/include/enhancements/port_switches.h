#pragma once

// The "VX_" switches of the port's frame, view and track hooks, read once into one record; the
// process reads them at the first call of any of these hooks, tests build their own. Logs of
// these hooks go to two streams: the "[replay]" and "[cull]" lines to standard output, the
// others to standard error (the log file).

#include <cstdio>
#include <optional>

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
};

PortSwitches read_port_switches();
// The "%d,%d" reading of "VX_CARD_BOX_Y": a field that does not parse (and the second, when
// the first does not) stays empty.
void parse_card_box_y(const char* text, PortSwitches& switches);

struct LogStreams {
    std::FILE* out = stdout;
    std::FILE* err = stderr;
};

// The process's switches, read at the first call.
const PortSwitches& process_port_switches();

}  // namespace vantor
