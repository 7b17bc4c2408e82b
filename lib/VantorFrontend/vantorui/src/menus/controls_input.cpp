/*
 * Forwards the controls page's questions and commands about players, profiles, bindings and scans
 * to the `vantorinput` functions. The methods keep no state of their own, so an answer is fetched
 * afresh on each call. Callers reach the object through `controls_input()`, which returns the one
 * given to `set_controls_input` or, while that pointer is null, a built-in one. Two methods do
 * more than pass a call on: the idle time of a committed player is computed here, and a player's
 * controller profile is found by way of the player's assignment.
 */
#include "vantorui/controls_input.h"

#include "vantorinput/binding_scan.h"
#include "vantorinput/player_assignment.h"
#include "vantorinput/profiles.h"
#include "vantorui/ui_clock.h"

namespace vantorui {

namespace {

// Returns the function's static pointer by reference, so that `set_controls_input` can write the
// same variable `controls_input` reads. It starts as null, which stands for the built-in object.
ControlsInput*& installed() {
    static ControlsInput* input = nullptr;
    return input;
}

}  // namespace

ControlsInput::~ControlsInput() = default;

bool ControlsInput::is_single_player_mode() const { return vantorinput::is_single_player_mode(); }
std::size_t ControlsInput::get_max_player_count() const { return vantorinput::get_max_player_count(); }

bool ControlsInput::is_player_index_assigned(std::size_t player, bool pending) const {
    return vantorinput::is_player_index_assigned(player, pending);
}
InputDevice ControlsInput::get_player_device(std::size_t player, bool pending) const {
    return vantorinput::get_player_device(player, pending);
}
std::uint64_t ControlsInput::get_player_idle_time(std::size_t player, bool pending) const {
    // A pending player's idle time comes ready from the input library; for a committed one only
    // the time of the last activity is read, and the subtraction happens below.
    if (pending) {
        return vantorinput::get_pending_player_idle_time(player);
    }
    // Both clocks count from the runtime's start.
    const std::uint64_t last = vantorinput::get_player_assignment(player, false).last_activity;
    const auto now = static_cast<std::uint64_t>(ui_clock_ns());
    // The values are unsigned, so activity stamped later than `now` has to give 0 instead of
    // wrapping to a huge idle time. With `now` at 5000 and `last` at 3000 the result is 2000; with
    // `last` at 5001 it is 0.
    return now > last ? now - last : 0;
}
bool ControlsInput::has_enough_players() const { return vantorinput::has_enough_players(); }
bool ControlsInput::has_enough_pending_players() const { return vantorinput::has_enough_pending_players(); }
bool ControlsInput::can_add_pending_player() const { return vantorinput::can_add_pending_player(); }
bool ControlsInput::is_assigning_players() const { return vantorinput::is_assigning_players(); }
bool ControlsInput::is_next_pending_player(std::size_t player) const {
    return vantorinput::is_next_pending_player(player);
}
bool ControlsInput::pending_has_keyboard_player() const { return vantorinput::pending_has_keyboard_player(); }
void ControlsInput::start_player_assignment() { vantorinput::start_player_assignment(); }
void ControlsInput::cancel_player_assignment() { vantorinput::cancel_player_assignment(); }
void ControlsInput::commit_player_assignment() { vantorinput::commit_player_assignment(); }
void ControlsInput::add_pending_keyboard_player() { vantorinput::add_pending_keyboard_player(); }

std::string ControlsInput::get_profile_name(std::int32_t profile) const {
    return vantorinput::get_profile_name(profile);
}
std::int32_t ControlsInput::get_sp_controller_profile_index() const {
    return vantorinput::get_sp_controller_profile_index();
}
std::int32_t ControlsInput::get_sp_keyboard_profile_index() const {
    return vantorinput::get_sp_keyboard_profile_index();
}
std::int32_t ControlsInput::get_player_profile_index(std::size_t player, InputDevice device) const {
    return vantorinput::get_player_profile_index(player, device);
}
void ControlsInput::set_player_profile_index(std::size_t player, std::int32_t profile, InputDevice device) {
    vantorinput::set_player_profile_index(player, profile, device);
}
// Starts from the controller in the committed assignment, not from a device kind as
// `get_player_profile_index` does.
std::int32_t ControlsInput::get_player_controller_profile_index(std::size_t player) const {
    return vantorinput::get_controller_profile_index(vantorinput::get_player_assignment(player, false).controller);
}
std::int32_t ControlsInput::get_or_create_keyboard_mp_profile(std::size_t player) {
    return vantorinput::get_or_create_keyboard_mp_profile(player);
}
std::vector<std::int32_t> ControlsInput::get_custom_profile_indices(InputDevice device) const {
    return vantorinput::get_custom_profile_indices(device);
}

InputField ControlsInput::get_input_binding(std::int32_t profile, GameInput input, std::size_t slot) const {
    return vantorinput::get_input_binding(profile, input, slot);
}
void ControlsInput::clear_input_binding(std::int32_t profile, GameInput input) {
    vantorinput::clear_input_binding(profile, input);
}
void ControlsInput::reset_input_binding(std::int32_t profile, InputDevice device, GameInput input) {
    vantorinput::reset_input_binding(profile, device, input);
}
void ControlsInput::reset_profile_bindings(std::int32_t profile, InputDevice device) {
    vantorinput::reset_profile_bindings(profile, device);
}
// Returns nothing about the outcome. ConfigPageControls polls `is_scanning_input` during its
// updates and reads the bindings again once that is false.
void ControlsInput::start_scanning_input(std::int32_t player, GameInput input, std::int32_t slot, InputDevice device) {
    vantorinput::start_scanning_input(player, input, slot, device);
}
bool ControlsInput::is_scanning_input() const { return vantorinput::is_scanning_input(); }

// The choice is made on each call, so a reference kept across `set_controls_input` may go on
// naming the earlier object.
ControlsInput& controls_input() {
    static ControlsInput mapping;
    ControlsInput* input = installed();
    return input != nullptr ? *input : mapping;
}

// Stores the bare pointer without taking ownership: the object must outlive its use here, and
// passing null brings the built-in one back.
void set_controls_input(ControlsInput* input) { installed() = input; }

}  // namespace vantorui
