// The track scene load and the resource cache, in address order.

#include "game/resources.h"

#include <array>
#include <bit>

#include "game/addresses.h"
#include "game/call.h"
#include "game/flow.h"
#include "game/matrices.h"

namespace game {

namespace {

constexpr std::uint32_t ring_mask = 0x7F;
constexpr std::uint32_t track_segment = 10;
constexpr std::uint32_t track_record_size = 40;
constexpr std::uint32_t track_item_size = 28;
constexpr std::uint16_t matrices_built = 255;

std::uint32_t window_length(const std::uint8_t* rdram) {
    return std::uint32_t{sections_behind_u16_80162668.get(rdram)} + sections_ahead_u16_8016266A.get(rdram) + 1;
}

std::uint32_t float_bits(float value) { return std::bit_cast<std::uint32_t>(value); }

void reset_slots(std::uint8_t* rdram) {
    for (std::uint32_t id = 0; id < resource_slot_count; ++id) {
        const ResourceSlot slot = ResourceSlot::of(rdram, id);
        slot.set_buffer(0xFFFFFFFFu);
        slot.set_rom(0);
        slot.set_bytes(0);
        slot.set_bank_offset(0);
        slot.set_references(0);
    }
}

// Takes a fresh buffer for a resource that has no reference yet; false when it does not exist.
bool claim_buffer(std::uint8_t* rdram, const ResourceSlot& slot, std::uint32_t id) {
    const std::uint32_t descriptor = descriptors_u32_80161F58.get(rdram) + 8 * id;
    slot.set_bytes(load<std::uint32_t>(rdram, descriptor + 4));
    if (slot.bytes() == 0) {
        return false;
    }
    const std::uint32_t take = ring_take_u32_80161F50.get(rdram);
    slot.set_buffer(buffer_ring_u32_80161D50[take & ring_mask].get(rdram));
    ring_take_u32_80161F50.set(rdram, (take + 1) & ring_mask);
    slot.set_rom(load<std::uint32_t>(rdram, descriptor));
    slot.set_bank_offset(slot.rom() - bank_base_u32_80161F5C.get(rdram));
    return true;
}

void add_reference(const ResourceSlot& slot) { slot.set_references(static_cast<std::int16_t>(slot.references() + 1)); }

// The start of both loads: a resident resource only counts one more reference; true when its data
// must be fetched into a freshly claimed buffer (the caller then adds the reference).
bool needs_fetch(std::uint8_t* rdram, const ResourceSlot& slot, std::uint32_t id) {
    if (slot.references() != 0) {
        add_reference(slot);
        return false;
    }
    return claim_buffer(rdram, slot, id);
}

// Mark bytes of `request_resource`; game threads run one at a time.
std::array<std::uint8_t, 0x10000> window_marks{};

}  // namespace

}  // namespace game

// Forgets every resource.
GAME_FUNCTION(init_resource_cache) {
    (void)ctx;
    game::reset_slots(rdram);
}

// The heading of every course-line segment, the last one closing the loop.
GAME_FUNCTION(compute_course_headings) {
    using namespace game;
    const std::uint32_t line = course_line_u32_80162754.get(rdram);
    const std::uint32_t points = load<std::uint32_t>(rdram, line + 0x08);
    const std::uint32_t count = load<std::uint16_t>(rdram, line + 0x14);
    const auto point = [&](std::uint32_t i, std::uint32_t axis) {
        return load<float>(rdram, points + 8 * i + 4 * axis);
    };
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t next = i + 1 < count ? i + 1 : 0;
        const float du = 2.0f * point(next, 0) - 2.0f * point(i, 0);
        const float dv = 2.0f * point(next, 1) - 2.0f * point(i, 1);
        course_headings_f32_8016226C[i].set(rdram,
                                            call_f32(rdram, ctx, address::atan2_degrees, double{du}, double{dv}));
    }
}

// Loads the track's base block, the section buffer pool and window list, and the placement
// matrices of the track's fixed items; v0 = the new `load_pointer`.
GAME_FUNCTION(load_scene_resource) {
    using namespace game;
    const auto track = static_cast<std::uint32_t>(track_number_s16_800E8868.get(rdram));
    const std::uint32_t entry = scene_table_80091900 + scene_entry_size * track;
    const std::uint32_t records = load<std::uint32_t>(rdram, entry + 0x00);
    const std::uint32_t descriptors = load<std::uint32_t>(rdram, entry + 0x04);
    const std::uint32_t buffer_bytes = load<std::uint32_t>(rdram, entry + 0x08) * 8;
    const std::uint16_t sections = load<std::uint16_t>(rdram, entry + 0x10);
    record_list_u32_80161F64.set(rdram, records);
    descriptors_u32_80161F58.set(rdram, descriptors);
    bank_base_u32_80161F5C.set(rdram, load<std::uint32_t>(rdram, entry + 0x0C));
    section_count_u16_80161F60.set(rdram, sections);

    std::uint32_t pointer = load_pointer_u32_800E883C.get(rdram);
    call(rdram, ctx, address::find_free_segment, track_segment, pointer);
    const std::uint32_t base_bytes = load<std::uint32_t>(rdram, descriptors + 4);
    const std::uint32_t end =
        call(rdram, ctx, address::read_rom_data, load<std::uint32_t>(rdram, descriptors), pointer, base_bytes);
    // While ROM reads are held nothing arrives, but the block keeps its place.
    pointer = end != 0 ? end : pointer + base_bytes;
    load_pointer_u32_800E883C.set(rdram, pointer);

    const std::uint32_t buffers = window_length(rdram) * race_asset_set_u32_800E8840.get(rdram);
    for (std::uint32_t i = 0; i < buffers; ++i) {
        buffer_ring_u32_80161D50[i & ring_mask].set(rdram, pointer);
        pointer += buffer_bytes;
    }
    load_pointer_u32_800E883C.set(rdram, pointer);
    ring_put_u32_80161F54.set(rdram, buffers & ring_mask);
    ring_take_u32_80161F50.set(rdram, 0);
    reset_slots(rdram);

    // n - b + 1 .. n, then 1 .. n, then 1 .. a: every window is a run of consecutive entries.
    const std::uint32_t behind = sections_behind_u16_80162668.get(rdram);
    const std::uint32_t ahead = sections_ahead_u16_8016266A.get(rdram);
    std::uint32_t index = 0;
    for (std::uint32_t s = sections - behind + 1; s <= sections; ++s) {
        window_list_u16_80161F68[index++].set(rdram, static_cast<std::uint16_t>(s));
    }
    for (std::uint32_t s = 1; s <= sections; ++s) {
        window_list_u16_80161F68[index++].set(rdram, static_cast<std::uint16_t>(s));
    }
    for (std::uint32_t s = 1; s <= ahead; ++s) {
        window_list_u16_80161F68[index++].set(rdram, static_cast<std::uint16_t>(s));
    }

    call(rdram, ctx, address::set_current_track, records);
    std::uint32_t items = 0;
    std::uint16_t number = 1;
    for (std::uint32_t record = records; load<std::uint32_t>(rdram, record) != 0; record += track_record_size) {
        store<std::uint16_t>(rdram, record + 0x24, number++);
        for (std::uint32_t item = load<std::uint32_t>(rdram, record); load<std::uint32_t>(rdram, item) != 0;
             item += track_item_size) {
            ++items;
        }
    }

    const auto room = item_matrix_memory_limit - static_cast<std::int32_t>(pointer & 0xFFFFFF);
    if (static_cast<std::int64_t>(room) >= std::int64_t{64} * items) {
        item_matrices_u32_8011A62C.set(rdram, pointer);
        StackFrame frame{ctx, 0x10 + 2 * matrix_size};
        const std::uint32_t scale = frame.address(0x10);
        const std::uint32_t rotation = scale + matrix_size;
        const std::uint32_t one = float_bits(1.0f);
        call(rdram, ctx, address::make_scale_matrix, scale, one, one, one);
        for (std::uint32_t record = records; load<std::uint32_t>(rdram, record) != 0; record += track_record_size) {
            store<std::uint16_t>(rdram, record + 0x26, 0);
            for (std::uint32_t item = load<std::uint32_t>(rdram, record); load<std::uint32_t>(rdram, item) != 0;
                 item += track_item_size) {
                const auto word = [&](std::uint32_t offset) { return load<std::uint32_t>(rdram, item + offset); };
                call(rdram, ctx, address::make_translate_matrix, pointer, word(0x04), word(0x08), word(0x0C));
                call(rdram, ctx, address::make_rpy_rotate_matrix, rotation, word(0x10), word(0x14), word(0x18));
                call(rdram, ctx, address::concat_matrices_fixed, rotation, pointer, pointer);
                call(rdram, ctx, address::concat_matrices_fixed, scale, pointer, pointer);
                pointer += matrix_size;
            }
        }
        item_matrices_built_u16_8011A630.set(rdram, matrices_built);
        load_pointer_u32_800E883C.set(rdram, pointer);
    } else {
        item_matrices_built_u16_8011A630.set(rdram, 0);
    }

    call(rdram, ctx, compute_course_headings);
    call(rdram, ctx, address::os_reset_sp_task);
    set_result(ctx, load_pointer_u32_800E883C.get(rdram));
}

// Makes resource a0 resident now (or counts one more reference to it).
GAME_FUNCTION(load_resource) {
    using namespace game;
    const std::uint32_t id = argument(rdram, ctx, 0);
    const ResourceSlot slot = ResourceSlot::of(rdram, id);
    if (!needs_fetch(rdram, slot, id)) {
        return;
    }
    call(rdram, ctx, address::read_rom_data, slot.rom(), slot.buffer(), slot.bytes());
    add_reference(slot);
}

// Loads every section of the window that starts at list index a0.
GAME_FUNCTION(load_pending_resources) {
    using namespace game;
    const std::uint32_t start = argument(rdram, ctx, 0);
    for (std::uint32_t i = 0; i < window_length(rdram); ++i) {
        call(rdram, ctx, load_resource, window_list_u16_80161F68[start + i].get(rdram));
    }
}

// As `load_resource`, but the data comes later through the DMA thread.
GAME_FUNCTION(load_resource_async) {
    using namespace game;
    const std::uint32_t id = argument(rdram, ctx, 0);
    const ResourceSlot slot = ResourceSlot::of(rdram, id);
    if (!needs_fetch(rdram, slot, id)) {
        return;
    }
    call(rdram, ctx, address::post_dma_request, slot.address());
    add_reference(slot);
}

// Drops one reference to resource a0; its buffer goes back to the pool with the last one.
GAME_FUNCTION(release_resource) {
    using namespace game;
    (void)ctx;
    const ResourceSlot slot = ResourceSlot::of(rdram, argument(rdram, ctx, 0));
    if (slot.bytes() == 0) {
        return;
    }
    slot.set_references(static_cast<std::int16_t>(slot.references() - 1));
    if (slot.references() == 0) {
        const std::uint32_t put = ring_put_u32_80161F54.get(rdram);
        buffer_ring_u32_80161D50[put & ring_mask].set(rdram, slot.buffer());
        ring_put_u32_80161F54.set(rdram, (put + 1) & ring_mask);
    }
}

// Moves the window from list index a1 to a0: sections only in the old window are released,
// sections only in the new one are requested, the others stay.
GAME_FUNCTION(request_resource) {
    using namespace game;
    const std::uint32_t next = argument(rdram, ctx, 0);
    const std::uint32_t previous = argument(rdram, ctx, 1);
    if (next == previous) {
        return;
    }
    const std::uint32_t length = window_length(rdram);
    const auto id = [&](std::uint32_t start, std::uint32_t i) {
        return window_list_u16_80161F68[start + i].get(rdram);
    };
    for (std::uint32_t i = 0; i < length; ++i) {
        window_marks[id(previous, i)] = 0;
        window_marks[id(next, i)] = 0;
    }
    for (std::uint32_t i = 0; i < length; ++i) {
        window_marks[id(previous, i)] += 2;
    }
    for (std::uint32_t i = 0; i < length; ++i) {
        window_marks[id(next, i)] += 1;
    }
    for (std::uint32_t i = 0; i < length; ++i) {
        if (window_marks[id(previous, i)] == 2) {
            call(rdram, ctx, release_resource, id(previous, i));
        }
    }
    for (std::uint32_t i = 0; i < length; ++i) {
        if (window_marks[id(next, i)] == 1) {
            call(rdram, ctx, load_resource_async, id(next, i));
        }
    }
}
