#pragma once

// The bounded walker under the display-list check and the wheel scan: the game's segment table,
// a fixed return stack and the read of one command, which never leaves the console's 8 MiB.
// Everything is in place, so a walk allocates nothing.

#include <array>
#include <cstdint>
#include <optional>

#include "vantor/fnv1a.h"
#include "vantor/rdram.h"

namespace vantor {

inline constexpr std::uint32_t rdram_bytes = 0x800000;

// The F3DEX-style opcodes the hooks read and write.
namespace gbi {
inline constexpr std::uint32_t matrix = 0x01;
inline constexpr std::uint32_t vertex = 0x04;
inline constexpr std::uint32_t call = 0x06;
inline constexpr std::uint32_t extended = 0x64;
inline constexpr std::uint32_t two_triangles = 0xB1;
inline constexpr std::uint32_t clear_geometry_mode = 0xB6;
inline constexpr std::uint32_t set_geometry_mode = 0xB7;
inline constexpr std::uint32_t end = 0xB8;
inline constexpr std::uint32_t set_other_mode_l = 0xB9;
inline constexpr std::uint32_t set_other_mode_h = 0xBA;
inline constexpr std::uint32_t texture = 0xBB;
inline constexpr std::uint32_t move_word = 0xBC;
inline constexpr std::uint32_t pop_matrix = 0xBD;
inline constexpr std::uint32_t one_triangle = 0xBF;
inline constexpr std::uint32_t pipe_sync = 0xE7;
inline constexpr std::uint32_t primitive_colour = 0xFA;
inline constexpr std::uint32_t combine_mode = 0xFC;
inline constexpr std::uint32_t texture_image = 0xFD;
inline constexpr std::uint32_t depth_image = 0xFE;
inline constexpr std::uint32_t colour_image = 0xFF;

// A call's w0 with any of these bits does not return (a branch).
inline constexpr std::uint32_t no_return = 0xFF0000;
inline constexpr std::uint32_t branch_w0 = 0x06010000;
// The move-word index of the segment table.
inline constexpr std::uint32_t segment_index = 6;
}  // namespace gbi

// The data pointer (+0x30, the display list) of the console's 64-byte task record at `task` when
// the record lies in RDRAM and its type word (+0) says graphics task; nothing otherwise.
inline std::optional<std::uint32_t> graphics_task_display_list(const std::uint8_t* rdram, std::uint32_t task) {
    constexpr std::uint32_t record_size = 64, graphics_task = 1;
    if (task < kseg0_base || task > kseg0_base + rdram_bytes - record_size || read_u32(rdram, task) != graphics_task) {
        return std::nullopt;
    }
    return read_u32(rdram, task + 0x30);
}

// The hash of the hooks' maps keyed by a display list's address.
struct GameAddressHash {
    std::size_t operator()(std::uint32_t address) const { return static_cast<std::size_t>(fnv1a64(address)); }
};

struct DisplayListCommand {
    std::uint32_t w0 = 0;
    std::uint32_t w1 = 0;

    std::uint32_t opcode() const { return w0 >> 24; }
    bool is_branch() const { return (w0 & gbi::no_return) != 0; }
    bool sets_segment() const { return opcode() == gbi::move_word && (w0 & 0xFF) == gbi::segment_index; }
};

class DisplayListWalker {
public:
    static constexpr std::size_t segment_count = 16;
    static constexpr std::size_t return_depth = 32;

    // Where a walk goes on after an end command, and at which depth.
    struct Return {
        std::uint32_t address;
        std::uint32_t depth;
    };

    // The command at physical address `p`, or nothing when it is not aligned or not whole in RDRAM.
    static std::optional<DisplayListCommand> read(const std::uint8_t* rdram, std::uint32_t p) {
        if (p % 8 != 0 || p > rdram_bytes - 8) {
            return std::nullopt;
        }
        return DisplayListCommand{read_u32(rdram, kseg0_base + p), read_u32(rdram, kseg0_base + p + 4)};
    }

    void reset() {
        segments_.fill(0);
        returns_ = 0;
    }

    std::uint32_t segment_base(std::uint32_t w1) const { return segments_[(w1 >> 24) & 0xF]; }
    // A move-word of the segment index sets the entry its w0 names.
    void set_segment(const DisplayListCommand& command, std::uint32_t base) {
        segments_[((command.w0 >> 8) & 0x3C) / 4] = base;
    }

    std::size_t returns() const { return returns_; }
    // False when the stack is full.
    bool push(Return entry) {
        if (returns_ == return_depth) {
            return false;
        }
        stack_[returns_++] = entry;
        return true;
    }
    std::optional<Return> pop() {
        if (returns_ == 0) {
            return std::nullopt;
        }
        return stack_[--returns_];
    }

private:
    std::array<std::uint32_t, segment_count> segments_{};
    std::array<Return, return_depth> stack_{};
    std::size_t returns_ = 0;
};

}  // namespace vantor
