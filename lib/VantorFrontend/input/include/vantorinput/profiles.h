#pragma once

// The process-wide profile store and controller links, as free functions over `input_store()`.
// Each call takes the store's one lock (see InputStore), so the main thread, the UI thread and
// the game threads may all use them.

#include "vantorinput/input_store.h"

namespace vantorinput {

// The program's store, over the program's default mappings.
InputStore& input_store();

InputField get_input_binding(int32_t profile, GameInput input, std::size_t slot);
void set_input_binding(int32_t profile, GameInput input, std::size_t slot, InputField field);
void clear_input_binding(int32_t profile, GameInput input);
void reset_input_binding(int32_t profile, InputDevice device, GameInput input);
// The device defaults; a keyboard multiplayer profile of a committed player is cleared instead.
void reset_profile_bindings(int32_t profile, InputDevice device);

int32_t add_input_profile(const std::string& key, const std::string& name, InputDevice device, bool custom);
int32_t find_input_profile(const std::string& key);
const std::string& get_profile_name(int32_t profile);
std::optional<InputProfile> get_input_profile(int32_t profile);
std::vector<int32_t> get_custom_profile_indices(InputDevice device);

void set_player_profile_index(std::size_t player, int32_t profile, InputDevice device);
int32_t get_player_profile_index(std::size_t player, InputDevice device);
int32_t get_sp_controller_profile_index();
int32_t get_sp_keyboard_profile_index();
int32_t get_or_create_keyboard_mp_profile(std::size_t player);

int32_t find_known_controller(const ControllerGuid& guid);
int32_t add_known_controller(const ControllerGuid& guid, int32_t profile);
// -1 for a null controller or one that is not linked yet.
int32_t get_controller_profile_index(SDL_GameController* controller);
int32_t get_or_create_controller_profile(const ControllerGuid& guid);
// The connection rule for a controller just connected, in the current mode.
void link_connected_controller(const ControllerGuid& guid);
void link_pending_controllers();

}  // namespace vantorinput
