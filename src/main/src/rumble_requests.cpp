/*
 * Passes rumble on and off requests on to the input library and stops a motor whose request is not
 * renewed. set_rumble restarts a port's count, rumble_timeout advances it, and the mutex spans
 * send_ too, so calls go out in the order the states change.
 */
#include "main/rumble_requests.h"

#include "vantorinput/rumble.h"

namespace vantor {

void RumbleRequests::set_rumble(int port, bool on) {
    if (port < 0 || port >= port_count) {
        return;
    }
    std::lock_guard lock{mutex_};
    ports_[port] = {on, 0};
    send_(port, on);
}

void RumbleRequests::rumble_timeout() {
    std::lock_guard lock{mutex_};
    for (int port = 0; port < port_count; ++port) {
        Port& state = ports_[port];
        if (!state.on) {
            continue;
        }
        // Incremented before the comparison, so the stop goes out on call timeout_vis + 1 after
        // the last request.
        if (++state.vis_since_request > timeout_vis) {
            state.on = false;
            send_(port, false);
        }
    }
}

namespace {

RumbleRequests& process_rumble() {
    static RumbleRequests requests{
        [](int port, bool on) { vantorinput::set_rumble(static_cast<std::size_t>(port), on); }};
    return requests;
}

}  // namespace

void set_rumble(int port, bool on) { process_rumble().set_rumble(port, on); }
void rumble_timeout() { process_rumble().rumble_timeout(); }

}  // namespace vantor
