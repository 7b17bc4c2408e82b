#pragma once

// The game's controller calls: detect controllers, start a read (the SI message tells the game
// the data is ready), fetch the pads with the stick shaped to the console's octagon, and drive the
// rumble pak. Reads complete at once. Game threads only, one at a time.

#include <array>
#include <cstdint>

#include "vantor/rdram.h"

namespace halvane {

inline constexpr int controller_port_count = 4;

// The game's 4-byte status record of one port.
class GameControllerStatus {
public:
    GameControllerStatus(std::uint8_t* rdram, std::uint32_t address) : rdram_(rdram), address_(address) {}

    std::uint16_t device_type() const { return vantor::read_u16(rdram_, address_ + 0); }
    void set_device_type(std::uint16_t value) { vantor::write_u16(rdram_, address_ + 0, value); }
    std::uint8_t status() const { return vantor::read_u8(rdram_, address_ + 2); }
    void set_status(std::uint8_t value) { vantor::write_u8(rdram_, address_ + 2, value); }
    std::uint8_t error() const { return vantor::read_u8(rdram_, address_ + 3); }
    void set_error(std::uint8_t value) { vantor::write_u8(rdram_, address_ + 3, value); }

private:
    std::uint8_t* rdram_;
    std::uint32_t address_;
};

// The game's 6-byte pad record of one port.
class GameControllerPad {
public:
    GameControllerPad(std::uint8_t* rdram, std::uint32_t address) : rdram_(rdram), address_(address) {}

    std::uint16_t buttons() const { return vantor::read_u16(rdram_, address_ + 0); }
    void set_buttons(std::uint16_t value) { vantor::write_u16(rdram_, address_ + 0, value); }
    std::int8_t stick_x() const { return vantor::read_s8(rdram_, address_ + 2); }
    void set_stick_x(std::int8_t value) { vantor::write_u8(rdram_, address_ + 2, static_cast<std::uint8_t>(value)); }
    std::int8_t stick_y() const { return vantor::read_s8(rdram_, address_ + 3); }
    void set_stick_y(std::int8_t value) { vantor::write_u8(rdram_, address_ + 3, static_cast<std::uint8_t>(value)); }
    std::uint8_t error() const { return vantor::read_u8(rdram_, address_ + 4); }
    void set_error(std::uint8_t value) { vantor::write_u8(rdram_, address_ + 4, value); }

private:
    std::uint8_t* rdram_;
    std::uint32_t address_;
};

inline constexpr std::uint32_t game_controller_status_size = 4;
inline constexpr std::uint32_t game_controller_pad_size = 6;

inline constexpr std::uint16_t standard_controller = 5;
inline constexpr std::uint8_t no_controller_error = 8;

// One port's input as the read reports it.
struct ControllerInput {
    std::uint16_t buttons = 0;
    std::int8_t stick_x = 0;
    std::int8_t stick_y = 0;
    std::uint8_t error = no_controller_error;
};

struct StickPosition {
    std::int8_t x;
    std::int8_t y;
};

// A host stick (each axis -1..1) shaped to the console's octagon: 82 at full deflection along an
// axis, 98.4 towards the corners of a diagonal.
StickPosition shape_stick(float x, float y);

// Fills the four status records and returns the bit pattern of the ports with a controller.
std::int32_t init_controller_ports(std::uint8_t* rdram, std::uint32_t queue, std::uint8_t* pattern,
                                   std::uint32_t status_array);
std::int32_t start_controller_read(std::uint8_t* rdram, std::uint32_t queue);
// The ports set up by `init_controller_ports`; the others report no controller.
void get_controller_input(std::array<ControllerInput, controller_port_count>& inputs);

// The pak record's word at +8 holds its port.
std::int32_t bind_rumble_port(std::uint8_t* rdram, std::uint32_t queue, std::uint32_t pak, std::int32_t port);
std::int32_t start_port_rumble(std::uint8_t* rdram, std::uint32_t pak);
std::int32_t stop_port_rumble(std::uint8_t* rdram, std::uint32_t pak);

}  // namespace halvane
