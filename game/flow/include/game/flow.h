#pragma once

// The game flow: one state machine whose state is the step word of the flow object (0x800E8810,
// laid out like a GameObject head, never linked into the object list), the mode block that the
// steps and the screens share, and the mailboxes through which steps post save and pak requests.
//
// Step functions keep their game addresses: the port's hooks compare the step word with them.

#include "game/function.h"
#include "game/globals.h"

namespace game {

// The flow object's fields (see GameObject for the view): +0x00 step, +0x18 return step of
// `wait_step`, +0x1C wait word (frames, retry counter or a child's done flag).
inline constexpr GlobalU32 flow_return_step_u32_800E8828{0x800E8828};
inline constexpr GlobalS32 flow_wait_s32_800E882C{0x800E882C};

// The mode block 0x800E8830..0x800E888B. `player_model_u16_800E8850`, `entrant_model_u16_800E8858`,
// `variant_marker_u16_800E886E` and `load_variant_u8_800E8839` are in game/loader.h.
inline constexpr GlobalS8 screen_result_s8_800E8835{0x800E8835};
inline constexpr GlobalS8 screen_subresult_s8_800E8836{0x800E8836};
inline constexpr GlobalU8 sound_mute_u8_800E8837{0x800E8837};
inline constexpr GlobalU8 pause_players_u8_800E8838{0x800E8838};
inline constexpr GlobalU32 load_pointer_u32_800E883C{0x800E883C};
inline constexpr GlobalU32 race_asset_set_u32_800E8840{0x800E8840};
inline constexpr GlobalU32 replay_cursor_u32_800E8844{0x800E8844};
inline constexpr GlobalS32 replay_frames_left_s32_800E8848{0x800E8848};
inline constexpr GlobalS16 game_mode_s16_800E884C{0x800E884C};
inline constexpr GlobalS16 game_sub_mode_s16_800E884E{0x800E884E};
inline constexpr GlobalS16 track_number_s16_800E8868{0x800E8868};
inline constexpr GlobalS16 event_number_s16_800E886A{0x800E886A};
inline constexpr GlobalS16 record_slot_s16_800E886C{0x800E886C};
inline constexpr GlobalS16 completion_marker_s16_800E8870{0x800E8870};
inline constexpr GlobalS16 extra_race_choice_s16_800E8872{0x800E8872};
inline constexpr GlobalS16 series_outcome_s16_800E8874{0x800E8874};
inline constexpr GlobalS16 boot_phase_s16_800E8880{0x800E8880};
inline constexpr GlobalS16 prerace_state_s16_800E8882{0x800E8882};
inline constexpr GlobalS16 boot_start_player_s16_800E8884{0x800E8884};
inline constexpr std::uint32_t pak_request_800E8888 = 0x800E8888;
inline constexpr std::uint32_t pak_file_identity_800E88B0 = 0x800E88B0;
inline constexpr GlobalS16 save_request_s16_800E892C{0x800E892C};
// Neighbours of the block that the flow reads and writes (`pause_state_u8_800DB24D` is the
// scheduler's, `fade_state_s16_8015FC0C` the graphics').
inline constexpr GlobalU8 attract_stage_done_u8_800EAB18{0x800EAB18};
inline constexpr GlobalS32 title_timer_s32_800EAB1C{0x800EAB1C};
inline constexpr GlobalS16 race_end_code_s16_8015FD18{0x8015FD18};
inline constexpr GlobalU16 record_flags_u16_8015FD1C{0x8015FD1C};

// The pak file identity record (the game's own note descriptor): +4 game code, +8 company code,
// +0xA extension, +0xE name. The codes are the game's controller-pak identifiers.
inline constexpr std::uint32_t pak_game_code = 0x4E56584F;  // "NVXO"
inline constexpr std::uint16_t pak_company_code = 0x3756;   // "7V"

// Object ids the flow gives its screens, and its removal ranges.
inline constexpr std::uint32_t prompt_object_id = 0x0010;
inline constexpr std::uint32_t race_object_id = 0x1000;
inline constexpr std::uint32_t screen_object_id = 0x4000;
inline constexpr std::uint32_t pause_menu_object_id = 0xFFF0;

inline constexpr std::uint16_t start_button = 0x1000;

}  // namespace game

GAME_FUNCTION(init_game_flow);
GAME_FUNCTION(pads_pressing_start);
GAME_FUNCTION(flow_empty_routine);
GAME_FUNCTION(flow_halt_step);
