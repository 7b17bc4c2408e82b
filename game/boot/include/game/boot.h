#pragma once

// The game's first code: the entry routine, the boot, the idle thread and the main thread with
// the frame loop.

#include "game/function.h"
#include "game/globals.h"

namespace game {

// Cleared by the entry routine, up to where the code overlay begins.
inline constexpr std::uint32_t boot_cleared_800C6D20 = 0x800C6D20;
inline constexpr std::uint32_t boot_cleared_end_801A2520 = 0x801A2520;
inline constexpr std::uint32_t boot_stack_800C9230 = 0x800C9230;
inline constexpr std::uint32_t idle_thread_800C6D20 = 0x800C6D20;
inline constexpr std::uint32_t idle_stack_800CB230 = 0x800CB230;
inline constexpr std::uint32_t main_thread_800C6ED0 = 0x800C6ED0;
inline constexpr std::uint32_t main_stack_800CD230 = 0x800CD230;

inline constexpr GlobalS32 frame_counter_s32_800DB240{0x800DB240};
inline constexpr GlobalS16 pass_counter_s16_800DB246{0x800DB246};
inline constexpr GlobalS16 countdown_s16_800DB248{0x800DB248};
inline constexpr GlobalS16 frame_time_s16_800DB24A{0x800DB24A};
inline constexpr GlobalU8 main_loop_flag_u8_800DB24E{0x800DB24E};
inline constexpr GlobalS32 completed_frames_s32_800664F0{0x800664F0};
inline constexpr GlobalU16 sound_mode_setting_u16_800DB3D8{0x800DB3D8};
inline constexpr std::uint32_t main_queue_800DB3E0 = 0x800DB3E0;
inline constexpr std::uint32_t main_queue_slot_800DB3F8 = 0x800DB3F8;
inline constexpr std::uint32_t flow_object_800E8810 = 0x800E8810;
inline constexpr std::uint32_t pi_command_queue_8019C658 = 0x8019C658;
inline constexpr std::uint32_t pi_messages_8019C590 = 0x8019C590;

// The main thread's frame on its own stack: the scheduler client, the client queue and its
// eight slots, the received message and the type halfword sent to the graphics thread.
struct MainFrame {
    static constexpr std::uint32_t size = 0x80;
    static constexpr std::uint32_t client = 0x10;
    static constexpr std::uint32_t queue = 0x20;
    static constexpr std::uint32_t queue_slots = 0x38;
    static constexpr std::uint32_t message = 0x58;
    static constexpr std::uint32_t type = 0x5C;
};

}  // namespace game

GAME_FUNCTION(game_entry);
GAME_FUNCTION(game_boot);
GAME_FUNCTION(idle_thread_entry);
GAME_FUNCTION(main_thread_entry);
