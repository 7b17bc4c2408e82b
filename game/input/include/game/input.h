#pragma once

// The game's controller layers: the controller thread that reads the four ports once per frame
// and serves one save request per cycle, the per-frame menu pads (held, pressed and auto-repeat
// sets with the stick folded into the direction buttons) and the race input of players 0 and 1,
// live, recorded into the replay buffer, replayed from it, or empty.

#include <cstdint>

#include "game/function.h"
#include "game/globals.h"

namespace game {

// The controller block.
inline constexpr std::uint32_t save_request_queue_800F1330 = 0x800F1330;
inline constexpr std::uint32_t save_request_slots_800F1348 = 0x800F1348;
inline constexpr std::uint32_t save_request_queue_slots = 8;
inline constexpr std::uint32_t si_queue_800F1368 = 0x800F1368;
inline constexpr std::uint32_t si_queue_slot_800F1380 = 0x800F1380;
inline constexpr GlobalU32 si_event_message_u32_800F1384{0x800F1384};
inline constexpr std::uint32_t pad_status_800F1388 = 0x800F1388;
inline constexpr GlobalArray<std::int16_t> player_port_s16_800F1398{0x800F1398, 4};
inline constexpr std::uint32_t pad_raw_800F13A0 = 0x800F13A0;
inline constexpr GlobalArray<std::uint16_t> pad_held_u16_800F13B8{0x800F13B8, 4};
inline constexpr GlobalArray<std::uint16_t> pad_repeat_base_u16_800F13C0{0x800F13C0, 4};
inline constexpr GlobalArray<std::int16_t> pad_repeat_timer_s16_800F13C8{0x800F13C8, 4};
inline constexpr GlobalArray<std::uint16_t> race_pad_held_u16_800F13D0{0x800F13D0, 2};
inline constexpr GlobalArray<std::uint16_t> race_pad_repeat_base_u16_800F13D8{0x800F13D8, 2};
inline constexpr GlobalArray<std::int16_t> race_pad_repeat_timer_s16_800F13E0{0x800F13E0, 2};
inline constexpr GlobalArray<std::uint32_t> pad_source_u32_800F13E8{0x800F13E8, 4};
inline constexpr std::uint32_t pad_copy_800F13F8 = 0x800F13F8;
inline constexpr GlobalArray<std::uint16_t> pad_pressed_u16_800F1410{0x800F1410, 4};
inline constexpr GlobalArray<std::uint16_t> pad_repeat_u16_800F1418{0x800F1418, 4};
inline constexpr std::uint32_t race_pad_800F1420 = 0x800F1420;
inline constexpr GlobalArray<std::uint16_t> race_pad_pressed_u16_800F1438{0x800F1438, 2};
inline constexpr GlobalArray<std::uint16_t> race_pad_repeat_u16_800F1440{0x800F1440, 2};
inline constexpr GlobalS32 pad_count_s32_800F1448{0x800F1448};
inline constexpr GlobalArray<std::int16_t> race_input_mode_s16_800F1450{0x800F1450, 2};
inline constexpr std::uint32_t controller_thread_800F1458 = 0x800F1458;
inline constexpr std::uint32_t controller_stack_800F3608 = 0x800F3608;

inline constexpr std::uint32_t pad_record_size = 6;

// `race_input_mode` values.
inline constexpr std::int16_t race_input_live = -1;
inline constexpr std::int16_t race_input_recorded = -2;
inline constexpr std::int16_t race_input_replayed = -3;
inline constexpr std::int16_t race_input_none = 0;

// A 6-byte pad record: buttons, stick x, stick y, then a halfword whose first byte is the
// port's error byte.
class PadRecord : public RecordView {
public:
    using RecordView::RecordView;
    std::uint16_t buttons() const { return get<std::uint16_t>(0); }
    void set_buttons(std::uint16_t value) const { set<std::uint16_t>(0, value); }
    std::int8_t stick_x() const { return get<std::int8_t>(2); }
    void set_stick_x(std::int8_t value) const { set<std::int8_t>(2, value); }
    std::int8_t stick_y() const { return get<std::int8_t>(3); }
    void set_stick_y(std::int8_t value) const { set<std::int8_t>(3, value); }
    std::uint16_t tail() const { return get<std::uint16_t>(4); }
    void set_tail(std::uint16_t value) const { set<std::uint16_t>(4, value); }
};

inline PadRecord pad_copy(std::uint8_t* rdram, std::uint32_t player) {
    return {rdram, pad_copy_800F13F8 + pad_record_size * player};
}
inline PadRecord race_pad(std::uint8_t* rdram, std::uint32_t player) {
    return {rdram, race_pad_800F1420 + pad_record_size * player};
}

// The port's hooks in the controller layers (the gameplay enhancements' frame pacing). Tests put
// recorders in place.
struct InputHooks {
    // In place of the controller thread's wait for the next frame: a blocking receive on `queue`.
    void (*controller_thread_wait)(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t queue);
    // First thing of every race input poll.
    void (*log_replay_poll)(std::uint8_t* rdram);
    // Before a replay entry is written (kind 0) or read (kind 1) for `player`.
    void (*record_replay_poll)(std::uint8_t* rdram, std::uint32_t player, std::uint32_t cursor_word,
                               std::uint32_t kind);
};

InputHooks& input_hooks();
InputHooks default_input_hooks();

}  // namespace game

GAME_FUNCTION(update_menu_pads);
GAME_FUNCTION(update_race_pad_edges);
GAME_FUNCTION(poll_race_input);
GAME_FUNCTION(controller_thread_main);
GAME_FUNCTION(init_controllers);
