#pragma once

// What the game core relies on of the game's graphics code until that subsystem lands: the
// graphics thread with its side of the frame handover, the per-frame reset of the draw lists,
// the segment table, the extra draw list and the fade level. The graphics thread builds no
// graphics tasks yet.

#include "game/function.h"
#include "game/globals.h"

namespace game {

inline constexpr std::uint32_t graphics_thread_800F3610 = 0x800F3610;
inline constexpr std::uint32_t graphics_stack_800F57C0 = 0x800F57C0;
// Messages: addresses of a type halfword (99 retrace, 96 pre-NMI).
inline constexpr std::uint32_t graphics_queue_800F57D8 = 0x800F57D8;
inline constexpr std::uint32_t graphics_queue_slots_800F57F0 = 0x800F57F0;
inline constexpr GlobalU8 draw_buffer_u8_8011A594{0x8011A594};
// Bit 7: a finished frame waits for the graphics thread; bits 0-6: the buffer it was built in.
inline constexpr GlobalU8 frame_handover_u8_8011A595{0x8011A595};
inline constexpr GlobalS8 rom_read_hold_s8_8011A598{0x8011A598};
inline constexpr GlobalU32 frame_hold_base_u32_800F5C58{0x800F5C58};
inline constexpr GlobalArray<std::uint16_t> model_list_count_u16_80110928{0x80110928, 2, 7688};
inline constexpr std::uint32_t object_draw_lists_800F5DD8 = 0x800F5DD8;
inline constexpr std::uint32_t extra_draw_list_800F5D60 = 0x800F5D60;
// 16 entries {segment id word (negative = free), base address word}.
inline constexpr std::uint32_t segment_table_8010FFD0 = 0x8010FFD0;
inline constexpr GlobalS16 fade_state_s16_8015FC0C{0x8015FC0C};

}  // namespace game

GAME_FUNCTION(start_graphics_thread);
GAME_FUNCTION(run_graphics_thread);
GAME_FUNCTION(reset_frame_draw_lists);
GAME_FUNCTION(find_free_segment);
GAME_FUNCTION(clear_extra_draw_list);
GAME_FUNCTION(set_fade_level);
