#pragma once

// What one console controller port reports, made from the host's keyboard, mouse and game
// controllers through the players' binding profiles, and the record of every open controller.
//
// Threads: the main thread adds and removes controllers while it pumps events; a game thread
// polls and reads the ports; the VI thread sends rumble; the UI thread looks controllers up.

#include <cstddef>
#include <cstdint>

#include "vantorinput/game_input.h"
#include "vantorinput/motion.h"

typedef struct _SDL_GameController SDL_GameController;

namespace vantorinput {

struct ControllerState {
    SDL_GameController* controller = nullptr;
    Vec3 accel{};  // latest accelerometer sample, g
    MotionState motion;
    uint32_t last_sensor_time = 0;  // ms timestamp of the last gyro event
    std::array<float, 2> gyro_delta{};
    std::array<float, 2> gyro_delta_accum{};
    bool rumble_failed = false;
};

// Where `poll_input` takes the keyboard, modifier and mouse-button state from: SDL, unless a test
// installs its own. The keyboard array must stay valid until the next poll.
struct HostInputSource {
    const uint8_t* (*keyboard_state)(int* key_count);
    uint32_t (*modifier_state)();
    uint32_t (*mouse_buttons)();
};
HostInputSource sdl_host_input_source();
void set_host_input_source(const HostInputSource& source);

// The runtime's poll callback: takes the host snapshot, rebuilds the list of open controllers
// and moves the gyro and mouse accumulators into their per-poll values.
void poll_input();

// Buttons in the console's bit layout and the stick in -1..1 (+x right, +y up). Always true.
bool get_n64_input(int port, uint16_t* buttons, float* x, float* y);

float get_input_field_value(int player, InputField field);
bool get_controller_button(int player, int button);
// `axis` is +(SDL axis + 1) for the positive direction and -(SDL axis + 1) for the negative one.
float get_controller_axis(int player, int axis);
float get_analog_input_value(int player, const std::array<InputField, 2>& bindings);
bool get_digital_input_value(int player, const std::array<InputField, 2>& bindings);
// A square (per-axis) deadzone of the configured percentage, the rest stretched to full scale.
void apply_joystick_deadzone(float x, float y, float* out_x, float* out_y);
void get_n64_buttons(uint16_t* buttons, int player, int32_t profile);

bool is_ui_capturing_input();
// While true, navigation events are kept from the UI: presses join players or answer a scan.
bool is_capturing_input();

// Null when there is no record for the instance id.
SDL_GameController* get_controller_from_instance_id(int32_t instance_id);

// The device-added and device-removed handlers' halves.
void add_controller(int32_t instance_id, SDL_GameController* controller);
void remove_controller(int32_t instance_id);

void add_mouse_delta(float x, float y);
void add_mouse_wheel_delta(int32_t steps);
// Adds to the controller's gyro accumulator; nothing for an instance id without a record.
void add_gyro_delta(int32_t instance_id, float x, float y);

}  // namespace vantorinput
