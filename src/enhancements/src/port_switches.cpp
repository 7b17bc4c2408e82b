#include "enhancements/port_switches.h"

#include <cstdlib>

namespace vantor {

namespace {

bool is_set(const char* name) { return std::getenv(name) != nullptr; }

}  // namespace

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
    return switches;
}

const PortSwitches& process_port_switches() {
    static const PortSwitches switches = read_port_switches();
    return switches;
}

}  // namespace vantor
