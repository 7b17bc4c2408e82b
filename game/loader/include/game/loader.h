#pragma once

// The game's loading layer: the synchronous ROM read, the DMA thread serving asynchronous
// requests, the segment loader and the asset-bank loaders.

#include "game/function.h"
#include "game/globals.h"

namespace game {

inline constexpr std::uint32_t dma_queue_800EAAE0 = 0x800EAAE0;
inline constexpr std::uint32_t dma_queue_slots_800EAAF8 = 0x800EAAF8;
inline constexpr std::uint32_t dma_thread_800E8930 = 0x800E8930;

// Game tables.
inline constexpr GlobalArray<std::uint16_t> model_class_u16_80066604{0x80066604, 16};
inline constexpr std::uint32_t model_first_blocks_80066624 = 0x80066624;
inline constexpr std::uint32_t model_second_blocks_8006669C = 0x8006669C;
inline constexpr GlobalArray<std::uint32_t> model_first_address_u32_80110050{0x80110050, 16};
inline constexpr GlobalArray<std::uint32_t> model_second_address_u32_80110090{0x80110090, 16};
inline constexpr std::uint32_t data_segments_80066714 = 0x80066714;
inline constexpr GlobalArray<std::uint32_t> data_segment_address_u32_80066784{0x80066784, 7};
inline constexpr std::uint32_t data_sub_segments_800667A0 = 0x800667A0;
inline constexpr GlobalU16 language_u16_80093790{0x80093790};
inline constexpr std::uint32_t track_first_blocks_80066554 = 0x80066554;
inline constexpr std::uint32_t track_pair_blocks_80066594 = 0x80066594;
inline constexpr std::uint32_t track_third_blocks_80066514 = 0x80066514;

// Flow variables (`game_mode_s16_800E884C` and `race_asset_set_u32_800E8840` are in game/flow.h).
inline constexpr GlobalArray<std::uint16_t> entrant_model_u16_800E8858{0x800E8858, 8};
inline constexpr GlobalArray<std::uint16_t> player_model_u16_800E8850{0x800E8850, 2};
inline constexpr GlobalU16 variant_marker_u16_800E886E{0x800E886E};
inline constexpr GlobalU8 load_variant_u8_800E8839{0x800E8839};
// The resource window: sections kept behind and ahead of the position.
inline constexpr GlobalU16 sections_behind_u16_80162668{0x80162668};
inline constexpr GlobalU16 sections_ahead_u16_8016266A{0x8016266A};
inline constexpr GlobalU32 current_track_u32_80114580{0x80114580};

}  // namespace game

GAME_FUNCTION(post_dma_request);
GAME_FUNCTION(dma_thread_entry);
GAME_FUNCTION(start_dma_thread);
GAME_FUNCTION(read_rom_data);
GAME_FUNCTION(load_rom_segment);
GAME_FUNCTION(load_all_model_banks);
GAME_FUNCTION(load_model_banks);
GAME_FUNCTION(load_race_banks);
GAME_FUNCTION(load_data_segment);
GAME_FUNCTION(load_track_blocks);
GAME_FUNCTION(walk_track_records);
