/*
 * Finds the cars' wheels in a graphics task's display lists and has modelled ones drawn in their
 * place. The walk follows calls and hands the called lists to recognise_wheel, which replays a
 * candidate's vertex loads and triangles and measures them for a wheel's shape. For a match, a
 * mesh is built or taken from the cache, and the list's first command is overwritten with a branch
 * to it. The original command is kept in a record, so that the lists can be put back when the
 * option is switched off or the mesh pool is full.
 */
#include "enhancements/modelled_wheels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "enhancements/game_options.h"
#include "enhancements/wheel_mesh.h"

namespace vantor {

namespace {

constexpr std::uint32_t physical_mask = 0x7FFFFF;
constexpr std::uint32_t vertex_slots = 32;
constexpr std::size_t most_corners = 400;
constexpr std::size_t least_corners = 30;
constexpr std::size_t most_rim_points = 12;
constexpr std::size_t least_rim_points = 5;

std::uint32_t kseg0(std::uint32_t physical) { return physical | 0x80000000u; }

// A segment-relative address of the wheel code's reads, physical.
std::uint32_t segment_address(const DisplayListWalker& walker, std::uint32_t w1) {
    // The segment number in the top byte of w1 is still in the sum and the mask removes it:
    // 0x06001000 with a base of 0x200000 gives 0x201000.
    return (w1 + walker.segment_base(w1)) & physical_mask;
}

// A word of a list for its examined key; 0 past the end of RDRAM.
std::uint32_t key_word(const std::uint8_t* rdram, std::uint32_t p) {
    return p <= rdram_bytes - 4 ? read_u32(rdram, kseg0(p)) : 0;
}

bool is_render_mode(std::uint32_t opcode) {
    return opcode == gbi::clear_geometry_mode || opcode == gbi::set_geometry_mode || opcode == gbi::set_other_mode_l ||
           opcode == gbi::set_other_mode_h || opcode == gbi::texture;
}

}  // namespace

// Sizes are rounded to eighths, so wheels that differ by less than the rounding share one mesh.
// The radius sits from bit 32 up, the half width in bits 8 to 31, the outer side in bit 1 and the
// winding in bit 0. Radius 20, half width 6 and both signs positive give 160 and 48 eighths, and
// the key 0xA000003003.
std::uint64_t wheel_shape_key(const WheelShape& shape) {
    const auto eighths = [](double value) { return static_cast<std::uint64_t>(std::llround(value * 8.0)); };
    return (eighths(shape.radius) & 0xFFFFFFFF) << 32 | (eighths(shape.half_width) & 0xFFFFFF) << 8 |
           std::uint64_t{shape.outer_side > 0} << 1 | std::uint64_t{shape.winding > 0};
}

void ModelledWheels::replace_wheel_display_lists(std::uint8_t* rdram, std::uint32_t task) {
    if (options_.value(GameOption::hd_wheels) == 0) {
        // The restore empties records_, so it runs once after the option is switched off and later
        // tasks cost nothing.
        if (!records_.empty()) {
            restore_wheel_display_lists(rdram);
        }
        return;
    }
    const std::optional<std::uint32_t> list = graphics_task_display_list(rdram, task);
    if (!list) {
        return;
    }
    walker_.reset();
    // One budget covers the whole walk, nested lists included, so a list that branches back to
    // itself cannot hold up the game.
    std::uint32_t budget = scan_budget;
    walk_wheel_display_list(rdram, *list & physical_mask, 0, budget);
}

void ModelledWheels::walk_wheel_display_list(std::uint8_t* rdram, std::uint32_t p, std::uint32_t depth,
                                             std::uint32_t& budget) {
    // Calls and branches are followed on the walker's stack; an entry holds the level to go on at.
    const std::size_t base = walker_.returns();
    bool level_ended = false;
    while (budget > 0) {
        // Leaving a level is put off to here, so that an end command, an unreadable address and a
        // finished branch share one way back. The walk is over when the stack is down to its
        // height at entry. Pops use no budget, but each shortens the stack, so the loop still
        // ends.
        if (level_ended) {
            if (walker_.returns() == base) {
                return;
            }
            const DisplayListWalker::Return back = *walker_.pop();
            p = back.address;
            depth = back.depth;
            level_ended = false;
        }
        const std::optional<DisplayListCommand> read = DisplayListWalker::read(rdram, p);
        if (!read) {
            level_ended = true;
            continue;
        }
        --budget;
        const DisplayListCommand command = *read;
        const std::uint32_t opcode = command.opcode();
        if (command.sets_segment()) {
            walker_.set_segment(command, command.w1 & 0xFFFFFF);
        } else if (opcode == gbi::end) {
            level_ended = true;
            continue;
        } else if (opcode == gbi::call && depth > deepest_scanned_level) {
            // Below the deepest level only the segment table is kept up to date.
            if (command.is_branch()) {
                level_ended = true;
                continue;
            }
        } else if (opcode == gbi::call) {
            const std::uint32_t target = segment_address(walker_, command.w1);
            recognise_wheel(rdram, kseg0(target));
            // Read only after recognise_wheel, which may just have put a branch in this place.
            const std::optional<DisplayListCommand> first = DisplayListWalker::read(rdram, target);
            const bool patched = first && first->w0 == gbi::branch_w0 && record_index_.contains(kseg0(target));
            // A patched list is not entered, as its replacement needs no search. A call leaves the
            // address behind it and its own depth on the stack; a branch never comes back and
            // pushes nothing. If the push is refused, the call is stepped over.
            if (!patched && (command.is_branch() || walker_.push({p + 8, depth}))) {
                p = target;
                ++depth;
                continue;
            }
            // Nothing after a branch is run, so a branch that was not followed ends the level.
            if (command.is_branch()) {
                level_ended = true;
                continue;
            }
        }
        p += 8;
    }
}

// A record alone proves nothing, since the game may have loaded other data at the address since.
// The list counts as patched only while its first command is still the very branch that was
// written.
bool ModelledWheels::is_patched(std::uint32_t list, const DisplayListCommand& first) const {
    if (first.w0 != gbi::branch_w0) {
        return false;
    }
    const auto record = record_index_.find(list);
    return record != record_index_.end() && (records_[record->second].replacement & 0xFFFFFF) == first.w1;
}

void ModelledWheels::recognise_wheel(std::uint8_t* rdram, std::uint32_t list) {
    const std::uint32_t p = list & physical_mask;
    const std::optional<DisplayListCommand> first = DisplayListWalker::read(rdram, p);
    if (!first || is_patched(list, *first)) {
        return;
    }
    // The address is mixed with words from the list's content, so that a different list loaded at
    // the same place is examined again. Only refused lists are remembered under this key; replaced
    // ones are caught by is_patched above.
    const std::uint32_t key = first->w1 ^ key_word(rdram, p + 32) << 7 ^ key_word(rdram, p + 64) << 13 ^ list;
    if (examined_.contains(key)) {
        return;
    }
    const std::optional<WheelShape> shape = read_wheel(rdram, p);
    // read_wheel has left this list's render mode in render_mode_ for replacement_for to write
    // out, so no other list may be read between the two. This must also come before patch, because
    // it may clear all records.
    const std::uint32_t replacement = shape ? replacement_for(rdram, *shape) : 0;
    if (replacement == 0) {
        // Clearing the set costs no more than examining the refused lists once more.
        if (examined_.size() > examined_limit) {
            examined_.clear();
        }
        examined_.insert(key);
        return;
    }
    patch(rdram, list, *first, replacement);
    if (log_) {
        std::fprintf(out_, "[wheels] %08X: r %.1f half width %.1f outer %+.0f -> %08X (pool %X used)\n", list,
                     shape->radius, shape->half_width, static_cast<double>(shape->outer_side), replacement,
                     next_free_ - wheel_pool_start);
    }
}

// Replays the list into a copy of the vertex slots, collecting triangles and the render modes set
// before the first drawing command. Success comes only through the end command: a matrix, a call
// or branch, bad vertex data or too many commands mean that it is no wheel.
std::optional<WheelShape> ModelledWheels::read_wheel(const std::uint8_t* rdram, std::uint32_t p) {
    std::array<Corner, vertex_slots> slots{};
    std::uint32_t loaded = 0;
    triangles_.clear();
    group_has_side_.clear();
    render_mode_.clear();
    bool in_group = false;
    bool drawn = false;
    for (std::uint32_t k = 0; k < wheel_command_limit; ++k, p += 8) {
        const std::optional<DisplayListCommand> read = DisplayListWalker::read(rdram, p);
        if (!read) {
            return std::nullopt;
        }
        const DisplayListCommand command = *read;
        const std::uint32_t opcode = command.opcode();
        const bool draws = opcode == gbi::vertex || opcode == gbi::one_triangle || opcode == gbi::two_triangles;
        // A group is an unbroken run of vertex and triangle commands. Vertices, triangles, a
        // texture command and then more triangles make two groups; measure uses them to tell caps
        // drawn on their own from those drawn with the tread.
        if (draws && !in_group) {
            group_has_side_.push_back(false);
        }
        in_group = draws;
        drawn = drawn || draws;

        switch (opcode) {
            case gbi::vertex: {
                // With 0x0840FF in the low 24 bits, count is 16 and first is 4, which fills slots
                // 4 to 19.
                const std::uint32_t count = (command.w0 >> 10) & 0x3F;
                const std::uint32_t first = (command.w0 >> 17) & 0x7F;
                const std::uint32_t at = segment_address(walker_, command.w1);
                // Checked before any read: the slots must fit the 32 bits of loaded, and the
                // 16-byte vertices must end inside RDRAM.
                if (first + count > vertex_slots || at % 8 != 0 || at + 16 * count > rdram_bytes) {
                    return std::nullopt;
                }
                for (std::uint32_t v = 0; v < count; ++v) {
                    const std::uint32_t vertex = kseg0(at + 16 * v);
                    slots[first + v] = {read_s16(rdram, vertex), read_s16(rdram, vertex + 2),
                                        read_s16(rdram, vertex + 4)};
                    loaded |= 1u << (first + v);
                }
                break;
            }
            case gbi::one_triangle:
                if (!add_triangle(command.w1, slots.data(), loaded)) {
                    return std::nullopt;
                }
                break;
            case gbi::two_triangles:
                if (!add_triangle(command.w0, slots.data(), loaded) ||
                    !add_triangle(command.w1, slots.data(), loaded)) {
                    return std::nullopt;
                }
                break;
            case gbi::end:
                return measure();
            case gbi::matrix:
            case gbi::call:
            case gbi::pop_matrix:
                return std::nullopt;
            default:
                if (!drawn && is_render_mode(opcode)) {
                    render_mode_.push_back(command);
                }
                break;
        }
    }
    return std::nullopt;
}

bool ModelledWheels::add_triangle(std::uint32_t word, const Corner* slots, std::uint32_t loaded) {
    // Tested before adding: 133 triangles make 399 corners and fit, a 134th would make 402.
    if (3 * (triangles_.size() + 1) > most_corners) {
        return false;
    }
    Triangle triangle{};
    for (int k = 0; k < 3; ++k) {
        // Slot times 2 in the bytes at bits 16, 8 and 0; slots from 32 up are no wheel's.
        const std::uint32_t slot = ((word >> (16 - 8 * k)) & 0xFF) >> 1;
        // 0x020406 names slots 1, 2 and 3. A slot this list has not loaded has no known position
        // here, so the list is refused.
        if (slot >= vertex_slots || (loaded & (1u << slot)) == 0) {
            return false;
        }
        triangle.corners[k] = slots[slot];
    }
    // read_wheel has opened the group before it calls, so there is always a last one.
    triangle.group = group_has_side_.size() - 1;
    // x runs along the axle: equal x on all three corners is a flat cap, anything else spans the
    // width as tread.
    const bool side = triangle.corners[0].x != triangle.corners[1].x || triangle.corners[1].x != triangle.corners[2].x;
    if (side) {
        group_has_side_[triangle.group] = true;
    }
    triangles_.push_back(triangle);
    return true;
}

// Takes the extents first, then tests each corner against them, and last settles the two
// directions by vote. The corner limit also keeps an empty list away from triangles_[0].
std::optional<WheelShape> ModelledWheels::measure() const {
    const std::size_t corners = 3 * triangles_.size();
    if (corners < least_corners || corners > most_corners) {
        return std::nullopt;
    }
    int w = 0;
    int y_min = triangles_[0].corners[0].y, y_max = y_min;
    int z_min = triangles_[0].corners[0].z, z_max = z_min;
    for (const Triangle& triangle : triangles_) {
        for (const Corner& c : triangle.corners) {
            w = std::max(w, std::abs(c.x));
            y_min = std::min(y_min, c.y);
            y_max = std::max(y_max, c.y);
            z_min = std::min(z_min, c.z);
            z_max = std::max(z_max, c.z);
        }
    }
    if (w < 2) {
        return std::nullopt;
    }
    const double centre_y = (y_min + y_max) / 2.0;
    const double centre_z = (z_min + z_max) / 2.0;

    // All corners on the two faces, on one circle of 5 to 12 distinct points.
    std::array<std::pair<int, int>, most_rim_points> points{};
    std::size_t distinct = 0;
    double sum = 0.0, nearest = INFINITY, farthest = 0.0;
    for (const Triangle& triangle : triangles_) {
        for (const Corner& c : triangle.corners) {
            // One unit is allowed for rounding: with w at 8, an x of 7 or -8 passes and 6 does
            // not.
            if (std::abs(std::abs(c.x) - w) > 1) {
                return std::nullopt;
            }
            // Points are compared without x, so the two ends of a tread edge count once: a
            // six-sided wheel has 6 points, not 12.
            const std::pair<int, int> point{c.y, c.z};
            if (std::find(points.begin(), points.begin() + static_cast<std::ptrdiff_t>(distinct), point) ==
                points.begin() + static_cast<std::ptrdiff_t>(distinct)) {
                if (distinct == most_rim_points) {
                    return std::nullopt;
                }
                points[distinct++] = point;
            }
            const double distance = std::hypot(c.y - centre_y, c.z - centre_z);
            sum += distance;
            nearest = std::min(nearest, distance);
            farthest = std::max(farthest, distance);
        }
    }
    const double mean = sum / static_cast<double>(corners);
    // Rules out shapes that are not round or are too wide for their radius. With a mean of 20,
    // every distance must lie between 16 and 24 and w must be below about 33.
    if (distinct < least_rim_points || nearest <= 0.8 * mean || farthest >= 1.2 * mean || mean <= 0.6 * w) {
        return std::nullopt;
    }

    // Side triangles vote for their facing; cap-only groups for the outer side.
    int facing = 0;
    int outer_caps = 0, inner_caps = 0;
    for (const Triangle& triangle : triangles_) {
        const Corner& p = triangle.corners[0];
        const Corner& q = triangle.corners[1];
        const Corner& r = triangle.corners[2];
        const bool side = p.x != q.x || q.x != r.x;
        if (side) {
            const double ux = q.x - p.x, uy = q.y - p.y, uz = q.z - p.z;
            const double vx = r.x - p.x, vy = r.y - p.y, vz = r.z - p.z;
            const double normal_y = uz * vx - ux * vz;
            const double normal_z = ux * vy - uy * vx;
            const double out_y = (p.y + q.y + r.y) / 3.0 - centre_y;
            const double out_z = (p.z + q.z + r.z) / 3.0 - centre_z;
            // The normal from the corner order is compared with the direction from the axle to the
            // triangle's middle; a positive product means that it faces outward. The x part is
            // left out because the outward direction has none.
            facing += normal_y * out_y + normal_z * out_z > 0 ? 1 : -1;
        } else if (!group_has_side_[triangle.group]) {
            ++(p.x > 0 ? outer_caps : inner_caps);
        }
    }
    // Ties go to +1, which is also the outer side of a wheel without caps of their own.
    return WheelShape{mean, static_cast<double>(w), outer_caps < inner_caps ? -1 : 1, facing < 0 ? -1 : 1};
}

std::uint32_t ModelledWheels::replacement_for(std::uint8_t* rdram, const WheelShape& shape) {
    const std::uint64_t key = wheel_shape_key(shape);
    if (const auto cached = mesh_cache_.find(key); cached != mesh_cache_.end()) {
        return cached->second;
    }
    const WheelMesh mesh = build_wheel_mesh(shape.radius, shape.half_width, shape.outer_side, shape.winding);
    std::uint32_t replacement = write_wheel_display_list(rdram, mesh, render_mode_, next_free_);
    if (replacement == 0) {
        // With the pool full, all earlier wheels go back to their original lists and the pool
        // starts from its beginning for one more try. The wheels put back are recognised again
        // when a later walk meets them. A second 0 means that the mesh does not fit even then.
        restore_wheel_display_lists(rdram);
        replacement = write_wheel_display_list(rdram, mesh, render_mode_, next_free_);
        if (replacement == 0) {
            return 0;
        }
    }
    // Added after the possible restore, which would have emptied the cache again.
    mesh_cache_.emplace(key, replacement);
    return replacement;
}

void ModelledWheels::patch(std::uint8_t* rdram, std::uint32_t list, const DisplayListCommand& first,
                           std::uint32_t replacement) {
    // A known address with new content keeps its place in records_ but takes the new original, as
    // the old command would no longer match the rest of the list.
    if (const auto record = record_index_.find(list); record != record_index_.end()) {
        records_[record->second].original = first;
        records_[record->second].replacement = replacement;
    } else {
        // The index is the size before the push. It stays right because records_ only grows at the
        // end and is cleared together with the map.
        record_index_.emplace(list, records_.size());
        records_.push_back({list, first, replacement});
    }
    // The address before the branch, so that a reader never meets a branch to an old address.
    write_u32(rdram, list + 4, replacement & 0xFFFFFF);
    write_u32(rdram, list, gbi::branch_w0);
}

void ModelledWheels::restore_wheel_display_lists(std::uint8_t* rdram) {
    for (const Replacement& record : records_) {
        // Both words must still be the written branch. If the game has loaded something else
        // there, putting back the old command would damage it.
        if (read_u32(rdram, record.list) == gbi::branch_w0 &&
            read_u32(rdram, record.list + 4) == (record.replacement & 0xFFFFFF)) {
            // The branch goes first, for the same reason.
            write_u32(rdram, record.list, record.original.w0);
            write_u32(rdram, record.list + 4, record.original.w1);
        }
    }
    // These are cleared together: the cached addresses point into pool space that is about to be
    // handed out again, and lists refused for lack of room deserve another look.
    records_.clear();
    record_index_.clear();
    examined_.clear();
    mesh_cache_.clear();
    next_free_ = wheel_pool_start;
}

ModelledWheels& process_modelled_wheels() {
    // Built at the first call, so the environment variable is read once and setting it later has
    // no effect. Records and cache live here for the whole process.
    static ModelledWheels wheels{process_game_options(), std::getenv("VX_WHEEL_LOG") != nullptr};
    return wheels;
}

void replace_wheel_display_lists(std::uint8_t* rdram, std::uint32_t task) {
    process_modelled_wheels().replace_wheel_display_lists(rdram, task);
}

}  // namespace vantor
