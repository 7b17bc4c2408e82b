/*
 * Gives the program one shared InputStore and wraps its methods as free functions. Most wrappers
 * only pass their arguments on; the others add something the store is not given otherwise, such as
 * the player count, the single-player mode or the GUID of an SDL controller. Player assignment
 * calls in here to set profiles, and some functions here ask it for its state in return, so the
 * order in which the two take their locks matters.
 */
#include "vantorinput/profiles.h"

#include "vantorinput/player_assignment.h"

namespace vantorinput {

// The store is created from the default mappings on the first call, and every later call returns
// the same object.
InputStore& input_store() {
    static InputStore store(default_mappings());
    return store;
}

InputField get_input_binding(int32_t profile, GameInput input, std::size_t slot) {
    return input_store().get_input_binding(profile, input, slot);
}

void set_input_binding(int32_t profile, GameInput input, std::size_t slot, InputField field) {
    input_store().set_input_binding(profile, input, slot, field);
}

void clear_input_binding(int32_t profile, GameInput input) { input_store().clear_input_binding(profile, input); }

void reset_input_binding(int32_t profile, InputDevice device, GameInput input) {
    input_store().reset_input_binding(profile, device, input);
}

// get_player_count takes and releases the player lock before the store is entered, so the two
// locks are not nested. Calling this with the player lock already held would deadlock, as that
// mutex is not recursive.
void reset_profile_bindings(int32_t profile, InputDevice device) {
    input_store().reset_profile_bindings(profile, device, get_player_count());
}

int32_t add_input_profile(const std::string& key, const std::string& name, InputDevice device, bool custom) {
    return input_store().add_input_profile(key, name, device, custom);
}

int32_t find_input_profile(const std::string& key) { return input_store().find_input_profile(key); }

const std::string& get_profile_name(int32_t profile) { return input_store().get_profile_name(profile); }

std::optional<InputProfile> get_input_profile(int32_t profile) { return input_store().get_input_profile(profile); }

std::vector<int32_t> get_custom_profile_indices(InputDevice device) {
    return input_store().get_custom_profile_indices(device);
}

void set_player_profile_index(std::size_t player, int32_t profile, InputDevice device) {
    input_store().set_player_profile_index(player, profile, device);
}

int32_t get_player_profile_index(std::size_t player, InputDevice device) {
    return input_store().get_player_profile_index(player, device);
}

int32_t get_sp_controller_profile_index() { return input_store().get_sp_controller_profile_index(); }

int32_t get_sp_keyboard_profile_index() { return input_store().get_sp_keyboard_profile_index(); }

int32_t get_or_create_keyboard_mp_profile(std::size_t player) {
    return input_store().get_or_create_keyboard_mp_profile(player);
}

int32_t find_known_controller(const ControllerGuid& guid) { return input_store().find_known_controller(guid); }

int32_t add_known_controller(const ControllerGuid& guid, int32_t profile) {
    return input_store().add_known_controller(guid, profile);
}

// A null controller has no GUID to look up, so it yields no_profile without reaching the store.
// Commit treats a negative result as nothing to assign.
int32_t get_controller_profile_index(SDL_GameController* controller) {
    return controller != nullptr ? input_store().get_controller_profile_index(get_controller_guid(controller))
                                 : no_profile;
}

int32_t get_or_create_controller_profile(const ControllerGuid& guid) {
    return input_store().get_or_create_controller_profile(guid);
}

// The mode is read at the moment of the call, so the same controller may be handled differently
// before and after a mode switch.
void link_connected_controller(const ControllerGuid& guid) {
    input_store().link_connected_controller(guid, is_single_player_mode());
}

// Called by set_single_player_mode when single-player mode is left.
void link_pending_controllers() { input_store().link_pending_controllers(); }

}  // namespace vantorinput
