#pragma once

// The game's per-buffer model render lists (64 entries) and its pool of 40-byte draw nodes
// overflow with the longer draw distance, so the port moves both into expansion RAM, which the
// game never uses: the translated functions that form addresses inside them pass those through
// these hooks. Active whatever the options say; game threads only.

#include <cstdint>
#include <unordered_map>

#include "enhancements/port_switches.h"

namespace vantor {

// The two game lists and their enlarged copies in expansion RAM (same layout).
inline constexpr std::uint32_t model_render_list_0 = 0x80110928;
inline constexpr std::uint32_t model_render_list_1 = 0x80112730;
inline constexpr std::uint32_t model_render_lists_end = 0x80114538;
inline constexpr std::uint32_t relocated_render_list_0 = 0x80406000;
inline constexpr std::uint32_t relocated_render_list_1 = 0x8040B000;
inline constexpr std::uint32_t relocated_render_list_capacity = 160;

// The draw-node pool: the game's own nodes end with 0x8011BA10, the expansion nodes run on the
// 40-byte grid from 0x80400000 to the last whole node below the first list.
inline constexpr std::uint32_t game_last_draw_node = 0x8011BA10;
inline constexpr std::uint32_t expansion_draw_nodes = 0x80400000;
inline constexpr std::uint32_t last_draw_node = 0x80405FC8;

// An address inside one of the game's model render lists becomes the same offset in its enlarged
// copy; any other address is returned as it is.
std::uint32_t relocate_object_list_address(std::uint32_t address);

// The next-node pointer after the game advanced it by 40: past the game's pool it continues in
// expansion RAM, and past the last node it stays on the last node (the caller finds it equal to
// the node it came from: no node is free).
std::uint32_t clamp_to_relocated_list(std::uint32_t address);

// Empties both enlarged lists (their count halfwords).
void reset_relocated_list_counts(std::uint8_t* rdram);

class ObjectLists {
public:
    explicit ObjectLists(PortSwitches switches, LogStreams logs = {}) : switches_(switches), logs_(logs) {}

    // Before a model is added to the current buffer's list: true when it holds 160 already.
    bool render_list_full(std::uint8_t* rdram, std::uint32_t frame);
    // Right after a car part's add: a part object that was not drawn in the previous frame is
    // left out of this frame's list (its add is taken back, when there was one).
    void drop_repeated_part_draw(std::uint8_t* rdram, std::uint32_t frame);

private:
    struct PartRecord {
        std::uint32_t last_frame = 0;
        bool repeat = false;
    };

    PortSwitches switches_;
    LogStreams logs_;
    std::uint32_t logged_high_ = 0;
    // Whether the add that `render_list_full` answered last went ahead and was not yet taken back.
    bool add_pending_ = false;
    std::unordered_map<std::uint32_t, PartRecord> parts_;
};

ObjectLists& process_object_lists();
bool render_list_full(std::uint8_t* rdram);
void drop_repeated_part_draw(std::uint8_t* rdram);

}  // namespace vantor
