#pragma once

// What the game core relies on of the game's sound code until that subsystem lands: the sound
// thread's start, the piecewise cartridge read that every ROM load ends in, and the two stops of
// the reset path. Nothing plays yet, so the stops find nothing to stop.

#include "game/function.h"
#include "game/globals.h"

namespace game {

inline constexpr std::uint32_t sound_thread_801653D0 = 0x801653D0;
inline constexpr std::uint32_t sound_stack_80167580 = 0x80167580;
// Completion queue of the sound layer's cartridge reads, one slot.
inline constexpr std::uint32_t rom_dma_reply_queue_801675B8 = 0x801675B8;
inline constexpr std::uint32_t rom_dma_reply_slot_801675D0 = 0x801675D0;
// The sound thread's own queue (one slot), on which it waits for work.
inline constexpr std::uint32_t sound_queue_801675D8 = 0x801675D8;
inline constexpr std::uint32_t sound_queue_slot_801675F0 = 0x801675F0;
inline constexpr std::uint32_t rom_dma_piece = 4096;

}  // namespace game

GAME_FUNCTION(init_sound);
GAME_FUNCTION(sound_thread);
GAME_FUNCTION(read_rom_dma);
GAME_FUNCTION(stop_music);
GAME_FUNCTION(stop_all_sound_effects);
