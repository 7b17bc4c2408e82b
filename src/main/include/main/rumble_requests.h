#pragma once

// The input record's rumble operation until the gameplay enhancements take it over: the game's
// rumble requests for ports 0-3, forwarded to the input mapping, and stopped by the per-VI
// time-out when the game no longer renews them (a game that stops asking must not leave a motor
// running).

#include <cstdint>
#include <mutex>

namespace vantor {

class RumbleRequests {
public:
    static constexpr int port_count = 4;
    // A request older than this many VIs stops the port's rumble.
    static constexpr std::uint32_t timeout_vis = 6;

    // `send` reaches the controllers (the input mapping's rumble in the program).
    explicit RumbleRequests(void (*send)(int port, bool on)) : send_(send) {}

    // Ports outside 0-3 are ignored.
    void set_rumble(int port, bool on);
    // Once per VI.
    void rumble_timeout();

private:
    void (*send_)(int port, bool on);
    std::mutex mutex_;  // guards the ports: game threads request, the VI thread times out
    struct Port {
        bool on = false;
        std::uint32_t vis_since_request = 0;
    } ports_[port_count];
};

// The process's requests, sent to the input mapping.
void set_rumble(int port, bool on);
void rumble_timeout();

}  // namespace vantor
