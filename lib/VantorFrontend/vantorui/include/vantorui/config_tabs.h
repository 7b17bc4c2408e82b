#pragma once

// The program's own pages of the configuration modal: "General" and "Sound", whose edits take
// effect at once, "Graphics", whose edits wait for Apply and then reach the renderer, and
// "Controls", which saves "controls.json" whenever it is left. Start-up creates them in the tab
// order General, Graphics, Controls, Sound and may append options to the stores it gets back.
//
// The accessors run on any thread (the input mapping, the audio output, the UI frame): they read
// copies that the options' change callbacks keep, never the stores themselves. Each throws its
// page's "has not been created yet" error before its creator ran, and std::bad_variant_access for
// an option the page does not have.

#include <cstdint>
#include <string>

#include "vantorui/config_menu.h"

namespace vantorui::config {

struct GeneralTabOptions {
    bool rumble_option = false;  // "rumble_strength"
    bool gyro_option = false;    // "gyro_sensitivity"
    bool mouse_option = false;   // "mouse_sensitivity"
};

Config& create_general_tab(const GeneralTabOptions& options, const std::string& tab_name);
Config& create_sound_tab(const std::string& tab_name);
// The tab's page is the controls page (controls_page.h).
void create_controls_tab(const std::string& tab_name);
Config& create_graphics_tab(const std::string& tab_name);

Config& get_general_config();
bool has_rumble_strength_option();
double get_rumble_strength();  // 0 to 100, as stored
bool has_mouse_sensitivity_option();
double get_mouse_sensitivity();
double get_joystick_deadzone();
bool get_background_input_mode();  // the choice On
bool get_debug_mode();
double get_main_volume();

Config& get_graphics_config();
// The pending value for a pending change, else the value in effect.
ConfigValue get_graphics_option_value(std::string_view id, vantor::config::OptionChangeContext context);
// Hands the values in effect to the runtime as its graphics configuration.
void apply_graphics_options();
// The downsampling row's note for the resolution, from the downsampling value of the context.
void update_downsampling_text(std::uint32_t resolution, vantor::config::OptionChangeContext context);
std::string refresh_rate_description(std::uint32_t rate);

// Called off the UI thread (the main thread's event pump, the renderer); each change is queued and
// made at the UI's next frame.
// F11 or Alt+Enter: flips the window mode in effect, applies that option alone and saves it.
void toggle_fullscreen();
// The window became fullscreen or left it, by whatever route (the toggle, the window manager, SDL):
// the window mode follows as the toggle sets it, unless it holds that mode already.
void window_mode_changed(bool fullscreen);
// Whether the device can place MSAA samples, with the highest level it offers (0 none, 1 2x, 2 4x,
// 3 8x).
void set_msaa_availability(bool sample_positions_supported, std::int32_t max_msaa);
// The display's refresh rate, into the frame rate options' descriptions.
void update_refresh_rate_description(std::uint32_t rate);

}  // namespace vantorui::config
