#pragma once

// The track scene load and the resource cache: a track is cut into numbered sections kept in
// ROM, and only a window of them around the race position is resident, in a pool of equal
// buffers with reference-counted slots. Moving the window releases the sections that leave it
// and requests the ones that enter it from the DMA thread.

#include <cstdint>

#include "game/function.h"
#include "game/globals.h"
#include "game/loader.h"

namespace game {

// Scene table (game data), 20-byte entries by track number: record list, descriptor table,
// section buffer size in 8-byte units, bank base, section count.
inline constexpr std::uint32_t scene_table_80091900 = 0x80091900;
inline constexpr std::uint32_t scene_entry_size = 20;

inline constexpr std::uint32_t resource_slots_80160950 = 0x80160950;
inline constexpr std::uint32_t resource_slot_count = 256;
inline constexpr GlobalArray<std::uint32_t> buffer_ring_u32_80161D50{0x80161D50, 128};
inline constexpr GlobalU32 ring_take_u32_80161F50{0x80161F50};
inline constexpr GlobalU32 ring_put_u32_80161F54{0x80161F54};
inline constexpr GlobalU32 descriptors_u32_80161F58{0x80161F58};
inline constexpr GlobalU32 bank_base_u32_80161F5C{0x80161F5C};
inline constexpr GlobalU16 section_count_u16_80161F60{0x80161F60};
inline constexpr GlobalU32 record_list_u32_80161F64{0x80161F64};
inline constexpr GlobalArray<std::uint16_t> window_list_u16_80161F68{0x80161F68, 0x182};
inline constexpr GlobalArray<float> course_headings_f32_8016226C{0x8016226C, 255};
// The window's sizes, sections_behind_u16_80162668 and sections_ahead_u16_8016266A, are the
// loader's (game/loader.h): it sets them for each race.
inline constexpr GlobalU32 course_line_u32_80162754{0x80162754};
inline constexpr GlobalU32 item_matrices_u32_8011A62C{0x8011A62C};
inline constexpr GlobalU16 item_matrices_built_u16_8011A630{0x8011A630};

// Item matrices are built only when this much minus the low 24 bits of `load_pointer` holds them.
inline constexpr std::int32_t item_matrix_memory_limit = 0x38F800;

// A resource slot (20 bytes); its first three words are a DMA request.
class ResourceSlot : public RecordView {
public:
    using RecordView::RecordView;
    static constexpr std::uint32_t size = 20;
    static ResourceSlot of(std::uint8_t* rdram, std::uint32_t id) {
        return {rdram, resource_slots_80160950 + size * id};
    }

    std::uint32_t buffer() const { return get<std::uint32_t>(0x00); }
    void set_buffer(std::uint32_t address) const { set<std::uint32_t>(0x00, address); }
    std::uint32_t rom() const { return get<std::uint32_t>(0x04); }
    void set_rom(std::uint32_t rom) const { set<std::uint32_t>(0x04, rom); }
    std::uint32_t bytes() const { return get<std::uint32_t>(0x08); }
    void set_bytes(std::uint32_t bytes) const { set<std::uint32_t>(0x08, bytes); }
    std::uint32_t bank_offset() const { return get<std::uint32_t>(0x0C); }
    void set_bank_offset(std::uint32_t offset) const { set<std::uint32_t>(0x0C, offset); }
    std::int16_t references() const { return get<std::int16_t>(0x10); }
    void set_references(std::int16_t count) const { set<std::int16_t>(0x10, count); }
};

}  // namespace game

GAME_FUNCTION(init_resource_cache);
GAME_FUNCTION(compute_course_headings);
GAME_FUNCTION(load_scene_resource);
GAME_FUNCTION(load_resource);
GAME_FUNCTION(load_pending_resources);
GAME_FUNCTION(load_resource_async);
GAME_FUNCTION(release_resource);
GAME_FUNCTION(request_resource);
