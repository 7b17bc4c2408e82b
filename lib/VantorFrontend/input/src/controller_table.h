#pragma once

// The open controllers and the motion accumulators, shared by the console input, rumble, event
// handling and sensor processing.

#include <atomic>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "vantorinput/console_input.h"

namespace vantorinput::detail {

struct ControllerTable {
    // Guards `states` (the map itself and each record's controller handle, rumble_failed and gyro
    // deltas) and `polled`. Only the main thread inserts or erases records, so it may keep a
    // pointer to a record after releasing the lock and work on the fields that only it touches
    // (accel, motion, last_sensor_time). Never held while calling into another module's lock
    // except SDL's own, and never together with `motion_mutex`.
    std::mutex controller_mutex;
    std::unordered_map<int32_t, ControllerState> states;
    std::vector<SDL_GameController*> polled;

    // Guards the two mouse delta pairs.
    std::mutex motion_mutex;
    std::array<float, 2> mouse_delta_accum{};
    std::array<float, 2> mouse_delta{};
    std::atomic<int32_t> mouse_wheel_accum{0};
};

ControllerTable& controller_table();

// Under `controller_mutex`; null when there is no record. Lookups never create one, so a handle
// that outlived its controller's removal cannot bring the record back.
ControllerState* find_controller_state_locked(int32_t instance_id);

}  // namespace vantorinput::detail
