#pragma once

// The mode (one player on every device, or one device per player) and the players: the
// committed list that the ports follow, and the pending list that an assignment collects while
// players join by pressing a button or a key.
//
// One lock guards the lists, flags and limits, so the main thread (joins), the UI thread (start,
// commit, cancel, player cards), the game threads and the VI thread (reads) can share them.

#include <cstddef>
#include <cstdint>

#include "vantorinput/game_input.h"

typedef struct _SDL_GameController SDL_GameController;
typedef union SDL_Event SDL_Event;

namespace vantorinput {

inline constexpr std::size_t max_player_slots = 128;

struct PlayerAssignment {
    SDL_GameController* controller = nullptr;  // null for the keyboard or an empty slot
    bool keyboard = false;
    uint64_t last_activity = 0;  // ns since the runtime started
};

bool is_single_player_mode();
// Leaving single-player mode first links the controllers met during it to their own profiles.
void set_single_player_mode(bool single_player);
std::size_t get_max_player_count();

std::size_t get_player_count();
// A copy of one slot, so that a concurrent commit cannot tear it. Slots at and beyond 128 read
// as empty.
PlayerAssignment get_player_assignment(std::size_t player, bool pending);
bool is_player_index_assigned(std::size_t index, bool pending);
InputDevice get_player_device(std::size_t player, bool pending);
bool has_enough_players();

void start_player_assignment();
void cancel_player_assignment();
void commit_player_assignment();
bool is_assigning_players();
bool has_enough_pending_players();
bool can_add_pending_player();
bool is_next_pending_player(std::size_t index);
bool pending_has_keyboard_player();
uint64_t get_pending_player_idle_time(std::size_t player);
void add_pending_keyboard_player();
void handle_player_assignment_event(const SDL_Event& event);

}  // namespace vantorinput
