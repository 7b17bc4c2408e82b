#pragma once

// Tags for the car parts the game draws. When the renderer draws frames between the game's own,
// it matches draw calls from one frame to the next by these tags: the part drawer wraps each car
// part's commands in a group of the renderer's extended display-list commands, tagged with a
// hash of the car number and the part's name (tyres carry their own flags). The opening hook
// also mends one command pair of the car models' data. Graphics thread only.

#include <cstdint>

#include "enhancements/port_switches.h"

namespace vantor {

// FNV-1a (32-bit) over the car number's low and high bytes and the part's name; bit 31 set, and
// never 0xFFFFFFFF.
std::uint32_t car_part_tag(std::uint16_t car, const char* name, std::size_t length);

class PartMarkers {
public:
    explicit PartMarkers(PortSwitches switches, LogStreams logs = {}) : switches_(switches), logs_(logs) {}

    // Before the part drawer draws the part of its record (+0x14): opens a tagged group.
    void match_tire_part(std::uint8_t* rdram, std::uint32_t record);
    // After the part's commands: closes the group, with the part's placement in the log.
    void log_car_part(std::uint8_t* rdram, std::uint32_t frame);

private:
    void log_placement(const std::uint8_t* rdram, std::uint32_t frame) const;

    PortSwitches switches_;
    LogStreams logs_;
    bool open_ = false;
    std::uint32_t part_ = 0;
};

PartMarkers& process_part_markers();
void match_tire_part(std::uint8_t* rdram, std::uint32_t record);
void log_car_part(std::uint8_t* rdram);

}  // namespace vantor
