/*
 * Backs the console's controller calls with the host's input callbacks. Initialisation probes each
 * port, fills the game's status records and sets the shared port count, which starts at 0, so
 * input reads as neutral until then. A read start polls the host and posts the SI event; fetching
 * input then shapes each stick. Rumble calls find their port in the pak record, so binding must
 * come first.
 */
#include "halvane/controllers.h"

#include <algorithm>
#include <cmath>

#include "halvane/callbacks.h"
#include "halvane/events.h"

namespace halvane {

namespace {
// 0 until the game's first controller init.
int port_count = 0;
}  // namespace

// Maps the host stick onto an octagonal range. Folding the angle into one eighth turn makes all
// eight sides share one formula: full right gives a radius of about 82, while a full diagonal
// gives about 98, or 69 on each axis.
StickPosition shape_stick(float x, float y) {
    // Single precision with the constants as the console's library has them.
    const float angle = std::atan2(y, x);
    // Clamping the length to 1 keeps the radius below 99, so the narrowing to int8 cannot
    // overflow.
    const float magnitude = std::min(1.0f, std::sqrt(x * x + y * y));
    // atan2 can be negative; adding a full turn first keeps the fmod result non-negative.
    const float quarter = std::fmod(angle + 6.2831855f, 1.5707964f);
    const float eighth = quarter > 0.7853982f ? 1.5707964f - quarter : quarter;
    const float radius = 80.7239f / std::sin(3.1415927f - eighth - 1.3941457f) * magnitude;
    return {static_cast<std::int8_t>(static_cast<int>(std::cos(angle) * radius)),
            static_cast<std::int8_t>(static_cast<int>(std::sin(angle) * radius))};
}

std::int32_t init_controller_ports(std::uint8_t* rdram, [[maybe_unused]] std::uint32_t queue, std::uint8_t* pattern,
                                   std::uint32_t status_array) {
    port_count = controller_port_count;
    *pattern = 0;
    const auto device_info = get_input_callbacks().get_connected_device_info;
    for (int port = 0; port < controller_port_count; ++port) {
        GameControllerStatus status{rdram,
                                    status_array + game_controller_status_size * static_cast<std::uint32_t>(port)};
        const ConnectedDeviceInfo info = device_info != nullptr ? device_info(port) : ConnectedDeviceInfo{0, 0};
        if (info.device_kind == 0) {
            // An empty port gets only its error field written, and its pattern bit stays clear.
            // Devices on ports 0 and 2 give pattern 5.
            status.set_error(no_controller_error);
            continue;
        }
        status.set_device_type(info.device_kind == 1 ? standard_controller : 0);
        status.set_status(info.pak_flag != 0 ? 1 : 0);
        status.set_error(0);
        *pattern |= static_cast<std::uint8_t>(1u << port);
    }
    return 0;
}

std::int32_t start_controller_read([[maybe_unused]] std::uint8_t* rdram, [[maybe_unused]] std::uint32_t queue) {
    if (const auto poll = get_input_callbacks().poll_input) {
        poll();
    }
    // Posted after the poll, so a game thread woken by the message finds fresh input.
    send_si_message();
    return 0;
}

void get_controller_input(std::array<ControllerInput, controller_port_count>& inputs) {
    const auto get_input = get_input_callbacks().get_input;
    for (int port = 0; port < controller_port_count; ++port) {
        ControllerInput& input = inputs[static_cast<std::size_t>(port)];
        input = ControllerInput{};
        std::uint16_t buttons = 0;
        float x = 0.0f;
        float y = 0.0f;
        // A port that fails any of these tests keeps the zeroed input set above.
        if (port >= port_count || get_input == nullptr || !get_input(port, &buttons, &x, &y)) {
            continue;
        }
        const StickPosition stick = shape_stick(x, y);
        input = {buttons, stick.x, stick.y, 0};
    }
}

std::int32_t bind_rumble_port(std::uint8_t* rdram, [[maybe_unused]] std::uint32_t queue, std::uint32_t pak,
                              std::int32_t port) {
    // set_port_rumble reads the port back from this word.
    vantor::write_u32(rdram, pak + 8, static_cast<std::uint32_t>(port));
    return 0;
}

namespace {
void set_port_rumble(std::uint8_t* rdram, std::uint32_t pak, bool on) {
    if (const auto set_rumble = get_input_callbacks().set_rumble) {
        set_rumble(vantor::read_s32(rdram, pak + 8), on);
    }
}
}  // namespace

std::int32_t start_port_rumble(std::uint8_t* rdram, std::uint32_t pak) {
    set_port_rumble(rdram, pak, true);
    return 0;
}

std::int32_t stop_port_rumble(std::uint8_t* rdram, std::uint32_t pak) {
    set_port_rumble(rdram, pak, false);
    return 0;
}

}  // namespace halvane
