#include "enhancements/graphics_hooks.h"

#include <algorithm>
#include <cmath>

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
constexpr std::uint8_t filtered_screen_bits = 0x0C;
constexpr std::uint32_t text_font_kept = 9;

constexpr std::uint32_t frame_buffer_byte = 0x8011A594;
constexpr float game_cull_half_angle = 45.0f;

// The drawn view (its eye at +0xD8, +0xE0, +0xE8) and the cursor of the node chain.
constexpr std::uint32_t drawn_view_word = 0x8010FFCC;
constexpr std::uint32_t view_eye = 0xD8;
constexpr std::uint32_t draw_node_cursor_word = 0x8011BA38;
constexpr double farthest_section = 32000.0;

std::uint32_t dropped_sections = 0;

}  // namespace

std::uint32_t relocate_object_list_address(std::uint32_t address) {
    if (address >= model_render_list_0 && address < model_render_list_1) {
        return relocated_render_list_0 + (address - model_render_list_0);
    }
    if (address >= model_render_list_1 && address < model_render_lists_end) {
        return relocated_render_list_1 + (address - model_render_list_1);
    }
    return address;
}

void reset_relocated_list_counts(std::uint8_t* rdram) {
    write_u16(rdram, relocated_render_list_0, 0);
    write_u16(rdram, relocated_render_list_1, 0);
}

bool render_list_full(std::uint8_t* rdram) {
    const std::uint32_t list =
        (read_u8(rdram, frame_buffer_byte) & 1u) ? relocated_render_list_1 : relocated_render_list_0;
    return read_u16(rdram, list) >= relocated_list_capacity;
}

std::uint32_t clamp_to_relocated_list(std::uint32_t address) {
    if (address > game_draw_nodes_end - draw_node_size && address < expansion_draw_nodes) {
        return expansion_draw_nodes;
    }
    // The upper bound keeps addresses that only wrapped around unchanged.
    if (address > last_draw_node && address < 0u - draw_node_size) {
        return last_draw_node;
    }
    return address;
}

float model_cull_half_angle() { return game_cull_half_angle; }

void check_track_drawn(std::uint8_t*, std::uint32_t) {}

void choose_view_section(std::uint8_t*, std::uint32_t) {}
std::int32_t begin_track_view(std::uint8_t*, std::int32_t behind) { return behind; }
std::int32_t update_view_effects(std::uint8_t*, std::int32_t ahead) { return ahead; }

void cull_far_sections(std::uint8_t* rdram, std::uint32_t section) {
    const std::uint32_t eye = read_u32(rdram, drawn_view_word) + view_eye;
    float offset[3];
    double farthest = 0.0;
    for (std::uint32_t axis = 0; axis < 3; ++axis) {
        const double d = read_f64(rdram, section + 0x08 + 8 * axis) - read_f64(rdram, eye + 8 * axis);
        farthest = std::max(farthest, std::fabs(d));
        offset[axis] = static_cast<float>(d);
    }
    const std::uint32_t cursor = read_u32(rdram, draw_node_cursor_word);
    const std::uint32_t node = clamp_to_relocated_list(cursor + draw_node_size);
    if (farthest > farthest_section || node == cursor) {
        ++dropped_sections;
        return;
    }
    write_u16(rdram, node + 0x00, read_u16(rdram, section + 0x24));
    write_u16(rdram, node + 0x02, read_u16(rdram, section + 0x26));
    write_u32(rdram, node + 0x14, read_u32(rdram, section + 0x00));
    for (std::uint32_t axis = 0; axis < 3; ++axis) {
        write_f32(rdram, node + 0x18 + 4 * axis, offset[axis]);
    }
    write_u32(rdram, node + 0x10, read_u32(rdram, cursor + 0x10));
    write_u32(rdram, cursor + 0x10, node);
    write_u32(rdram, draw_node_cursor_word, node);
}

std::uint32_t dropped_section_count() { return dropped_sections; }

void copy_track_geometry(std::uint8_t*, RegisterContext*) {}

void log_viewport(std::uint8_t*) {}
void match_tire_part(std::uint8_t*, std::uint32_t) {}
void log_car_part(std::uint8_t*) {}

void filter_2d_draw_list(std::uint8_t* rdram) {
    if ((read_u8(rdram, pause_state_byte) & filtered_screen_bits) != filtered_screen_bits) {
        return;
    }
    const std::uint32_t buffer = read_u8(rdram, frame_handover_byte) & 1u;
    const std::uint32_t count_address = text_counts + 2 * buffer;
    const std::uint32_t elements = text_elements + text_list_stride * buffer;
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
