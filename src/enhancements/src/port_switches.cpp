/*
 * Reads the process's debug and test settings from environment variables into one PortSwitches
 * value. Plain flags look only at whether a variable exists; the others are parsed as a number, a
 * pair of numbers or a path. The process-wide value is filled on first use and then stays fixed,
 * so a later change to the environment does not reach it.
 */
#include "enhancements/port_switches.h"

#include <cstdlib>

#include "platform/folders.h"

namespace vantor {

namespace {

// Existence decides, not content: a variable set to 0 still turns its switch on.
bool is_set(const char* name) { return std::getenv(name) != nullptr; }

// A number in the variable, or `fallback` when it is not set; a text that is no number reads as
// 0, as the C library reads it.
std::uint32_t unsigned_number(const char* name, std::uint32_t fallback, int base = 10) {
    const char* text = std::getenv(name);
    // strtoul accepts a minus sign and wraps, so -1 ends up as 0xFFFFFFFF here.
    return text != nullptr ? static_cast<std::uint32_t>(std::strtoul(text, nullptr, base)) : fallback;
}

}  // namespace

// Takes "top,bottom" or just "top": "12,200" sets both, "12" leaves the bottom as it was, and text
// that does not start with a number changes nothing.
void parse_card_box_y(const char* text, PortSwitches& switches) {
    int top = 0;
    int bottom = 0;
    const int fields = std::sscanf(text, "%d,%d", &top, &bottom);
    if (fields >= 1) {
        switches.card_box_top = top;
    }
    if (fields == 2) {
        switches.card_box_bottom = bottom;
    }
}

PortSwitches read_port_switches() {
    PortSwitches switches;
    switches.mode_log = is_set("VX_MODELOG");
    if (const char* box = std::getenv("VX_CARD_BOX_Y")) {
        parse_card_box_y(box, switches);
    }
    switches.no_remap = is_set("VX_NO_REMAP");
    switches.aspect_reset_test = is_set("VX_AR_RESET_TEST");
    switches.viewport_log = is_set("VX_VPLOG");
    switches.replay_log = is_set("VX_REPLAY_LOG");
    switches.object_log = is_set("VX_OBJLOG");
    switches.cull_log = is_set("VX_CULL_LOG");
    switches.view_log = is_set("VX_VIEWLOG");
    switches.part_log = is_set("VX_PARTLOG");

    if (const char* test = std::getenv("VX_PEDAL_TEST")) {
        switches.pedal_test = std::strtod(test, nullptr);
    }
    switches.pedal_log = is_set("VX_PEDAL_LOG");
    switches.traction_log = is_set("VX_TC_LOG");
    switches.gear_log = is_set("VX_GEAR_LOG");
    switches.gear_coast_test = is_set("VX_GEAR_COAST_TEST");
    switches.rumble_log = is_set("VX_RUMBLE_LOG");
    switches.ai_brake_log = is_set("VX_AIBRAKE_LOG");
    switches.wall_log = is_set("VX_WALLLOG");
    switches.wall_off = is_set("VX_WALLOFF");
    switches.wall_trail = is_set("VX_WALLTRAIL");
    switches.track_dump = platform::environment_path("VX_TRACKDUMP");
    switches.wall_net_off = is_set("VX_WALLNET_OFF");

    switches.wall_test_period = unsigned_number("VX_WALLTEST", 0);
    switches.wall_test_seed = unsigned_number("VX_WALLSEED", 12345);
    switches.wall_test_teleport = is_set("VX_WALLTEST_TELEPORT");
    // Read as hexadecimal with or without a 0x prefix: 30 means 0x30, not thirty.
    switches.wall_test_flags = unsigned_number("VX_WALLTEST_FLAGS", 0xF0, 16);
    if (const char* spin = std::getenv("VX_WALLTEST_SPIN")) {
        switches.wall_test_spin = std::strtod(spin, nullptr);
    }
    if (const char* hold = std::getenv("VX_WALLTEST_HOLD")) {
        switches.wall_test_hold = static_cast<std::int32_t>(std::strtol(hold, nullptr, 10));
    }
    switches.wall_test_turn_once = is_set("VX_WALLTEST_TURNONCE");
    return switches;
}

const PortSwitches& process_port_switches() {
    static const PortSwitches switches = read_port_switches();
    return switches;
}

}  // namespace vantor
