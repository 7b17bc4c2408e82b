#pragma once

// The game's serial-interface users: the SI lock (a one-token message queue), the rumble thread
// fed by a request queue, rumble patterns played frame by frame, the speed-dependent surface
// rumble of each human car, and the mounting of a port's memory pak for the save requests.

#include <cstdint>

#include "game/function.h"
#include "game/globals.h"

namespace game {

inline constexpr std::uint32_t si_lock_queue_8019A348 = 0x8019A348;
inline constexpr std::uint32_t si_lock_slots_8019A360 = 0x8019A360;
inline constexpr GlobalS32 si_lock_created_s32_8019C588{0x8019C588};
inline constexpr GlobalU32 rumble_si_queue_u32_8019C58C{0x8019C58C};
inline constexpr std::uint32_t rumble_queue_8019A378 = 0x8019A378;
inline constexpr std::uint32_t rumble_queue_slots_8019A390 = 0x8019A390;
inline constexpr std::uint32_t rumble_queue_capacity = 6;
inline constexpr std::uint32_t rumble_thread_8019A3A8 = 0x8019A3A8;
inline constexpr std::uint32_t rumble_stack_8019C558 = 0x8019C558;
inline constexpr std::uint32_t motor_requests_8019C558 = 0x8019C558;  // motor_request_size bytes per port
inline constexpr std::uint32_t motor_request_size = 12;
inline constexpr GlobalArray<std::int32_t> pak_status_s32_8019A0A0{0x8019A0A0, 4};
inline constexpr std::uint32_t pak_records_8019A0B0 = 0x8019A0B0;  // 104 bytes per port
inline constexpr std::uint32_t pak_record_size = 104;
inline constexpr std::uint32_t player_requests_8019A250 = 0x8019A250;  // 36 bytes per player
inline constexpr std::uint32_t rumble_slots_8019A2E0 = 0x8019A2E0;     // 24 bytes per port
inline constexpr GlobalArray<std::uint8_t> stop_repeats_u8_8019A340{0x8019A340, 4};
inline constexpr std::uint32_t rumble_patterns_80095A70 = 0x80095A70;  // 8 bytes per pattern
inline constexpr GlobalS16 last_rumble_pattern_s16_80095A90{0x80095A90};
inline constexpr GlobalArray<std::int16_t> surface_rumble_period_s16_80095A94{0x80095A94, 16};

inline std::uint32_t pak_record_of_port(std::uint32_t port) { return pak_records_8019A0B0 + pak_record_size * port; }

// Results of the rumble requests.
inline constexpr std::uint32_t rumble_started = 0;
inline constexpr std::uint32_t rumble_no_such_pattern = 1;
inline constexpr std::uint32_t rumble_no_pak = 2;
inline constexpr std::uint32_t rumble_race_again = 3;
inline constexpr std::uint32_t rumble_muted = 5;

// One port's rumble slot (24 bytes).
class RumbleSlot : public RecordView {
public:
    using RecordView::RecordView;
    static RumbleSlot of_port(std::uint8_t* rdram, std::uint32_t port) {
        return {rdram, rumble_slots_8019A2E0 + 24 * port};
    }

    // High nibble: 0 no rumble pak, 1 motor stopped, 2 motor running.
    std::uint8_t motor_state() const { return get<std::uint8_t>(0x00) >> 4; }
    void set_motor_state(std::uint8_t state) const {
        set<std::uint8_t>(0x00, static_cast<std::uint8_t>((state << 4) | mute()));
    }
    // Low nibble: non-zero turns start requests into stops.
    std::uint8_t mute() const { return get<std::uint8_t>(0x00) & 0x0F; }
    void set_mute(std::uint8_t mute) const {
        set<std::uint8_t>(0x00, static_cast<std::uint8_t>((get<std::uint8_t>(0x00) & 0xF0) | (mute & 0x0F)));
    }
    std::uint8_t pattern() const { return get<std::uint8_t>(0x01); }
    void set_pattern(std::uint8_t pattern) const { set<std::uint8_t>(0x01, pattern); }
    std::uint8_t chained_pattern() const { return get<std::uint8_t>(0x02); }
    void set_chained_pattern(std::uint8_t pattern) const { set<std::uint8_t>(0x02, pattern); }
    std::int16_t frames_left() const { return get<std::int16_t>(0x04); }
    void set_frames_left(std::int16_t frames) const { set<std::int16_t>(0x04, frames); }
    std::uint32_t header() const { return get<std::uint32_t>(0x08); }
    void set_header(std::uint32_t header) const { set<std::uint32_t>(0x08, header); }
    // Byte +0x09: bit 7 kept by the player, bits 0..6 the passes left.
    std::uint8_t repeat_byte() const { return get<std::uint8_t>(0x09); }
    void set_repeat_byte(std::uint8_t value) const { set<std::uint8_t>(0x09, value); }
    std::int16_t frames_per_step() const { return get<std::int16_t>(0x0A); }
    std::uint32_t chained_header() const { return get<std::uint32_t>(0x0C); }
    std::uint32_t steps() const { return get<std::uint32_t>(0x10); }
    void set_steps(std::uint32_t bits) const { set<std::uint32_t>(0x10, bits); }
    std::uint32_t mask() const { return get<std::uint32_t>(0x14); }
    void set_mask(std::uint32_t mask) const { set<std::uint32_t>(0x14, mask); }
};

// The port's hooks in the rumble code (the gameplay enhancements' rumble in the program; tests
// put their own).
struct RumbleHooks {
    // Sees the boot pak probe of a port; its answer replaces the probe's result.
    std::int32_t (*log_pak_probe)(std::uint32_t port, std::int32_t result);
    void (*log_rumble_motor)(std::uint32_t on);
};

RumbleHooks& rumble_hooks();
RumbleHooks default_rumble_hooks();

}  // namespace game

GAME_FUNCTION(rumble_thread);
GAME_FUNCTION(init_si_lock);
GAME_FUNCTION(lock_si);
GAME_FUNCTION(unlock_si);
GAME_FUNCTION(post_rumble_motor);
GAME_FUNCTION(init_rumble);
GAME_FUNCTION(request_rumble);
GAME_FUNCTION(request_rumble_pattern);
GAME_FUNCTION(car_rumble_init);
GAME_FUNCTION(car_rumble_step);
GAME_FUNCTION(get_pak_status);
GAME_FUNCTION(mount_pak);
GAME_FUNCTION(post_controller_request);
GAME_FUNCTION(stop_all_rumble);
GAME_FUNCTION(stop_rumble);
GAME_FUNCTION(clear_rumble_pattern);
