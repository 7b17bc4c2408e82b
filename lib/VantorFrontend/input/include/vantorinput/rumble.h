#pragma once

// Rumble: the game's on/off request per port, smoothed into a motor level once per VI and sent
// to the controllers that play that port.

#include <cstddef>

namespace vantorinput {

inline constexpr std::size_t rumble_port_count = 128;

// Takes no lock; the VI thread sees the request at its next update. Ports of 128 or more are ignored.
void set_rumble(std::size_t port, bool on);
// One smoothing step per active port and the motor commands; run on the VI thread at 60 Hz.
void update_rumble();

}  // namespace vantorinput
