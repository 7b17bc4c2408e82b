// The track sections, in address order: the test of a point against one section (inside, outside
// or at a wall), the probes' frame-by-frame search around their current section and their first
// placement, and the zone and surface lookups. Geometry is in doubles, as the game computes it.

#include <cstdint>

#include "game/addresses.h"
#include "game/call.h"
#include "game/flow.h"
#include "game/host_calls.h"
#include "game/race.h"
#include "vantor/console_math.h"

using namespace game;

namespace {

struct Point {
    double x, z;
};

// A section's vertex as the tests see it: the course vertex widened, moved by the offsets that
// its reference selects.
Point section_vertex(std::uint8_t* rdram, std::uint32_t vertices, const TrackSection& section, unsigned i) {
    namespace ref = track_vertex_reference;
    const std::uint16_t reference = section.vertex_reference(i).get();
    const TrackVertex vertex{rdram, vertices + TrackVertex::size * (reference & ref::index_mask)};
    return {static_cast<double>(vertex.x().get()) +
                vertex_offsets_f64_80094990[(reference >> ref::x_offset_shift) & ref::offset_mask].get(rdram),
            static_cast<double>(vertex.z().get()) +
                vertex_offsets_f64_80094990[(reference >> ref::z_offset_shift) & ref::offset_mask].get(rdram)};
}

// The road height at the probe's contact point on the section's plane.
void set_contact_height(std::uint8_t* rdram, const TrackProbe& probe, const TrackSection& section, GlobalF64 offset,
                        GlobalF64 base) {
    const auto nx = static_cast<double>(section.normal_x().get());
    const auto ny = static_cast<double>(section.normal_y().get());
    const auto nz = static_cast<double>(section.normal_z().get());
    const double k = offset.get(rdram);
    probe.contact_y().set(base.get(rdram) - (((nx * probe.contact_x().get() - ny * k) + nz * probe.contact_z().get()) -
                                             section.plane_constant().get()) /
                                                ny);
}

void set_wall_angle(std::uint8_t* rdram, vantor::RegisterContext* ctx, const TrackProbe& probe, double dx, double dz) {
    probe.wall_angle().set(call_f32(rdram, ctx, address::atan2_degrees, dz, dx));
}

double squared(double value) { return value * value; }

// Whether the point comes within `radius` of the edge from `from` to `from` + (dx, dz): of either
// end strictly, or of the edge itself by the game's measure, the fourth powers of the two offsets
// against the squared radius.
bool near_wall_edge(Point point, Point from, Point to, double dx, double dz, double radius_squared) {
    if (squared(point.x - from.x) + squared(point.z - from.z) < radius_squared ||
        squared(point.x - to.x) + squared(point.z - to.z) < radius_squared) {
        return true;
    }
    const double along = ((point.x - from.x) * dx + (point.z - from.z) * dz) / (squared(dx) + squared(dz));
    if (!(along >= 0.0 && along <= 1.0)) {
        return false;
    }
    const double ex = from.x + dx * along - point.x;
    const double ez = from.z + dz * along - point.z;
    return squared(squared(ex)) + squared(squared(ez)) <= radius_squared;
}

std::uint32_t test_section(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t vertices,
                           const TrackSection& section, const TrackProbe& probe) {
    namespace state = track_probe_state;
    const std::uint32_t flags = probe.state().get();
    const unsigned count = section.vertex_count();
    const Point point{probe.x().get(), probe.z().get()};
    bool outside = false;
    Point from = section_vertex(rdram, vertices, section, 0);
    for (unsigned edge = 0; edge < count; ++edge) {
        const Point to = section_vertex(rdram, vertices, section, (edge + 1) % count);
        const double dx = to.x - from.x;
        const double dz = to.z - from.z;
        const Point start = from;
        from = to;
        if ((point.z - start.z) * dx - (point.x - start.x) * dz >= 0.0) {
            continue;
        }
        outside = true;
        if ((flags & state::no_wall_test) != 0 || !section.edge_is_wall(edge)) {
            continue;
        }
        // Did the movement from the contact point to the point cross this wall edge?
        const double cx = probe.contact_x().get();
        const double cz = probe.contact_z().get();
        const double mx = point.x - cx;
        const double mz = point.z - cz;
        if (mx * dz == dx * mz) {
            continue;
        }
        const double denominator = dx * mz - mx * dz;
        const double on_edge = ((start.z - cz) * mx - (start.x - cx) * mz) / denominator;
        const double on_move = ((start.z - cz) * dx - (start.x - cx) * dz) / denominator;
        if (on_edge < 0.0 || on_edge > 1.0 || on_move < 0.0 || on_move > 1.0) {
            continue;
        }
        probe.contact_x().set(cx + mx * on_move);
        probe.contact_z().set(cz + mz * on_move);
        set_wall_angle(rdram, ctx, probe, dx, dz);
        if ((flags & state::no_contact_height) == 0) {
            set_contact_height(rdram, probe, section, crossing_height_offset_f64_800AD4B0,
                               crossing_height_base_f64_800AD4B8);
        }
        return track_test::wall;
    }
    if (outside) {
        if ((flags & state::no_wall_test) != 0) {
            probe.wall_angle().set(-1.0f);
        }
        return track_test::outside;
    }

    probe.contact_x().set(point.x);
    probe.contact_z().set(point.z);
    probe.wall_angle().set(-1.0f);
    if ((flags & state::no_contact_height) == 0) {
        set_contact_height(rdram, probe, section, inside_height_offset_f64_800AD4C0, inside_height_base_f64_800AD4C8);
    }
    const float radius = probe.proximity_radius().get();
    if (radius == 0.0f || count == 0) {
        return track_test::inside;
    }
    const double radius_squared = static_cast<double>(radius) * static_cast<double>(radius);
    from = section_vertex(rdram, vertices, section, 0);
    for (unsigned edge = 0; edge < count; ++edge) {
        const Point to = section_vertex(rdram, vertices, section, (edge + 1) % count);
        const Point start = from;
        from = to;
        const double dx = to.x - start.x;
        const double dz = to.z - start.z;
        if (section.edge_is_wall(edge) && near_wall_edge(point, start, to, dx, dz, radius_squared)) {
            set_wall_angle(rdram, ctx, probe, dx, dz);
            return track_test::wall;
        }
    }
    return track_test::inside;
}

// The probe is on `index`: its section, attribute and progress index in its state, the road's
// normal copied; the other state bits stay.
std::uint32_t place_on_section(const TrackProbe& probe, std::uint32_t state, std::uint32_t index,
                               const TrackSection& section) {
    namespace bits = track_probe_state;
    state &= ~((bits::section_mask << bits::section_shift) | (bits::surface_kind_mask << bits::surface_kind_shift) |
               bits::progress_index_mask);
    state |= (index & bits::section_mask) << bits::section_shift;
    state |= section.attribute() << bits::surface_kind_shift;
    state |= section.progress_index();
    probe.state().set(state);
    probe.normal_x().set(section.normal_x().get());
    probe.normal_y().set(section.normal_y().get());
    probe.normal_z().set(section.normal_z().get());
    return state;
}

std::uint32_t slot_of(std::uint32_t state) {
    return (state >> track_probe_state::slot_shift) & track_probe_state::slot_mask;
}

// The section `offset` sections from `current` on the course's ring of `count` sections. The
// game adds the count only once to a negative sum, which for an offset beyond the count (or a
// current section outside the table) tests memory before the table; the remainder keeps every
// candidate a section of the table and agrees with the game everywhere else.
std::uint32_t candidate_section(std::uint32_t current, std::int16_t offset, std::int16_t count) {
    const std::int32_t remainder = (static_cast<std::int32_t>(current) + offset) % count;
    return static_cast<std::uint32_t>(remainder < 0 ? remainder + count : remainder);
}

// The search keeps its place in s1..s4, where the port's hooks read it; the game's prologue and
// epilogue keep the caller's values of those registers.
class SearchRegisters {
public:
    explicit SearchRegisters(vantor::RegisterContext* ctx)
        : ctx_(ctx), saved_{ctx->r17, ctx->r18, ctx->r19, ctx->r20} {}
    ~SearchRegisters() {
        ctx_->r17 = saved_[0];
        ctx_->r18 = saved_[1];
        ctx_->r19 = saved_[2];
        ctx_->r20 = saved_[3];
    }
    SearchRegisters(const SearchRegisters&) = delete;
    SearchRegisters& operator=(const SearchRegisters&) = delete;

    void hold(std::uint32_t order_entry, std::uint32_t position, std::uint32_t probe, std::uint32_t set) const {
        ctx_->r17 = vantor::sign_extend32(order_entry);
        ctx_->r18 = vantor::sign_extend32(position);
        ctx_->r19 = vantor::sign_extend32(probe);
        ctx_->r20 = vantor::sign_extend32(set);
    }

private:
    vantor::RegisterContext* ctx_;
    std::int64_t saved_[4];
};

// Tries the candidates of the probe's search order around its section until one holds the point
// (or the point is at one of its walls), and moves the probe onto it.
void search_probe(std::uint8_t* rdram, vantor::RegisterContext* ctx, const SearchRegisters& registers,
                  const TrackProbeSet& set, const TrackProbe& probe) {
    namespace bits = track_probe_state;
    const std::uint32_t state = probe.state().get();
    const std::uint32_t current = (state >> bits::section_shift) & bits::section_mask;
    const std::uint32_t row = (state & bits::backward) != 0 ? section_search_candidates : 0;
    const TrackSectionTable table = set.table();
    const std::int16_t count = table.count().get();
    // A table without sections has nothing to try (the game would divide by its count of 0).
    if (count <= 0) {
        return;
    }
    const HostCalls& hooks = host_calls();
    for (std::uint32_t j = 0; j < section_search_candidates; ++j) {
        const Global<std::int16_t> entry = section_search_order_s16_800949B0[row + j];
        const std::int16_t offset = entry.get(rdram);
        const std::uint32_t candidate = candidate_section(current, offset, count);
        const TrackSection section = table.section(candidate);
        registers.hold(entry.address, 2 * j, probe.address(), set.address());
        hooks.record_track_point(rdram, ctx);
        call(rdram, ctx, find_track_section, table.vertices().get(), section.address(), probe.address());
        hooks.log_track_section_match(rdram, ctx);
        if (result(ctx) == track_test::outside) {
            continue;
        }
        // The match hook may have restored the probe, so its state is read again.
        std::uint32_t accepted = probe.state().get();
        if (offset > 0) {
            accepted &= ~bits::backward;
        } else if (offset < 0) {
            accepted |= bits::backward;
        }
        accepted = place_on_section(probe, accepted, candidate, section);
        slot_zones_s16_80094CE0[slot_of(accepted)].set(rdram, static_cast<std::int16_t>(section.zone()));
        return;
    }
}

}  // namespace

// Tests a probe's point against one section: 0 inside, 1 outside, 2 at a wall (the movement from
// the contact point crossed one, or the point came within the probe's radius of one); the probe
// takes the contact point, road height and wall angle that the test found.
GAME_FUNCTION(find_track_section) {
    const auto [vertices, section, probe] = arguments<std::uint32_t, std::uint32_t, std::uint32_t>(rdram, ctx);
    set_result(ctx, test_section(rdram, ctx, vertices, TrackSection{rdram, section}, TrackProbe{rdram, probe}));
}

// Each frame: moves every probe of a set that its owner moved onto the section now under it,
// searching around its current section.
GAME_FUNCTION(update_car_track_section) {
    const TrackProbeSet set{rdram, argument(rdram, ctx, 0)};
    const SearchRegisters registers{ctx};
    const std::int16_t count = set.count().get();
    for (std::int16_t k = 0; k < count; ++k) {
        const TrackProbe probe = set.probe(static_cast<std::uint32_t>(k));
        // Unmoved since the last accepted position (a NaN counts as moved): nothing to search.
        if (probe.contact_x().get() == probe.x().get() && probe.contact_z().get() == probe.z().get()) {
            continue;
        }
        search_probe(rdram, ctx, registers, set, probe);
    }
}

// Fills a probe set for the current course and places each probe on the first section that
// holds its point; the set's course also gives the surface lookups their course.
GAME_FUNCTION(locate_track_section) {
    namespace bits = track_probe_state;
    const auto [set_address, first_probe, count, slot] =
        arguments<std::uint32_t, std::uint32_t, std::int16_t, std::int16_t>(rdram, ctx);
    const TrackProbeSet set{rdram, set_address};
    const std::uint32_t course = static_cast<std::uint16_t>(track_number_s16_800E8868.get(rdram));
    set.count().set(count);
    set.section_table().set(track_section_tables_u32_80094CBC[course].get(rdram));
    set.first_probe().set(first_probe);
    current_surface_record_u32_801653B0.set(rdram, track_surface_records_80094C78 + track_surface_record_size * course);
    const TrackSectionTable table = set.table();
    for (std::int16_t k = 0; k < count; ++k) {
        const TrackProbe probe = set.probe(static_cast<std::uint32_t>(k));
        probe.state().set(probe.state().get() & ~(bits::no_contact_height | bits::no_wall_test));
        probe.contact_x().set(probe.x().get());
        probe.contact_z().set(probe.z().get());
        // Only a section that holds the point places it; one whose wall it touches does not.
        const std::int16_t sections = table.count().get();
        for (std::int16_t index = 0; index < sections; ++index) {
            const TrackSection section = table.section(static_cast<std::uint32_t>(index));
            if (call(rdram, ctx, find_track_section, table.vertices().get(), section.address(), probe.address()) !=
                track_test::inside) {
                continue;
            }
            std::uint32_t state = probe.state().get() & ~bits::backward;
            state &= ~(bits::slot_mask << bits::slot_shift);
            state |= (static_cast<std::uint32_t>(slot) & bits::slot_mask) << bits::slot_shift;
            place_on_section(probe, state, static_cast<std::uint32_t>(index), section);
            probe.proximity_radius().set(0.0f);
            // The zone goes to the slot of the set's first probe.
            slot_zones_s16_80094CE0[slot_of(set.probe(0).state().get())].set(rdram,
                                                                             static_cast<std::int16_t>(section.zone()));
            break;
        }
    }
}

// The zone record under a slot's probe, for the car parts; 0 when it is on no zone.
GAME_FUNCTION(lookup_track_table) {
    const auto slot = static_cast<std::int16_t>(argument(rdram, ctx, 0));
    const std::int16_t zone = slot_zones_s16_80094CE0[static_cast<std::uint32_t>(slot)].get(rdram);
    set_result(ctx, zone == 0 ? 0u : zone_records_80094C58 + zone_record_size * static_cast<std::uint32_t>(zone - 1));
}

// The surface type (0..15) of a progress index of the current course, for the car's sounds.
GAME_FUNCTION(get_track_surface_type) {
    const auto progress_index = static_cast<std::int16_t>(argument(rdram, ctx, 0));
    const std::uint32_t surfaces = load<std::uint32_t>(rdram, current_surface_record_u32_801653B0.get(rdram));
    set_result(ctx, load<std::uint8_t>(rdram, surfaces + static_cast<std::uint32_t>(progress_index)) & 0xFu);
}
