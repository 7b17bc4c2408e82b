#pragma once

// The binding profiles, the per-player profile table and the controllers linked to profiles.
//
// The program keeps one store (see profiles.h); tests build their own. Profiles are only ever
// appended: an index stays valid for the whole run, and a profile keeps its key and name.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "vantorinput/controller_identity.h"
#include "vantorinput/default_mappings.h"
#include "vantorinput/game_input.h"

namespace vantorinput {

// Player slots of the profile table.
inline constexpr std::size_t player_slot_count = 128;

inline constexpr int32_t no_profile = -1;

struct InputProfile {
    std::string key;
    std::string name;
    InputDevice device = InputDevice::Controller;
    // Two binding slots per game input, indexed by the input and then the slot.
    std::array<std::array<InputField, 2>, game_input_count> mappings{};
    bool custom = false;
};

struct ControllerEntry {
    ControllerGuid guid;
    int32_t profile_index = no_profile;
};

// A consistent copy of the profiles and controller links, taken under one lock (for saving).
struct InputStoreSnapshot {
    std::vector<InputProfile> profiles;
    std::vector<ControllerEntry> controllers;
};

class InputStore {
public:
    explicit InputStore(DefaultMappings& defaults);
    InputStore(const InputStore&) = delete;
    InputStore& operator=(const InputStore&) = delete;

    DefaultMappings& defaults() const { return defaults_; }

    // Bindings. An input above 23 throws std::out_of_range. A profile index the store did not
    // return, or a slot of 2 or more, reads as the empty binding and is never written.
    InputField get_input_binding(int32_t profile, GameInput input, std::size_t slot) const;
    void set_input_binding(int32_t profile, GameInput input, std::size_t slot, InputField field);
    void clear_input_binding(int32_t profile, GameInput input);
    // Slot 0 and 1 from the device's default list, None where the list is shorter.
    void reset_input_binding(int32_t profile, InputDevice device, GameInput input);
    // The device defaults for every input; except that, with device Keyboard, a keyboard multiplayer
    // profile of one of the first `committed_players` players is cleared instead.
    void reset_profile_bindings(int32_t profile, InputDevice device, std::size_t committed_players);

    // Profiles. Adding an existing key returns its index and changes nothing.
    int32_t add_input_profile(const std::string& key, const std::string& name, InputDevice device, bool custom);
    int32_t find_input_profile(const std::string& key) const;
    // The reference stays valid for the store's life (an empty text for an unknown index).
    const std::string& get_profile_name(int32_t profile) const;
    std::optional<InputProfile> get_input_profile(int32_t profile) const;
    std::size_t get_input_profile_count() const;
    std::vector<int32_t> get_custom_profile_indices(InputDevice device) const;

    // The two built-in single-player profiles ("keyboard_sp", then "controller_sp"), which player 0 uses.
    void add_builtin_profiles();
    int32_t get_sp_controller_profile_index() const;
    int32_t get_sp_keyboard_profile_index() const;

    // Players 0 to 127; a device other than Controller or Keyboard is ignored (set) or gives -1 (get).
    void set_player_profile_index(std::size_t player, int32_t profile, InputDevice device);
    int32_t get_player_profile_index(std::size_t player, InputDevice device) const;
    int32_t get_or_create_keyboard_mp_profile(std::size_t player);

    // Controllers, matched by identity hash.
    int32_t find_known_controller(const ControllerGuid& guid) const;
    // Relinks a known hash (keeping the entry's first serial and numbers) or appends a new entry.
    int32_t add_known_controller(const ControllerGuid& guid, int32_t profile);
    // -1 for the all-zero identity or an unknown controller.
    int32_t get_controller_profile_index(const ControllerGuid& guid) const;
    // The controller's own profile, created with the controller defaults when its key is new.
    int32_t get_or_create_controller_profile(const ControllerGuid& guid);
    // The connection rule: a new controller gets its own profile at once, or, in single-player
    // mode, waits until `link_pending_controllers`. A known one keeps its link.
    void link_connected_controller(const ControllerGuid& guid, bool single_player_mode);
    void link_pending_controllers();
    std::size_t get_pending_controller_count() const;
    std::vector<ControllerEntry> get_known_controllers() const;

    InputStoreSnapshot snapshot() const;

private:
    struct PlayerProfiles {
        int32_t controller = 0;
        int32_t keyboard = 0;
    };

    // Helpers named `_locked` expect `mutex_` held.
    InputProfile* profile_locked(int32_t profile);
    const InputProfile* profile_locked(int32_t profile) const;
    int32_t find_input_profile_locked(const std::string& key) const;
    int32_t add_input_profile_locked(const std::string& key, const std::string& name, InputDevice device, bool custom);
    void reset_input_binding_locked(InputProfile& profile, InputDevice device, GameInput input);
    void reset_profile_to_defaults_locked(InputProfile& profile, InputDevice device);
    int32_t add_known_controller_locked(const ControllerGuid& guid, int32_t profile);
    int32_t get_or_create_controller_profile_locked(const ControllerGuid& guid);

    DefaultMappings& defaults_;

    // The one lock of the store. It guards everything below: the profile records and their key
    // map, the custom lists, the player table, the single-player indices, the known controllers,
    // their map and the pending controllers. Every public member takes it once and never calls
    // out while holding it, except into `defaults_`, whose own lock is therefore always taken
    // second. Records live in a deque, so a name reference handed out survives later appends.
    mutable std::mutex mutex_;
    std::deque<InputProfile> profiles_;
    std::unordered_map<std::string, int32_t> profile_key_index_;
    std::vector<int32_t> controller_custom_profiles_;
    std::vector<int32_t> keyboard_custom_profiles_;
    std::array<PlayerProfiles, player_slot_count> player_profiles_{};
    int32_t sp_keyboard_profile_ = no_profile;
    int32_t sp_controller_profile_ = no_profile;

    std::vector<ControllerEntry> known_controllers_;
    std::unordered_map<uint64_t, std::size_t> known_controller_index_;
    std::unordered_map<uint64_t, ControllerGuid> pending_controllers_;
};

std::string get_keyboard_mp_profile_key(std::size_t player);
std::string get_keyboard_mp_profile_name(std::size_t player);

}  // namespace vantorinput
