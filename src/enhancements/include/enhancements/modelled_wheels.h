#pragma once

// With "hd_wheels" on, the cars' low-polygon wheels become generated round ones. Right before the
// game starts a graphics task, the scan walks the task's display list and hands every called
// display list to the recogniser; a recognised wheel's first command becomes a branch to a
// generated replacement in the pool at 0x80480000 (cached per shape, so wheels of one size and
// orientation share one). Lists found not to be wheels are remembered and not read again. With
// the option off again, every patch is undone at the next task. Graphics thread only.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "enhancements/display_list_walker.h"
#include "enhancements/wheel_mesh.h"

namespace vantor {

class GameOptionSource;

// The shape of a recognised wheel, in the game model's units.
struct WheelShape {
    double radius;
    double half_width;
    int outer_side;  // the x side facing away from the car
    int winding;     // +1 when the game's triangles face away from the axle
};

// Bit 0 winding positive, bit 1 outer side positive, bits 8-31 the half width and bits 32-63
// the radius, both in eighths.
std::uint64_t wheel_shape_key(const WheelShape& shape);

class ModelledWheels {
public:
    static constexpr std::uint32_t scan_budget = 30000;
    static constexpr std::uint32_t deepest_scanned_level = 5;
    static constexpr std::uint32_t wheel_command_limit = 400;
    static constexpr std::size_t examined_limit = 50000;

    ModelledWheels(const GameOptionSource& options, bool log, std::FILE* out = stdout)
        : options_(options), log_(log), out_(out) {}

    // On the OSTask record at `task`.
    void replace_wheel_display_lists(std::uint8_t* rdram, std::uint32_t task);
    // Gives every patched list still carrying its patch its own first command back and empties
    // the pool and all caches.
    void restore_wheel_display_lists(std::uint8_t* rdram);
    // Walks the list at physical address `p` from `depth`, spending the budget, one unit a command.
    void walk_wheel_display_list(std::uint8_t* rdram, std::uint32_t p, std::uint32_t depth, std::uint32_t& budget);

    std::uint32_t pool_next_free() const { return next_free_; }
    std::size_t patched_lists() const { return records_.size(); }

private:
    struct Replacement {
        std::uint32_t list;
        DisplayListCommand original;
        std::uint32_t replacement;
    };
    struct Corner {
        int x, y, z;
    };
    struct Triangle {
        Corner corners[3];
        std::size_t group;
    };

    void recognise_wheel(std::uint8_t* rdram, std::uint32_t list);
    bool is_patched(std::uint32_t list, const DisplayListCommand& first) const;
    std::optional<WheelShape> read_wheel(const std::uint8_t* rdram, std::uint32_t p);
    bool add_triangle(std::uint32_t word, const Corner* slots, std::uint32_t loaded);
    std::optional<WheelShape> measure() const;
    std::uint32_t replacement_for(std::uint8_t* rdram, const WheelShape& shape);
    void patch(std::uint8_t* rdram, std::uint32_t list, const DisplayListCommand& first, std::uint32_t replacement);

    const GameOptionSource& options_;
    bool log_;  // "VX_WHEEL_LOG"
    std::FILE* out_;

    DisplayListWalker walker_;
    std::uint32_t next_free_ = wheel_pool_start;
    std::vector<Replacement> records_;
    std::unordered_map<std::uint32_t, std::size_t, GameAddressHash> record_index_;
    std::unordered_set<std::uint32_t> examined_;
    std::unordered_map<std::uint64_t, std::uint32_t> mesh_cache_;

    // The list being recognised, kept between calls so that they allocate nothing once grown.
    std::vector<Triangle> triangles_;
    std::vector<bool> group_has_side_;
    std::vector<DisplayListCommand> render_mode_;
};

// The process's wheels ("VX_WHEEL_LOG" read at the first call), and the game's call.
ModelledWheels& process_modelled_wheels();
void replace_wheel_display_lists(std::uint8_t* rdram, std::uint32_t task);

}  // namespace vantor
