#pragma once

// The game's scheduler: three game threads around one record that turn retraces and RSP
// completions into the game's timing, run audio and graphics tasks one at a time (audio first),
// swap framebuffers and carry out the game's side of a console reset.

#include "game/function.h"
#include "game/globals.h"

namespace game {

// The scheduler record at 0x800DB250; its queues are the game's 24-byte queue records.
struct Scheduler {
    static constexpr std::uint32_t record = 0x800DB250;
    static constexpr GlobalU32 client_head{record + 0x000};
    static constexpr std::uint32_t event_queue = record + 0x004;  // retrace and pre-NMI
    static constexpr std::uint32_t sp_done_queue = record + 0x03C;
    static constexpr std::uint32_t dp_done_queue = record + 0x074;
    static constexpr std::uint32_t handshake_queue = record + 0x0AC;
    static constexpr std::uint32_t command_queue = record + 0x0E4;  // audio tasks
    static constexpr std::uint32_t graphics_queue = record + 0x11C;
    static constexpr GlobalU16 retrace_message{record + 0x174};
    static constexpr GlobalU16 prenmi_message{record + 0x176};
    static constexpr GlobalU32 audio_task{record + 0x178};
    static constexpr GlobalU32 graphics_task{record + 0x17C};
    static constexpr GlobalU32 graphics_waiting{record + 0x180};
    static constexpr GlobalU16 unblank_request{record + 0x184};
};

// OS event messages.
inline constexpr std::uint32_t retrace_message_type = 99;
inline constexpr std::uint32_t sp_done_message_type = 98;
inline constexpr std::uint32_t dp_done_message_type = 97;
inline constexpr std::uint32_t prenmi_message_type = 96;

// A SchedulerClient record (caller-owned, 16 bytes).
class SchedulerClient : public RecordView {
public:
    using RecordView::RecordView;
    static constexpr std::uint32_t size = 16;

    std::uint32_t next() const { return get<std::uint32_t>(0x0); }
    void set_next(std::uint32_t client) const { set<std::uint32_t>(0x0, client); }
    std::uint32_t previous() const { return get<std::uint32_t>(0x4); }
    void set_previous(std::uint32_t client) const { set<std::uint32_t>(0x4, client); }
    std::uint32_t queue() const { return get<std::uint32_t>(0x8); }
    void set_queue(std::uint32_t queue) const { set<std::uint32_t>(0x8, queue); }
    std::int16_t mask() const { return get<std::int16_t>(0xC); }
    void set_mask(std::int16_t mask) const { set<std::int16_t>(0xC, mask); }
};

inline constexpr GlobalU32 retrace_count_u32_800F1318{0x800F1318};
inline constexpr GlobalU32 random_salt_u32_800E8830{0x800E8830};
inline constexpr GlobalU16 elapsed_time_u16_800F131C{0x800F131C};
inline constexpr GlobalU64 swap_stamp_u64_800F1310{0x800F1310};
inline constexpr GlobalS16 race_active_s16_800DB244{0x800DB244};
inline constexpr GlobalU32 tv_type_u32_80000300{0x80000300};
inline constexpr GlobalU32 audio_task_record_u32_80066910{0x80066910};
inline constexpr GlobalU32 graphics_task_record_u32_800F1320{0x800F1320};
inline constexpr GlobalU32 framebuffer_waits_u32_80066914{0x80066914};
inline constexpr GlobalU8 pause_state_u8_800DB24D{0x800DB24D};
inline constexpr GlobalU32 flow_step_u32_800E8810{0x800E8810};
inline constexpr std::uint32_t vi_mode_ntsc_800A82B0 = 0x800A82B0;
inline constexpr std::uint32_t vi_mode_mpal_800A8B70 = 0x800A8B70;

// Audio-task records: OSTask at +0x10, reply queue +0x50, reply message +0x54.
// Graphics-task records: flag word +0x1C, framebuffer +0x20, OSTask at +0x28 (data size +0x5C).
inline constexpr std::uint32_t graphics_run_flag = 0x1;
inline constexpr std::uint32_t graphics_swap_flags = 0xC0000000u;

}  // namespace game

GAME_FUNCTION(create_scheduler);
GAME_FUNCTION(scheduler_event_thread);
GAME_FUNCTION(send_retrace_to_clients);
GAME_FUNCTION(send_prenmi_to_clients);
GAME_FUNCTION(add_scheduler_client);
GAME_FUNCTION(remove_scheduler_client);
GAME_FUNCTION(reset_fade_step);
GAME_FUNCTION(reset_stop_step);
GAME_FUNCTION(get_scheduler_queue);
GAME_FUNCTION(audio_task_thread);
GAME_FUNCTION(gfx_task_thread);
GAME_FUNCTION(wait_framebuffer_free);
