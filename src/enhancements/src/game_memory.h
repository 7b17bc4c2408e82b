#pragma once

// The game globals and record fields that several of the port's hooks read, and the rule by
// which a hook trusts a game address.

#include <cstdint>

#include "vantor/rdram.h"

namespace vantor::game_memory {

// A hook follows a game address only inside the console's 8 MiB (KSEG0 below 0x80800000).
constexpr bool is_game_address(std::uint32_t address) { return address >= 0x80000000u && address < 0x80800000u; }
// The same for a record of `size` bytes.
constexpr bool is_game_record(std::uint32_t address, std::uint32_t size) {
    return is_game_address(address) && size <= 0x80800000u - address;
}

inline constexpr std::uint32_t current_car_word = 0x800DB5D0;
inline constexpr std::uint32_t current_parent_word = 0x800DB5D4;
inline constexpr std::uint32_t flow_step_word = 0x800E8810;
inline constexpr std::uint32_t display_list_pointer_word = 0x8010FFC8;
inline constexpr std::uint32_t camera_record_word = 0x8010FFCC;
inline constexpr std::uint32_t section_table_word = 0x80114584;  // the track being drawn
inline constexpr std::uint32_t last_section_index_half = 0x80114588;
inline constexpr std::uint32_t frame_buffer_index_byte = 0x8011A594;
inline constexpr std::uint32_t draw_node_pointer_word = 0x8011BA38;
inline constexpr std::uint32_t frame_data_pointer_word = 0x8012AF48;

// Camera record: the eye's position doubles.
inline constexpr std::uint32_t camera_eye = 0xD8;
// Track section record: 40 bytes, centre doubles at +8.
inline constexpr std::uint32_t section_size = 40;
inline constexpr std::uint32_t section_centre = 0x08;

struct Position {
    double x = 0.0, y = 0.0, z = 0.0;
};

inline Position read_position(const std::uint8_t* rdram, std::uint32_t address) {
    return {read_f64(rdram, address), read_f64(rdram, address + 8), read_f64(rdram, address + 16)};
}

// The camera record being drawn, or 0 when the word holds no game address.
inline std::uint32_t current_camera(const std::uint8_t* rdram) {
    const std::uint32_t camera = read_u32(rdram, camera_record_word);
    return is_game_address(camera) ? camera : 0;
}

}  // namespace vantor::game_memory
