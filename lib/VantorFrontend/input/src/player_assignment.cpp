/*
 * Keeps two player lists, the committed one that the rest of the program plays with and a pending
 * one that is filled while players press buttons to join. Starting an assignment empties the
 * pending list, SDL events add to it, and a commit copies it over the committed list and then
 * gives each player a profile. Commit and cancel do not close the dialog themselves: they raise a
 * flag that the next SDL event picks up. A single mutex guards the lists, while the single-player
 * switch is a separate atomic.
 */
#include "vantorinput/player_assignment.h"

#include <SDL.h>

#include <array>
#include <atomic>
#include <mutex>

#include "halvane/time.h"
#include "vantorinput/console_input.h"
#include "vantorinput/frontend_hooks.h"
#include "vantorinput/profiles.h"

namespace vantorinput {
namespace {

// Players fill the slots from the front, so valid entries are those below count. The rest keep
// their default values.
struct PlayerList {
    std::array<PlayerAssignment, max_player_slots> slots{};
    std::size_t count = 0;
};

struct Players {
    // Guards everything below. Held only for copies and small updates: nothing is called out
    // while it is held except the clock.
    std::mutex mutex;
    PlayerList committed;
    PlayerList pending;
    bool assigning = false;
    // One-shot flag: set by commit and cancel, cleared by the event handler when it closes the
    // dialog.
    bool close_requested = false;
    std::size_t min_players = 1;
    std::size_t max_players = 4;
};

// Built on first use, which C++ makes safe across threads and independent of the order of static
// initialization.
Players& players() {
    static Players state;
    return state;
}

std::atomic<bool> single_player_mode{false};

uint64_t now() { return static_cast<uint64_t>(halvane::elapsed_since_start()); }

// The controller is tested first, so it wins if a slot also has its keyboard flag set.
InputDevice device_of(const PlayerAssignment& slot) {
    if (slot.controller != nullptr) {
        return InputDevice::Controller;
    }
    return slot.keyboard ? InputDevice::Keyboard : InputDevice::None;
}

// The caller must hold the mutex, which is not recursive. A full list is left as it is, without an
// error.
void add_pending_keyboard_player_locked(Players& state) {
    if (state.pending.count < max_player_slots) {
        state.pending.slots[state.pending.count++] = {.controller = nullptr, .keyboard = true, .last_activity = now()};
    }
}

bool is_arrow_key(SDL_Scancode key) {
    return key == SDL_SCANCODE_RIGHT || key == SDL_SCANCODE_LEFT || key == SDL_SCANCODE_DOWN || key == SDL_SCANCODE_UP;
}

}  // namespace

bool is_single_player_mode() { return single_player_mode.load(); }

// Controllers are linked only on the change from single-player to multiplayer, and before the new
// mode is stored, so the old mode is still visible during the linking. Setting the same mode again
// links nothing.
void set_single_player_mode(bool single_player) {
    if (!single_player && single_player_mode.load()) {
        link_pending_controllers();
    }
    single_player_mode.store(single_player);
}

// Single-player mode answers 1 without taking the lock, whatever max_players holds.
std::size_t get_max_player_count() {
    if (is_single_player_mode()) {
        return 1;
    }
    std::lock_guard lock(players().mutex);
    return players().max_players;
}

std::size_t get_player_count() {
    std::lock_guard lock(players().mutex);
    return players().committed.count;
}

// Checked against the slot array only, not against count, so an index past the last player returns
// an unused slot.
PlayerAssignment get_player_assignment(std::size_t player, bool pending) {
    if (player >= max_player_slots) {
        return {};
    }
    std::lock_guard lock(players().mutex);
    return (pending ? players().pending : players().committed).slots[player];
}

bool is_player_index_assigned(std::size_t index, bool pending) {
    std::lock_guard lock(players().mutex);
    return index < max_player_slots && index < (pending ? players().pending : players().committed).count;
}

// Unlike get_player_assignment, this also checks count and reports None for a slot nobody has
// taken.
InputDevice get_player_device(std::size_t player, bool pending) {
    std::lock_guard lock(players().mutex);
    const PlayerList& list = pending ? players().pending : players().committed;
    if (player >= max_player_slots || player >= list.count) {
        return InputDevice::None;
    }
    return device_of(list.slots[player]);
}

bool has_enough_players() {
    std::lock_guard lock(players().mutex);
    return players().committed.count >= players().min_players;
}

// Clears only the pending list. The committed players stay in force until a commit replaces them.
void start_player_assignment() {
    std::lock_guard lock(players().mutex);
    players().assigning = true;
    players().pending = {};
}

void cancel_player_assignment() {
    std::lock_guard lock(players().mutex);
    players().assigning = false;
    players().close_requested = true;
}

// Replaces the committed list under the lock, then works through a local copy to set profiles. A
// later change to either list does not affect the loop.
void commit_player_assignment() {
    PlayerList committed;
    {
        std::lock_guard lock(players().mutex);
        Players& state = players();
        state.assigning = false;
        state.close_requested = true;
        state.committed = state.pending;
        committed = state.committed;
    }
    // The profile store has its own lock; the copy keeps the two locks apart.
    for (std::size_t i = 0; i < committed.count; ++i) {
        const PlayerAssignment& slot = committed.slots[i];
        if (slot.controller != nullptr) {
            const int32_t profile = get_controller_profile_index(slot.controller);
            // A negative index means there is no profile to assign, so the player's current choice
            // is not touched.
            if (profile >= 0) {
                set_player_profile_index(i, profile, InputDevice::Controller);
            }
        } else {
            // A slot without a controller counts as a keyboard player and gets the keyboard
            // profile kept for that player index.
            set_player_profile_index(i, get_or_create_keyboard_mp_profile(i), InputDevice::Keyboard);
        }
    }
}

bool is_assigning_players() {
    std::lock_guard lock(players().mutex);
    return players().assigning;
}

bool has_enough_pending_players() {
    std::lock_guard lock(players().mutex);
    return players().pending.count >= players().min_players;
}

bool can_add_pending_player() {
    std::lock_guard lock(players().mutex);
    return players().assigning && players().pending.count < players().min_players;
}

// Players join in slot order, so the next one to join has the index equal to count: with two
// joined, index 2.
bool is_next_pending_player(std::size_t index) {
    std::lock_guard lock(players().mutex);
    return players().assigning && index == players().pending.count;
}

bool pending_has_keyboard_player() {
    std::lock_guard lock(players().mutex);
    for (const PlayerAssignment& slot : players().pending.slots) {
        if (slot.keyboard) {
            return true;
        }
    }
    return false;
}

// Measured from the player's last activity, in the units of the clock behind now(). An index
// nobody has taken gives 0.
uint64_t get_pending_player_idle_time(std::size_t player) {
    std::lock_guard lock(players().mutex);
    if (player >= max_player_slots || player >= players().pending.count) {
        return 0;
    }
    return now() - players().pending.slots[player].last_activity;
}

void add_pending_keyboard_player() {
    std::lock_guard lock(players().mutex);
    add_pending_keyboard_player_locked(players());
}

// A pending close request is served first, and the event that carries it is not used for joining.
// Otherwise events matter only while an assignment runs: a controller button or a key either
// refreshes its player's activity time or adds a new player at the end of the list.
void handle_player_assignment_event(const SDL_Event& event) {
    bool close_modal = false;
    {
        std::unique_lock lock(players().mutex);
        Players& state = players();
        if (state.close_requested) {
            state.close_requested = false;
            close_modal = true;
        } else if (!state.assigning) {
            return;
        } else if (event.type == SDL_CONTROLLERBUTTONDOWN) {
            // The lookup belongs to another module, so it runs without this lock. Another thread
            // may end the assignment in that gap, hence the second check of assigning.
            lock.unlock();
            SDL_GameController* controller = get_controller_from_instance_id(event.cbutton.which);
            lock.lock();
            if (!state.assigning) {
                return;
            }
            // Unused slots are searched too, so a press from a controller without a record (null)
            // matches one of them and joins nobody.
            for (PlayerAssignment& slot : state.pending.slots) {
                if (slot.controller == controller) {
                    slot.last_activity = now();
                    return;
                }
            }
            if (state.pending.count < max_player_slots) {
                state.pending.slots[state.pending.count++] = {
                    .controller = controller, .keyboard = false, .last_activity = now()};
            }
            return;
        } else if (event.type == SDL_KEYDOWN) {
            const SDL_Scancode key = event.key.keysym.scancode;
            // Arrow keys neither join a player nor refresh the activity time.
            if (is_arrow_key(key)) {
                return;
            }
            if (key == SDL_SCANCODE_ESCAPE) {
                state.assigning = false;
                return;
            }
            // At most one keyboard player joins this way. A further key press only marks the
            // existing one as active.
            bool has_keyboard = false;
            for (PlayerAssignment& slot : state.pending.slots) {
                if (slot.keyboard) {
                    has_keyboard = true;
                    if (slot.controller == nullptr) {
                        slot.last_activity = now();
                    }
                }
            }
            if (!has_keyboard) {
                add_pending_keyboard_player_locked(state);
            }
            return;
        } else {
            return;
        }
    }
    // The hooks run after the lock is released, so they may call back into the functions above
    // without deadlocking.
    if (close_modal) {
        frontend_hooks().close_assign_players_modal();
        frontend_hooks().request_controls_update();
    }
}

}  // namespace vantorinput
