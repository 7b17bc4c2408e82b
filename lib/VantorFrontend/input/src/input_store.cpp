/*
 * Stores input profiles, the profiles assigned to each player and the controllers already seen,
 * all guarded by one mutex. Public methods take the lock and share work through the _locked
 * methods, which expect it to be held already. Profiles are referred to by their position in
 * profiles_, where they are only appended here, so an index stays valid once handed out. New
 * profiles start with empty mappings; resetting one copies bindings from the default tables, which
 * also freezes those tables against later changes.
 */
#include "vantorinput/input_store.h"

#include "game_input_index.h"

namespace vantorinput {

namespace {

const std::string empty_text;

}  // namespace

// The key counts players from 0 and the display name from 1: player 0 has the key
// keyboard_mp_player_0 and the name Keyboard (Player 1). reset_profile_bindings recognises these
// profiles by this key.
std::string get_keyboard_mp_profile_key(std::size_t player) { return "keyboard_mp_player_" + std::to_string(player); }

std::string get_keyboard_mp_profile_name(std::size_t player) {
    return "Keyboard (Player " + std::to_string(player + 1) + ")";
}

InputStore::InputStore(DefaultMappings& defaults) : defaults_(defaults) {}

// Turns an index into a record, or null if it is negative or past the end. Callers must hold
// mutex_ for as long as they use the pointer.
InputProfile* InputStore::profile_locked(int32_t profile) {
    return profile >= 0 && static_cast<std::size_t>(profile) < profiles_.size() ? &profiles_[profile] : nullptr;
}

// Reuses the bounds check of the other overload, which changes nothing, and hands the result back
// as const.
const InputProfile* InputStore::profile_locked(int32_t profile) const {
    return const_cast<InputStore*>(this)->profile_locked(profile);
}

// A bad input throws before the lock is taken, but an unknown profile or a slot above 1 just gives
// an unbound field. set_input_binding splits the cases the same way and ignores the latter.
InputField InputStore::get_input_binding(int32_t profile, GameInput input, std::size_t slot) const {
    const std::size_t index = checked_game_input_index(input);
    std::lock_guard lock(mutex_);
    const InputProfile* record = profile_locked(profile);
    return record != nullptr && slot < 2 ? record->mappings[index][slot] : InputField{};
}

void InputStore::set_input_binding(int32_t profile, GameInput input, std::size_t slot, InputField field) {
    const std::size_t index = checked_game_input_index(input);
    std::lock_guard lock(mutex_);
    if (InputProfile* record = profile_locked(profile); record != nullptr && slot < 2) {
        record->mappings[index][slot] = field;
    }
}

void InputStore::clear_input_binding(int32_t profile, GameInput input) {
    const std::size_t index = checked_game_input_index(input);
    std::lock_guard lock(mutex_);
    if (InputProfile* record = profile_locked(profile)) {
        // Empties both slots at once; to unbind a single slot, pass a default InputField to
        // set_input_binding.
        record->mappings[index] = {};
    }
}

// Overwrites both slots, so a short default list also clears what was bound before. With the
// built-in defaults, C_UP on a controller fills both slots, while on a keyboard it fills the first
// and empties the second. The input is not range-checked here, so callers must do that. The device
// argument picks the defaults; the profile's own device is not looked at.
void InputStore::reset_input_binding_locked(InputProfile& profile, InputDevice device, GameInput input) {
    const std::vector<InputField>& list = defaults_.get(device, input);
    auto& slots = profile.mappings[static_cast<std::size_t>(input)];
    slots[0] = list.size() > 0 ? list[0] : InputField{};
    slots[1] = list.size() > 1 ? list[1] : InputField{};
}

void InputStore::reset_profile_to_defaults_locked(InputProfile& profile, InputDevice device) {
    for (std::size_t i = 0; i < game_input_count; ++i) {
        reset_input_binding_locked(profile, device, static_cast<GameInput>(i));
    }
}

void InputStore::reset_input_binding(int32_t profile, InputDevice device, GameInput input) {
    // Called only for its exception: the locked helper indexes the mappings unchecked.
    checked_game_input_index(input);
    std::lock_guard lock(mutex_);
    if (InputProfile* record = profile_locked(profile)) {
        reset_input_binding_locked(*record, device, input);
    }
}

void InputStore::reset_profile_bindings(int32_t profile, InputDevice device, std::size_t committed_players) {
    std::lock_guard lock(mutex_);
    InputProfile* record = profile_locked(profile);
    if (record == nullptr) {
        return;
    }
    if (device == InputDevice::Keyboard) {
        // A keyboard player's own profile starts empty rather than as a copy of the single-player keys.
        for (std::size_t player = 0; player < committed_players; ++player) {
            // With committed_players at 2, the profiles keyed keyboard_mp_player_0 and
            // keyboard_mp_player_1 are emptied, while keyboard_mp_player_2 falls through and gets
            // the keyboard defaults.
            if (find_input_profile_locked(get_keyboard_mp_profile_key(player)) == profile) {
                record->mappings = {};
                return;
            }
        }
    }
    reset_profile_to_defaults_locked(*record, device);
}

int32_t InputStore::find_input_profile_locked(const std::string& key) const {
    const auto found = profile_key_index_.find(key);
    return found != profile_key_index_.end() ? found->second : no_profile;
}

// Keys are unique: if the key exists, its index is returned and the name, device and custom
// arguments are ignored. This is what makes repeated get-or-create calls harmless to an existing
// profile's bindings.
int32_t InputStore::add_input_profile_locked(const std::string& key, const std::string& name, InputDevice device,
                                             bool custom) {
    if (const int32_t existing = find_input_profile_locked(key); existing != no_profile) {
        return existing;
    }
    // Read before the push, the size is the position the new record will take.
    const auto index = static_cast<int32_t>(profiles_.size());
    profiles_.push_back(InputProfile{.key = key, .name = name, .device = device, .mappings = {}, .custom = custom});
    profile_key_index_.emplace(key, index);
    // Only custom profiles are listed per device, in the order they were added; built-in,
    // controller and multiplayer profiles made here pass false and are reachable by key or index
    // only.
    if (custom && device == InputDevice::Controller) {
        controller_custom_profiles_.push_back(index);
    } else if (custom && device == InputDevice::Keyboard) {
        keyboard_custom_profiles_.push_back(index);
    }
    return index;
}

int32_t InputStore::add_input_profile(const std::string& key, const std::string& name, InputDevice device,
                                      bool custom) {
    std::lock_guard lock(mutex_);
    return add_input_profile_locked(key, name, device, custom);
}

int32_t InputStore::find_input_profile(const std::string& key) const {
    std::lock_guard lock(mutex_);
    return find_input_profile_locked(key);
}

const std::string& InputStore::get_profile_name(int32_t profile) const {
    std::lock_guard lock(mutex_);
    const InputProfile* record = profile_locked(profile);
    return record != nullptr ? record->name : empty_text;
}

std::optional<InputProfile> InputStore::get_input_profile(int32_t profile) const {
    std::lock_guard lock(mutex_);
    const InputProfile* record = profile_locked(profile);
    return record != nullptr ? std::optional<InputProfile>(*record) : std::nullopt;
}

std::size_t InputStore::get_input_profile_count() const {
    std::lock_guard lock(mutex_);
    return profiles_.size();
}

std::vector<int32_t> InputStore::get_custom_profile_indices(InputDevice device) const {
    std::lock_guard lock(mutex_);
    switch (device) {
        case InputDevice::Controller:
            return controller_custom_profiles_;
        case InputDevice::Keyboard:
            return keyboard_custom_profiles_;
        default:
            return {};
    }
}

// Calling this again finds the same two profiles by key, but points player slot 0 back at them,
// undoing any other assignment. It leaves the mappings of new profiles empty;
// reset_profile_bindings fills them.
void InputStore::add_builtin_profiles() {
    std::lock_guard lock(mutex_);
    sp_keyboard_profile_ = add_input_profile_locked("keyboard_sp", "Keyboard (SP)", InputDevice::Keyboard, false);
    sp_controller_profile_ =
        add_input_profile_locked("controller_sp", "Controller (SP)", InputDevice::Controller, false);
    player_profiles_[0] = {.controller = sp_controller_profile_, .keyboard = sp_keyboard_profile_};
}

int32_t InputStore::get_sp_controller_profile_index() const {
    std::lock_guard lock(mutex_);
    return sp_controller_profile_;
}

int32_t InputStore::get_sp_keyboard_profile_index() const {
    std::lock_guard lock(mutex_);
    return sp_keyboard_profile_;
}

// The profile index is stored without checking that it exists, and an out-of-range player or
// another device is ignored.
void InputStore::set_player_profile_index(std::size_t player, int32_t profile, InputDevice device) {
    std::lock_guard lock(mutex_);
    if (player >= player_slot_count) {
        return;
    }
    if (device == InputDevice::Controller) {
        player_profiles_[player].controller = profile;
    } else if (device == InputDevice::Keyboard) {
        player_profiles_[player].keyboard = profile;
    }
}

int32_t InputStore::get_player_profile_index(std::size_t player, InputDevice device) const {
    std::lock_guard lock(mutex_);
    if (player >= player_slot_count) {
        return no_profile;
    }
    switch (device) {
        case InputDevice::Controller:
            return player_profiles_[player].controller;
        case InputDevice::Keyboard:
            return player_profiles_[player].keyboard;
        default:
            return no_profile;
    }
}

int32_t InputStore::get_or_create_keyboard_mp_profile(std::size_t player) {
    std::lock_guard lock(mutex_);
    return add_input_profile_locked(get_keyboard_mp_profile_key(player), get_keyboard_mp_profile_name(player),
                                    InputDevice::Keyboard, false);
}

// The result is a position in the list that get_known_controllers returns, not a profile index; -1
// means not known.
int32_t InputStore::find_known_controller(const ControllerGuid& guid) const {
    std::lock_guard lock(mutex_);
    const auto found = known_controller_index_.find(guid.hash);
    return found != known_controller_index_.end() ? static_cast<int32_t>(found->second) : -1;
}

// Controllers are identified by guid.hash alone. Adding a known one again changes only its profile
// and keeps its position, so the list never holds two entries for one hash.
int32_t InputStore::add_known_controller_locked(const ControllerGuid& guid, int32_t profile) {
    if (const auto found = known_controller_index_.find(guid.hash); found != known_controller_index_.end()) {
        known_controllers_[found->second].profile_index = profile;
        return static_cast<int32_t>(found->second);
    }
    known_controllers_.push_back({.guid = guid, .profile_index = profile});
    known_controller_index_.emplace(guid.hash, known_controllers_.size() - 1);
    return static_cast<int32_t>(known_controllers_.size() - 1);
}

int32_t InputStore::add_known_controller(const ControllerGuid& guid, int32_t profile) {
    std::lock_guard lock(mutex_);
    return add_known_controller_locked(guid, profile);
}

int32_t InputStore::get_controller_profile_index(const ControllerGuid& guid) const {
    // A zero hash counts as no controller, so it never yields a profile, even if one was recorded
    // under it.
    if (guid.hash == 0) {
        return no_profile;
    }
    std::lock_guard lock(mutex_);
    const auto found = known_controller_index_.find(guid.hash);
    return found != known_controller_index_.end() ? known_controllers_[found->second].profile_index : no_profile;
}

int32_t InputStore::get_or_create_controller_profile_locked(const ControllerGuid& guid) {
    const std::string key = make_controller_profile_key(guid);
    // Checked here as well as in add_input_profile_locked, because that method doesn't tell
    // whether the profile is new. Without this early return, the reset below would wipe the
    // bindings of an existing profile.
    if (const int32_t existing = find_input_profile_locked(key); existing != no_profile) {
        return existing;
    }
    const int32_t index = add_input_profile_locked(key, "Controller", InputDevice::Controller, false);
    reset_profile_to_defaults_locked(profiles_[index], InputDevice::Controller);
    return index;
}

int32_t InputStore::get_or_create_controller_profile(const ControllerGuid& guid) {
    std::lock_guard lock(mutex_);
    return get_or_create_controller_profile_locked(guid);
}

// A controller already known keeps the profile it has. In single-player mode a new one is only
// queued, and no profile is made until link_pending_controllers runs; queuing the same hash twice
// leaves one entry.
void InputStore::link_connected_controller(const ControllerGuid& guid, bool single_player_mode) {
    std::lock_guard lock(mutex_);
    if (known_controller_index_.contains(guid.hash)) {
        return;
    }
    if (single_player_mode) {
        pending_controllers_.insert_or_assign(guid.hash, guid);
        return;
    }
    add_known_controller_locked(guid, get_or_create_controller_profile_locked(guid));
}

void InputStore::link_pending_controllers() {
    std::lock_guard lock(mutex_);
    for (const auto& [hash, guid] : pending_controllers_) {
        add_known_controller_locked(guid, get_or_create_controller_profile_locked(guid));
    }
    // Cleared only after the loop, which iterates over this same container.
    pending_controllers_.clear();
}

std::size_t InputStore::get_pending_controller_count() const {
    std::lock_guard lock(mutex_);
    return pending_controllers_.size();
}

std::vector<ControllerEntry> InputStore::get_known_controllers() const {
    std::lock_guard lock(mutex_);
    return known_controllers_;
}

// Both lists are copied under one lock, so the profile indexes in the controller entries match the
// profiles in the same snapshot. Separate getter calls could have a change fall between them.
InputStoreSnapshot InputStore::snapshot() const {
    std::lock_guard lock(mutex_);
    return {.profiles = {profiles_.begin(), profiles_.end()}, .controllers = known_controllers_};
}

}  // namespace vantorinput
