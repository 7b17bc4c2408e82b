#pragma once

// What the controls page, the player cards and the player-assignment modal ask of the input
// mapping (`vantorinput`): the mode, the players of the committed and pending lists, the profiles
// and their bindings, the binding scan. The default answers are the input mapping's own; tests put
// a stand-in of their own in its place. The names and texts of the game inputs are fixed tables
// and are read from the input mapping directly.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vantorinput/game_input.h"

namespace vantorui {

using vantorinput::GameInput;
using vantorinput::InputDevice;
using vantorinput::InputField;

class ControlsInput {
public:
    virtual ~ControlsInput();

    virtual bool is_single_player_mode() const;
    virtual std::size_t get_max_player_count() const;

    // Players; `pending` picks the list an assignment collects, else the committed one.
    virtual bool is_player_index_assigned(std::size_t player, bool pending) const;
    virtual InputDevice get_player_device(std::size_t player, bool pending) const;
    // Nanoseconds since the player's device last reported activity.
    virtual std::uint64_t get_player_idle_time(std::size_t player, bool pending) const;
    virtual bool has_enough_players() const;
    virtual bool has_enough_pending_players() const;
    virtual bool can_add_pending_player() const;
    virtual bool is_assigning_players() const;
    virtual bool is_next_pending_player(std::size_t player) const;
    virtual bool pending_has_keyboard_player() const;
    virtual void start_player_assignment();
    virtual void cancel_player_assignment();
    virtual void commit_player_assignment();
    virtual void add_pending_keyboard_player();

    // Profiles.
    virtual std::string get_profile_name(std::int32_t profile) const;
    virtual std::int32_t get_sp_controller_profile_index() const;
    virtual std::int32_t get_sp_keyboard_profile_index() const;
    virtual std::int32_t get_player_profile_index(std::size_t player, InputDevice device) const;
    virtual void set_player_profile_index(std::size_t player, std::int32_t profile, InputDevice device);
    // The profile linked to the committed player's controller; -1 when there is none.
    virtual std::int32_t get_player_controller_profile_index(std::size_t player) const;
    virtual std::int32_t get_or_create_keyboard_mp_profile(std::size_t player);
    virtual std::vector<std::int32_t> get_custom_profile_indices(InputDevice device) const;

    // Bindings and the scan.
    virtual InputField get_input_binding(std::int32_t profile, GameInput input, std::size_t slot) const;
    virtual void clear_input_binding(std::int32_t profile, GameInput input);
    virtual void reset_input_binding(std::int32_t profile, InputDevice device, GameInput input);
    virtual void reset_profile_bindings(std::int32_t profile, InputDevice device);
    virtual void start_scanning_input(std::int32_t player, GameInput input, std::int32_t slot, InputDevice device);
    virtual bool is_scanning_input() const;
};

// UI thread. Null puts the input mapping back.
ControlsInput& controls_input();
void set_controls_input(ControlsInput* input);

}  // namespace vantorui
