/*
 * Redirects addresses inside the game's two object render lists to their relocated places and
 * decides whether a new entry may stay. render_list_full has to run before
 * drop_repeated_part_draw: it leaves add_pending_ saying whether the coming add has room, and the
 * drop uses that up to take the entry back by lowering the count. Both pick the list by the low
 * bit of the frame buffer index. The free functions forward to one shared ObjectLists.
 */
#include "enhancements/object_lists.h"

#include "enhancements/track_view.h"
#include "game_memory.h"

namespace vantor {

namespace {

using namespace game_memory;

// Past the top of the address space the pointer has wrapped; it is left alone.
constexpr std::uint32_t wrapped_pointer = 0xFFFFFFD8;

std::uint32_t current_list(const std::uint8_t* rdram) {
    return (read_u8(rdram, frame_buffer_index_byte) & 1u) != 0 ? relocated_render_list_1 : relocated_render_list_0;
}

}  // namespace

// The offset into the list is kept, so an address 0x10 bytes into list 1 lands 0x10 bytes into
// relocated list 1. Addresses outside both lists come back unchanged.
std::uint32_t relocate_object_list_address(std::uint32_t address) {
    if (address >= model_render_list_0 && address < model_render_list_1) {
        return relocated_render_list_0 + (address - model_render_list_0);
    }
    if (address >= model_render_list_1 && address < model_render_lists_end) {
        return relocated_render_list_1 + (address - model_render_list_1);
    }
    return address;
}

std::uint32_t clamp_to_relocated_list(std::uint32_t address) {
    if (address > game_last_draw_node && address < expansion_draw_nodes) {
        return expansion_draw_nodes;
    }
    if (address > last_draw_node && address < wrapped_pointer) {
        return last_draw_node;
    }
    return address;
}

void reset_relocated_list_counts(std::uint8_t* rdram) {
    write_u16(rdram, relocated_render_list_0, 0);
    write_u16(rdram, relocated_render_list_1, 0);
}

bool ObjectLists::render_list_full(std::uint8_t* rdram, std::uint32_t frame) {
    const std::uint16_t count = read_u16(rdram, current_list(rdram));
    if (switches_.object_log && count >= logged_high_) {
        logged_high_ = count + 1u;
        std::fprintf(logs_.err, "[objects] f%u %u in the list\n", frame, logged_high_);
    }
    const bool full = count >= relocated_render_list_capacity;
    add_pending_ = !full;
    return full;
}

void ObjectLists::drop_repeated_part_draw(std::uint8_t* rdram, std::uint32_t frame) {
    PartRecord& part = parts_[read_u32(rdram, current_parent_word)];
    if (part.last_frame != frame) {
        // True in the first frame after a gap: a part last seen in frame 10 is dropped in frame 12
        // (11 != 12) and kept in 13. Later draws in the same frame reuse the answer.
        part.repeat = part.last_frame + 1 != frame;
        part.last_frame = frame;
    }
    const bool added = add_pending_;
    add_pending_ = false;
    if (!part.repeat || !added) {
        return;
    }
    const std::uint32_t list = current_list(rdram);
    if (const std::uint16_t count = read_u16(rdram, list); count != 0) {
        write_u16(rdram, list, static_cast<std::uint16_t>(count - 1));
    }
}

ObjectLists& process_object_lists() {
    static ObjectLists lists{process_port_switches()};
    return lists;
}

bool render_list_full(std::uint8_t* rdram) {
    return process_object_lists().render_list_full(rdram, port_frame_counter());
}
void drop_repeated_part_draw(std::uint8_t* rdram) {
    process_object_lists().drop_repeated_part_draw(rdram, port_frame_counter());
}

}  // namespace vantor
