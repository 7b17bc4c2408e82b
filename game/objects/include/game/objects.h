#pragma once

// The game's object system: a pool of 128 416-byte records, a free ring, and one list in id
// order that the runners walk once per frame, calling each object's current step.

#include "game/function.h"
#include "game/globals.h"

namespace game {

// A point or vector of three doubles in RDRAM: x, y (height), z.
class WorldPoint : public RecordView {
public:
    using RecordView::RecordView;
    static constexpr std::uint32_t size = 24;
    Field<double> x() const { return field<double>(0x00); }
    Field<double> y() const { return field<double>(0x08); }
    Field<double> z() const { return field<double>(0x10); }
};

// A GameObject record in RDRAM.
class GameObject : public RecordView {
public:
    using RecordView::RecordView;

    static constexpr std::uint32_t size = 0x1A0;
    // Link value of "no record" (the head's previous, the tail's next).
    static constexpr std::uint32_t none = 0xFFFF;

    std::uint32_t callback() const { return get<std::uint32_t>(0x00); }
    void set_callback(std::uint32_t step) const { set<std::uint32_t>(0x00, step); }
    std::uint32_t next() const { return get<std::uint32_t>(0x04); }
    void set_next(std::uint32_t record) const { set<std::uint32_t>(0x04, record); }
    std::uint32_t previous() const { return get<std::uint32_t>(0x08); }
    void set_previous(std::uint32_t record) const { set<std::uint32_t>(0x08, record); }
    std::uint32_t parent() const { return get<std::uint32_t>(0x0C); }
    void set_parent(std::uint32_t record) const { set<std::uint32_t>(0x0C, record); }
    // A 16-bit id kept in a word; bits 12-15 are the object's group.
    std::uint32_t id() const { return get<std::uint32_t>(0x10); }
    void set_id(std::uint32_t id) const { set<std::uint32_t>(0x10, id); }
    std::uint32_t group() const { return (id() >> 12) & 0xF; }
    std::uint32_t pending_callback() const { return get<std::uint32_t>(0x14); }
    void set_pending_callback(std::uint32_t step) const { set<std::uint32_t>(0x14, step); }
    std::uint32_t return_callback() const { return get<std::uint32_t>(0x18); }
    void set_return_callback(std::uint32_t step) const { set<std::uint32_t>(0x18, step); }
    std::int32_t wait() const { return get<std::int32_t>(0x1C); }
    void set_wait(std::int32_t frames) const { set<std::int32_t>(0x1C, frames); }
    // Bit 15: install the pending callback after the run pass.
    std::uint16_t flags() const { return get<std::uint16_t>(0x20); }
    void set_flags(std::uint16_t flags) const { set<std::uint16_t>(0x20, flags); }
    static constexpr std::uint32_t name_offset = 0x26;
    std::uint32_t name_address() const { return address() + name_offset; }
    // Microseconds the last callback took.
    std::uint64_t run_time() const { return get<std::uint64_t>(0x38); }
    void set_run_time(std::uint64_t microseconds) const { set<std::uint64_t>(0x38, microseconds); }
    // Placement, which the 2D, model and car code keep: the position, the angles in degrees, the
    // model set (a car object's model number) and the console fixed-point transform matrix.
    WorldPoint position() const { return record<WorldPoint>(0x40); }
    Field<float> pitch() const { return field<float>(0x5C); }
    Field<float> roll() const { return field<float>(0x60); }
    Field<float> yaw() const { return field<float>(0x64); }
    Field<std::int16_t> model_set() const { return field<std::int16_t>(0x74); }
    std::uint32_t matrix_address() const { return address() + 0x88; }
    // Step state words +0x120..+0x19F, private to the object's steps.
    static constexpr std::uint32_t step_state_offset = 0x120;
    std::uint32_t step_word(std::uint32_t index) const { return get<std::uint32_t>(step_state_offset + 4 * index); }
    std::uint32_t step_state_address() const { return address() + step_state_offset; }
};

inline constexpr GlobalU32 current_object_u32_800DB5D0{0x800DB5D0};
// Steps that read their parent's fields make it the current parent first.
inline constexpr GlobalU32 current_parent_u32_800DB5D4{0x800DB5D4};
inline constexpr std::uint32_t object_pool_800DB5D8 = 0x800DB5D8;
inline constexpr std::uint32_t object_pool_records = 128;
inline constexpr std::uint32_t list_head_800DB5D8 = object_pool_800DB5D8;
inline constexpr std::uint32_t list_tail_800DB778 = object_pool_800DB5D8 + GameObject::size;
inline constexpr GlobalArray<std::uint32_t> free_ring_u32_800E85D8{0x800E85D8, 128};
inline constexpr GlobalU32 ring_take_u32_800E87D8{0x800E87D8};
inline constexpr GlobalU32 ring_put_u32_800E87DC{0x800E87DC};
inline constexpr GlobalU16 live_objects_u16_800E87E0{0x800E87E0};
inline constexpr GlobalU16 paused_groups_u16_800E87E2{0x800E87E2};
inline constexpr GlobalU16 kill_range_count_u16_800E87E4{0x800E87E4};
inline constexpr GlobalArray<std::uint16_t> kill_range_low_u16_800E87E8{0x800E87E8, 4};
inline constexpr GlobalArray<std::uint16_t> kill_range_high_u16_800E87F0{0x800E87F0, 4};
// Game data: the head's and tail's names and the format of created objects' names.
inline constexpr std::uint32_t head_name_text_800AA350 = 0x800AA350;
inline constexpr std::uint32_t tail_name_text_800AA35C = 0x800AA35C;
inline constexpr std::uint32_t object_name_format_800AA38C = 0x800AA38C;

}  // namespace game

GAME_FUNCTION(empty_step);
GAME_FUNCTION(init_object_pool);
GAME_FUNCTION(run_objects);
GAME_FUNCTION(run_system_objects);
GAME_FUNCTION(create_game_object);
GAME_FUNCTION(kill_current_object);
GAME_FUNCTION(queue_object_kill_range);
GAME_FUNCTION(set_object_step);
GAME_FUNCTION(wait_step);
