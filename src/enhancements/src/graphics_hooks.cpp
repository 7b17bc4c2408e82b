/*
 * Thins out the game's 2D text list on screens whose pause state has both filter bits set. The low
 * bit of the handover byte picks one of two buffers; elements in the filtered area are dropped and
 * the rest are moved up in place, keeping their order. The shorter count is written last, once the
 * elements are in position.
 */
#include "enhancements/graphics_hooks.h"

#include <algorithm>

#include "vantor/rdram.h"

namespace vantor {

namespace {

// The 2D text lists: a count halfword and 256 elements of 20 bytes per buffer.
constexpr std::uint32_t pause_state_byte = 0x800DB24D;
constexpr std::uint32_t frame_handover_byte = 0x8011A595;
constexpr std::uint32_t text_counts = 0x8013F624;
constexpr std::uint32_t text_elements = 0x8013F628;
constexpr std::uint32_t text_list_stride = 5120;
constexpr std::uint32_t text_element_size = 20;
constexpr std::uint32_t text_list_capacity = 256;
// Both bits are required: a state with 0x04 or 0x08 alone leaves the list as it is.
constexpr std::uint8_t filtered_screen_bits = 0x0C;
constexpr std::uint32_t text_font_kept = 9;

}  // namespace

void filter_2d_draw_list(std::uint8_t* rdram) {
    if ((read_u8(rdram, pause_state_byte) & filtered_screen_bits) != filtered_screen_bits) {
        return;
    }
    const std::uint32_t buffer = read_u8(rdram, frame_handover_byte) & 1u;
    const std::uint32_t count_address = text_counts + 2 * buffer;
    const std::uint32_t elements = text_elements + text_list_stride * buffer;
    // A count above 256 would run into the next buffer's elements, hence the cap.
    const std::uint32_t walked = std::min<std::uint32_t>(read_u16(rdram, count_address), text_list_capacity);
    std::uint32_t kept = 0;
    for (std::uint32_t i = 0; i < walked; ++i) {
        const std::uint32_t from = elements + text_element_size * i;
        const std::int32_t x = read_s32(rdram, from + 0x04);
        const std::int32_t y = read_s32(rdram, from + 0x08);
        const std::uint16_t font = read_u16(rdram, from + 0x0C);
        if (y >= 64 && x > 40 && font != text_font_kept) {
            continue;
        }
        // kept never passes i, so a copy lands on itself or on a slot already read: if 0 and 2
        // stay, element 2 moves to slot 1.
        const std::uint32_t to = elements + text_element_size * kept++;
        for (std::uint32_t word = 0; word < text_element_size; word += 4) {
            write_u32(rdram, to + word, read_u32(rdram, from + word));
        }
    }
    if (kept != walked) {
        write_u16(rdram, count_address, static_cast<std::uint16_t>(kept));
    }
}

}  // namespace vantor
