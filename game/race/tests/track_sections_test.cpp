// The track sections: a point's test against one section, the probes' search around their
// section with the port's two hooks, their first placement, and the zone and surface lookups.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <vector>

#include "game/addresses.h"
#include "game/host_calls.h"
#include "game/race.h"
#include "testsupport/game_harness.h"

namespace {

namespace address = game::address;
using game::TrackProbe;

// Each vertex takes 8 bytes, two floats for x and z.
constexpr std::uint32_t vertices = 0x80300000;
// Each section takes 32 bytes: a packed word, up to four vertex references, and the plane of its
// road.
constexpr std::uint32_t sections = 0x80301000;
// A course's table holds the section count, then at +4 the vertices and at +8 the sections.
constexpr std::uint32_t section_table = 0x80302000;
// A set holds the probe count, then at +4 the course's table and at +8 its first probe. Probes
// follow each other 72 bytes apart.
constexpr std::uint32_t probe_set = 0x80303000;
constexpr std::uint32_t first_probe = 0x80303010;
constexpr std::uint32_t search_order = 0x800949B0;
// A row is 139 offsets of two bytes. Row 0 serves probes going forward, row 1 those with the
// backward bit.
constexpr std::uint32_t search_row_bytes = 278;

// These three are the top bits of a probe's state. Below them come the slot from bit 25, the
// section in bits 14 to 24, the section's attribute in bits 10 to 13 and its progress in bits 0 to
// 9.
constexpr std::uint32_t no_wall_test = 0x20000000;
constexpr std::uint32_t no_contact_height = 0x40000000;
constexpr std::uint32_t backward = 0x80000000;

// The angle the fake `atan2_degrees` answers with, whatever it is asked.
constexpr float wall_heading = 33.0f;

// What the hooks saw at each candidate: s1..s4 before the test, v0 after it.
struct Try {
    std::uint32_t order_entry, position, probe, set;
    std::uint32_t result;
};

// Each test builds a small course in memory, sets probes on it and runs the real routines. The two
// hooks write down each candidate the search tries, so a test can check the path as well as the
// result. Calls to test() bypass the search and leave no tries.
class TrackSections : public testsupport::GameCodeTest {
protected:
    TrackSections() {
        bind({{address::find_track_section, find_track_section},
              {address::update_car_track_section, update_car_track_section},
              {address::locate_track_section, locate_track_section},
              {address::lookup_track_table, lookup_track_table},
              {address::get_track_surface_type, get_track_surface_type}});
        // A fixed answer is enough, since the tests check when the angle is asked for and where it
        // is stored, not its value.
        fakes.bind(address::atan2_degrees, "atan2_degrees",
                   [](std::uint8_t*, vantor::RegisterContext* registers) { registers->f0.fl = wall_heading; });
        for (std::uint32_t selector = 0; selector < 4; ++selector) {
            // All four vertex offsets start at 0, so a vertex lies where its floats say unless a
            // test changes an entry.
            rdram.write_f64(0x80094990 + 8 * selector, 0.0);
        }
        // The road-height constants of a crossing and of a point inside.
        rdram.write_f64(0x800AD4B0, 2.0);
        // The two pairs of constants, 2 and 3 for a crossing, 4 and 10 for a point inside, differ
        // so that a contact height tells which pair was used.
        rdram.write_f64(0x800AD4B8, 3.0);
        rdram.write_f64(0x800AD4C0, 4.0);
        rdram.write_f64(0x800AD4C8, 10.0);
        for (std::uint32_t j = 0; j < 2 * 139; ++j) {
            // Offset 0 means the current section, so any entry a test leaves alone just tries that
            // one again.
            rdram.write_u16(search_order + 2 * j, 0);
        }
        rdram.write_u32(section_table + 4, vertices);
        rdram.write_u32(section_table + 8, sections);
        rdram.write_u16(probe_set, 1);
        rdram.write_u32(probe_set + 4, section_table);
        rdram.write_u32(probe_set + 8, first_probe);
        // The hook lambdas capture nothing, so they reach the running fixture through this static
        // pointer.
        active = this;
        // Starting from the defaults leaves the other host calls as they are.
        game::HostCalls calls = game::default_host_calls();
        calls.record_track_point = [](std::uint8_t*, vantor::RegisterContext* registers) {
            const auto word = [&](std::int64_t value) { return static_cast<std::uint32_t>(value); };
            active->tries.push_back(
                {word(registers->r17), word(registers->r18), word(registers->r19), word(registers->r20), 0});
        };
        calls.log_track_section_match = [](std::uint8_t* memory, vantor::RegisterContext* registers) {
            // This relies on the recording hook having run first for the same candidate, so that
            // the last try is the one to complete.
            active->tries.back().result = static_cast<std::uint32_t>(registers->r2);
            if (active->on_match) {
                // The test's handler runs after the result is noted and may change v0, which the
                // search reads next.
                active->on_match(memory, registers);
            }
        };
        game::host_calls() = calls;
    }
    // The host calls are global and these hooks point to this fixture, so the defaults must be
    // back before it is gone.
    ~TrackSections() override { game::host_calls() = game::default_host_calls(); }

    // Section `index`: the square of side 10 from (x0, z0), its vertices counter-clockwise from
    // the corner (x0, z0), edge 0 along +X; `walls` holds one bit per edge.
    void square(std::uint32_t index, double x0, double z0, std::uint32_t walls = 0, std::uint32_t progress = 0,
                std::uint32_t zone = 0, std::uint32_t attribute = 0) {
        const double corners[4][2] = {{x0, z0}, {x0 + 10, z0}, {x0 + 10, z0 + 10}, {x0, z0 + 10}};
        std::vector<std::uint16_t> references;
        for (std::uint32_t c = 0; c < 4; ++c) {
            // Each section has four vertices of its own, so section 2 uses 8 to 11, and moving one
            // square never bends its neighbour.
            const std::uint32_t vertex = 4 * index + c;
            rdram.write_f32(vertices + 8 * vertex, static_cast<float>(corners[c][0]));
            rdram.write_f32(vertices + 8 * vertex + 4, static_cast<float>(corners[c][1]));
            references.push_back(static_cast<std::uint16_t>(vertex));
        }
        section(index, references, walls, progress, zone, attribute);
    }
    void section(std::uint32_t index, const std::vector<std::uint16_t>& references, std::uint32_t walls,
                 std::uint32_t progress = 0, std::uint32_t zone = 0, std::uint32_t attribute = 0) {
        const std::uint32_t at = sections + 32 * index;
        // From the low end the word holds the vertex count, the wall bits, the attribute and the
        // zone in four bits each, then the progress. Progress 501, zone 8, attribute 10, no walls
        // and four vertices give 0x01F58A04.
        rdram.write_u32(at, progress << 16 | zone << 12 | attribute << 8 | walls << 4 |
                                static_cast<std::uint32_t>(references.size()));
        for (std::uint32_t i = 0; i < references.size(); ++i) {
            // Four references fill the bytes from 4 to 11. A fifth would run into the plane at
            // 0x0C.
            rdram.write_u16(at + 4 + 2 * i, references[i]);
        }
        // A plane that tells the sections apart: normal (0.5 + index, 2, 0.25), constant 1.
        rdram.write_f32(at + 0x0C, 0.5f + static_cast<float>(index));
        rdram.write_f32(at + 0x10, 2.0f);
        rdram.write_f32(at + 0x14, 0.25f);
        rdram.write_f64(at + 0x18, 1.0);
    }
    // A course of `count` squares in a row along X.
    void strip(std::uint32_t count) {
        for (std::uint32_t i = 0; i < count; ++i) {
            // Square i covers x from 10 i to 10 i + 10, so x alone decides the section. Its
            // progress is 100 + i, and zone and attribute both take i modulo 16 to fit four bits.
            square(i, 10.0 * i, 0.0, 0, 100 + i, i % 16, i % 16);
        }
        // The count is set here, so a test that redefines a section with square() afterwards keeps
        // the course's length.
        rdram.write_u16(section_table, static_cast<std::uint16_t>(count));
    }
    void search_row(std::uint32_t row, std::initializer_list<std::int16_t> offsets) {
        std::uint32_t j = 0;
        for (const std::int16_t offset : offsets) {
            // Just the given entries are written from the start of the row; later ones keep their
            // offsets.
            rdram.write_u16(search_order + search_row_bytes * row + 2 * j++, static_cast<std::uint16_t>(offset));
        }
    }

    // The probe at `x`, `z`, last accepted at `contact_x`, `contact_z`.
    TrackProbe probe(std::uint32_t state, double x, double z, double contact_x, double contact_z, float radius = 0.0f,
                     std::uint32_t at = first_probe) {
        const TrackProbe p{rdram.base(), at};
        p.state().set(state);
        // 45 here and -7 in the contact height are markers that show whether the test wrote the
        // field.
        p.wall_angle().set(45.0f);
        p.proximity_radius().set(radius);
        p.x().set(x);
        p.z().set(z);
        p.contact_x().set(contact_x);
        p.contact_y().set(-7.0);
        p.contact_z().set(contact_z);
        return p;
    }
    // Point and contact coincide, so there is no movement that could cross a wall. For the same
    // reason update() would pass over such a probe.
    TrackProbe probe_at(double x, double z, float radius = 0.0f) { return probe(0, x, z, x, z, radius); }

    // The result is 0 for a point inside, 1 for one outside and 2 for one stopped at a wall.
    std::uint32_t test(std::uint32_t index, const TrackProbe& p) {
        return call(address::find_track_section, {vertices, sections + 32 * index, p.address()});
    }
    static std::uint32_t section_of(std::uint32_t state) { return (state >> 14) & 0x7FF; }
    void update() { call(address::update_car_track_section, {probe_set}); }

    testsupport::RecordingFakes fakes{rdram};
    std::vector<Try> tries;
    std::function<void(std::uint8_t*, vantor::RegisterContext*)> on_match;
    static inline TrackSections* active = nullptr;
};

TEST_F(TrackSections, a_point_inside_is_taken_with_the_road_height_of_the_inside_constants) {
    square(0, 0, 0);
    for (const double z : {5.0, 0.0}) {  // on an edge: a cross value of 0 is inside
        const TrackProbe p = probe(0, 3.0, z, 1.0, 1.0);
        EXPECT_EQ(test(0, p), 0u) << z;
        EXPECT_EQ(p.contact_x().get(), 3.0);
        EXPECT_EQ(p.contact_z().get(), z);
        EXPECT_EQ(p.wall_angle().get(), -1.0f);
        // 10 - (((0.5 * 3 - 2 * 4) + 0.25 * z) - 1) / 2
        EXPECT_EQ(p.contact_y().get(), 10.0 - (((1.5 - 8.0) + 0.25 * z) - 1.0) / 2.0);
    }
    const TrackProbe no_height = probe(no_contact_height, 3.0, 5.0, 1.0, 1.0);
    EXPECT_EQ(test(0, no_height), 0u);
    // The point is still accepted; the flag holds back the height and nothing else.
    EXPECT_EQ(no_height.contact_y().get(), -7.0);
}

TEST_F(TrackSections, a_section_without_vertices_holds_every_point) {
    // All wall bits are set and the probe has a radius, yet with no edges to go through neither
    // has an effect.
    section(0, {}, 0xF);
    const TrackProbe p = probe(0, -50.0, 1e6, 1.0, 2.0, 5.0f);
    EXPECT_EQ(test(0, p), 0u);
    EXPECT_EQ(p.contact_x().get(), -50.0);
    EXPECT_EQ(p.contact_z().get(), 1e6);
    EXPECT_EQ(p.wall_angle().get(), -1.0f);
    EXPECT_EQ(p.contact_y().get(), 10.0 - (((0.5 * -50.0 - 8.0) + 0.25 * 1e6) - 1.0) / 2.0);
}

TEST_F(TrackSections, vertices_are_moved_by_the_offsets_their_selectors_pick) {
    rdram.write_f64(0x80094998, 100.0);  // selector 1
    rdram.write_f64(0x800949A0, -20.0);  // selector 2
    square(0, 0, 0);
    for (std::uint32_t c = 0; c < 4; ++c) {
        // The low twelve bits stay the vertex index, bits 14 and 15 pick the offset for x, and
        // bits 12 and 13 the one for z. The square moves to x from 100 to 110 and z from -20 to
        // -10.
        rdram.write_u16(sections + 4 + 2 * c, static_cast<std::uint16_t>(c | 1u << 14 | 2u << 12));
    }
    EXPECT_EQ(test(0, probe_at(105.0, -15.0)), 0u);
    // The place where the square would be without the offsets is now outside.
    EXPECT_EQ(test(0, probe_at(5.0, 5.0)), 1u);
}

TEST_F(TrackSections, an_outside_point_keeps_the_wall_angle_unless_wall_tests_are_off) {
    square(0, 0, 0);
    const TrackProbe p = probe(0, 5.0, -1.0, 5.0, -1.0);
    EXPECT_EQ(test(0, p), 1u);
    EXPECT_EQ(p.wall_angle().get(), 45.0f);
    EXPECT_EQ(p.contact_x().get(), 5.0) << "the contact point stays";
    // This movement from z = 1 to -1 passes straight through a wall edge. With wall tests off it
    // gives a plain outside, 1 and not 2, and the wall angle is reset to -1.
    const TrackProbe walls_off = probe(no_wall_test, 5.0, -1.0, 5.0, 1.0);
    square(0, 0, 0, 0xF);
    EXPECT_EQ(test(0, walls_off), 1u);
    EXPECT_EQ(walls_off.wall_angle().get(), -1.0f);
}

TEST_F(TrackSections, a_movement_across_a_wall_edge_stops_at_the_crossing_with_its_limits_included) {
    square(0, 0, 0, 0x1);  // edge 0, from (0, 0) to (10, 0), is a wall
    struct Case {
        const char* what;
        double from_x, from_z, to_x, to_z;
        std::uint32_t result;
        double contact_x, contact_z;
    };
    // t is the crossing's place along the edge and u its place along the movement; both must lie
    // from 0 to 1. Through the middle both are 0.5. Past the end t is 10.5 / 10 = 1.05, and before
    // the start it is -0.05. Stopping short goes from z = -3 to -1 and would need u = 1.5, while
    // moving away has u = -0.5. A parallel movement has no crossing.
    for (const Case c : {
             Case{"through the middle", 5, 2, 5, -2, 2, 5, 0},
             Case{"at the edge's start (t = 0)", 0, 1, 0, -1, 2, 0, 0},
             Case{"at the edge's end (t = 1)", 10, 1, 10, -1, 2, 10, 0},
             Case{"from a contact on the edge (u = 0)", 3, 0, 3, -2, 2, 3, 0},
             Case{"past the edge's end", 10.5, 1, 10.5, -1, 1, 10.5, 1},
             Case{"before the edge's start", -0.5, 1, -0.5, -1, 1, -0.5, 1},
             // Both ends outside the edge: the line of the movement meets the wall only beyond
             // the point (u > 1) or behind the contact (u < 0).
             Case{"stopping short of the wall", 5, -3, 5, -1, 1, 5, -3},
             Case{"moving away from the wall", 5, -1, 5, -3, 1, 5, -1},
             Case{"parallel to the edge", 2, -1, 8, -1, 1, 2, -1},
         }) {
        const TrackProbe p = probe(0, c.to_x, c.to_z, c.from_x, c.from_z);
        EXPECT_EQ(test(0, p), c.result) << c.what;
        // After a crossing the contact is the point on the wall; with any other outside result it
        // stays at the last accepted place.
        EXPECT_EQ(p.contact_x().get(), c.contact_x) << c.what;
        EXPECT_EQ(p.contact_z().get(), c.contact_z) << c.what;
        EXPECT_EQ(p.wall_angle().get(), c.result == 2 ? wall_heading : 45.0f) << c.what;
    }
}

TEST_F(TrackSections, a_crossing_asks_the_edges_heading_and_takes_the_crossing_constants_height) {
    square(0, 0, 0, 0x2);  // edge 1, from (10, 0) to (10, 10)
    // The movement crosses x = 10 at (10, 4), and the height below is taken there and not at the
    // probe's own position.
    const TrackProbe p = probe(0, 12.0, 4.0, 8.0, 4.0);
    EXPECT_EQ(test(0, p), 2u);
    const auto asked = fakes.calls_to("atan2_degrees");
    // A single question: the edges without a wall ask for no heading.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].f12.d, 10.0) << "dz first";
    EXPECT_EQ(asked[0].f14.d, 0.0);
    // 3 - (((0.5 * 10 - 2 * 2) + 0.25 * 4) - 1) / 2
    EXPECT_EQ(p.contact_y().get(), 2.5);
    const TrackProbe no_height = probe(no_contact_height, 12.0, 4.0, 8.0, 4.0);
    // The crossing is still found; just the height is left out.
    EXPECT_EQ(test(0, no_height), 2u);
    EXPECT_EQ(no_height.contact_y().get(), -7.0);
}

TEST_F(TrackSections, a_point_near_a_wall_edge_inside_is_at_the_wall_by_the_games_measure) {
    square(0, 0, 0, 0x1);  // the wall edge runs 10 units along X
    struct Case {
        const char* what;
        float radius;
        double x, z;
        std::uint32_t result;
    };
    // The fourth power of the distance to an edge is compared with the squared radius, equality
    // included, so a radius of 2 reaches about 1.41 and not 2. A vertex is compared by its true
    // distance, equality excluded: at (0, 2) the corner is exactly 2 away and does not count,
    // while at 1.99 it does.
    for (const Case c : {
             Case{"1.5 from the middle: 1.5^4 = 5.0625 > 4", 2.0f, 5, 1.5, 0},
             Case{"1.4 from the middle: 1.4^4 = 3.8416 <= 4", 2.0f, 5, 1.4, 2},
             Case{"a fourth power equal to the squared radius", 2.25f, 5, 1.5, 2},
             Case{"a vertex exactly at the radius", 2.0f, 0, 2, 0},
             Case{"a vertex within the radius", 2.0f, 0, 1.99, 2},
             Case{"radius 0", 0.0f, 5, 0.5, 0},
             Case{"radius -0", -0.0f, 5, 0.5, 0},
             Case{"near an edge that is no wall", 2.0f, 9.5, 5, 0},
         }) {
        // The probe has not moved, so a result of 2 can come from nearness alone and not from a
        // crossing.
        const TrackProbe p = probe_at(c.x, c.z, c.radius);
        EXPECT_EQ(test(0, p), c.result) << c.what;
        EXPECT_EQ(p.wall_angle().get(), c.result == 2 ? wall_heading : -1.0f) << c.what;
        // Being near a wall does not move the contact onto it, unlike a crossing.
        EXPECT_EQ(p.contact_x().get(), c.x) << c.what;
    }
}

TEST_F(TrackSections, the_search_wraps_around_the_course_and_turns_with_the_matching_offset) {
    strip(6);
    struct Case {
        const char* what;
        std::uint32_t current;
        bool backward;
        std::int16_t offset;
        std::uint32_t expected;
        bool backward_after;
    };
    // The candidate is the current section plus the offset, brought back into 0 to 5: 0 - 1
    // becomes 5, 5 + 1 becomes 0, and 0 - 7 needs the count added twice to become 5. The sign of
    // the offset sets the new direction, and an offset of 0 keeps the old one.
    for (const Case c : {
             Case{"first section, one back", 0, false, -1, 5, true},
             Case{"last section, one on", 5, true, 1, 0, false},
             Case{"the same section keeps the direction", 2, true, 0, 2, true},
             Case{"the same section keeps the direction", 2, false, 0, 2, false},
             Case{"a negative offset beyond the count stays on the course", 0, false, -7, 5, true},
         }) {
        // The probe's present direction chooses the row, so the offset goes into the one that this
        // case will read.
        search_row(c.backward ? 1 : 0, {c.offset});
        // 0x0A000000 is slot 5 at bit 25, which also picks the zone entry checked below.
        const std::uint32_t state = (c.backward ? backward : 0) | c.current << 14 | 0x0A000000;
        const double x = 10.0 * c.expected + 5.0;
        // The contact lies far from the point, so the probe counts as moved and is searched.
        const TrackProbe p = probe(state, x, 5.0, 1000.0, 1000.0);
        update();
        const std::uint32_t after = p.state().get();
        EXPECT_EQ(section_of(after), c.expected) << c.what;
        EXPECT_EQ((after & backward) != 0, c.backward_after) << c.what;
        EXPECT_EQ(after & 0x3FF, 100 + c.expected) << c.what;
        EXPECT_EQ((after >> 10) & 0xF, c.expected) << c.what;
        // The mask covers bits 25 to 30, which the search must carry over while it replaces the
        // section, attribute and progress below them.
        EXPECT_EQ(after & 0x7E000000u, 0x0A000000u) << c.what << ": the slot and owner bits stay";
        EXPECT_EQ(p.normal_x().get(), 0.5f + static_cast<float>(c.expected)) << c.what;
        EXPECT_EQ(p.normal_y().get(), 2.0f);
        EXPECT_EQ(rdram.read_s16(0x80094CE0 + 2 * 5), static_cast<std::int16_t>(c.expected)) << "the zone of slot 5";
        // The row goes back to all zeros, so no offset is left over for a later case.
        search_row(c.backward ? 1 : 0, {0});
    }
}

TEST_F(TrackSections, the_hooks_see_the_search_in_s1_to_s4_and_the_callers_registers_come_back) {
    strip(4);
    // From section 1 the offsets give sections 1, 2 and 3. x = 35 lies in section 3, so the first
    // two tries miss and the third matches.
    search_row(1, {0, 1, 2});
    probe(backward | 1u << 14, 35.0, 5.0, 1000.0, 1000.0);
    // The search passes its state to the hooks in these registers, so it has to save the caller's
    // values and put them back.
    ctx.r17 = 17;
    ctx.r18 = 18;
    ctx.r19 = 19;
    ctx.r20 = 20;
    update();
    ASSERT_EQ(tries.size(), 3u);
    for (std::uint32_t j = 0; j < 3; ++j) {
        EXPECT_EQ(tries[j].order_entry, search_order + search_row_bytes + 2 * j);
        // The position counts bytes and not entries, so it goes up by 2.
        EXPECT_EQ(tries[j].position, 2 * j);
        EXPECT_EQ(tries[j].probe, first_probe);
        EXPECT_EQ(tries[j].set, probe_set);
        EXPECT_EQ(tries[j].result, j < 2 ? 1u : 0u);
    }
    EXPECT_EQ(ctx.r17, 17);
    EXPECT_EQ(ctx.r18, 18);
    EXPECT_EQ(ctx.r19, 19);
    EXPECT_EQ(ctx.r20, 20);
}

TEST_F(TrackSections, a_match_the_hook_rejects_lets_the_search_go_on_to_the_next_candidate) {
    strip(3);
    square(1, 10.0, 0.0, 0, 301);  // sections 1 and 2 cover the same square
    square(2, 10.0, 0.0, 0, 302);
    search_row(0, {1, 2});
    const TrackProbe p = probe(0, 15.0, 5.0, 1000.0, 1000.0);
    on_match = [&](std::uint8_t*, vantor::RegisterContext* registers) {
        // Just the first match is turned down. Rejecting each one would run through the whole row
        // and leave the probe where it was.
        if (tries.size() == 1) {
            ASSERT_EQ(registers->r2, 0);
            // As the port's correction does: the probe restored, the match turned down.
            p.contact_x().set(1000.0);
            p.contact_z().set(1000.0);
            // A 1 in v0 makes the match look like a miss, and the search takes the next offset.
            registers->r2 = 1;
        }
    };
    update();
    ASSERT_EQ(tries.size(), 2u);
    EXPECT_EQ(section_of(p.state().get()), 2u);
    EXPECT_EQ(p.state().get() & 0x3FF, 302u);
    // The second match starts from the restored contact and writes the point as usual.
    EXPECT_EQ(p.contact_x().get(), 15.0);
}

TEST_F(TrackSections, only_moved_probes_are_searched_and_139_misses_keep_the_section) {
    strip(3);
    rdram.write_u16(probe_set, 3);
    const std::uint32_t kept_state = 2u << 14 | 0x155;
    // Point and contact are equal, so this probe is passed over although it stands inside section
    // 0 with a state of 0.
    const TrackProbe unmoved = probe(0, 5.0, 5.0, 5.0, 5.0, 0.0f, first_probe);
    // The strip ends at x = 30, so no section holds this probe.
    const TrackProbe off_course = probe(kept_state, 500.0, 5.0, 1000.0, 1000.0, 0.0f, first_probe + 72);
    // NaN compares unequal to everything, so this probe counts as moved, yet it is inside no
    // section.
    const TrackProbe not_a_number =
        probe(kept_state, std::numeric_limits<double>::quiet_NaN(), 5.0, 1000.0, 1000.0, 0.0f, first_probe + 144);
    update();
    // Each of the two searched probes goes through its whole row of 139 entries, so a miss also
    // has a fixed end.
    ASSERT_EQ(tries.size(), 2u * 139u);
    EXPECT_EQ(tries.front().probe, off_course.address());
    EXPECT_EQ(tries.back().probe, not_a_number.address());
    EXPECT_EQ(unmoved.state().get(), 0u);
    EXPECT_EQ(off_course.state().get(), kept_state);
    EXPECT_EQ(off_course.contact_x().get(), 1000.0);
    EXPECT_EQ(not_a_number.state().get(), kept_state);
}

TEST_F(TrackSections, a_set_without_probes_or_a_course_without_sections_is_not_searched) {
    strip(3);
    probe(0, 5.0, 5.0, 1000.0, 1000.0);
    rdram.write_u16(probe_set, 0);
    update();
    // The probe is put back in the set, so the second run is stopped by the missing sections
    // alone.
    rdram.write_u16(probe_set, 1);
    rdram.write_u16(section_table, 0);
    update();
    EXPECT_TRUE(tries.empty());
}

TEST_F(TrackSections, locating_fills_the_set_for_the_course_and_places_each_probe_on_the_first_holding_section) {
    rdram.write_u16(0x800E8868, 3);  // course number
    // The table has one pointer per course, 4 bytes each, and the course number is the index.
    rdram.write_u32(0x80094CBC + 4 * 3, section_table);
    strip(3);
    square(0, 20.0, 0.0, 0x1, 500, 7, 9);   // a wall near the first probe: not taken
    square(1, 20.0, 0.0, 0x0, 501, 8, 10);  // the same place without walls
    // Nothing has been written to this set, so all that is read from it below comes from the call.
    const std::uint32_t other_set = 0x80304000;
    // The probe starts with three flags, another slot and a section of 0, all of which the
    // placement replaces. It stands 1 from the wall edge of section 0, which its radius of 2
    // counts as at the wall, so that section does not take it.
    const TrackProbe a = probe(backward | no_wall_test | no_contact_height | 3u << 25, 25.0, 1.0, 0.0, 0.0, 2.0f);
    const TrackProbe b = probe(0, 1000.0, 5.0, 0.0, 0.0, 2.0f, first_probe + 72);
    call(address::locate_track_section, {other_set, first_probe, 2, 0x16});
    EXPECT_EQ(rdram.read_s16(other_set), 2);
    EXPECT_EQ(rdram.read_u32(other_set + 4), section_table);
    EXPECT_EQ(rdram.read_u32(other_set + 8), first_probe);
    // The surface entries are 8 bytes apart, so course 3 has the one at 0x80094C90.
    EXPECT_EQ(rdram.read_u32(0x801653B0), 0x80094C78u + 8 * 3);
    // Section 1, attribute 10, progress 501 and slot 6: just the low bits of 0x16 are used, and
    // the three flags are gone.
    EXPECT_EQ(a.state().get(), 1u << 14 | 10u << 10 | 501u | 6u << 25);
    EXPECT_EQ(a.proximity_radius().get(), 0.0f);
    EXPECT_EQ(a.contact_x().get(), 25.0);
    EXPECT_EQ(a.normal_x().get(), 1.5f);
    EXPECT_EQ(rdram.read_s16(0x80094CE0 + 2 * 6), 8);
    EXPECT_EQ(b.state().get(), 0u) << "no section holds it";
    // The radius is cleared for a placed probe and kept for one that found no section.
    EXPECT_EQ(b.proximity_radius().get(), 2.0f);
    EXPECT_EQ(b.contact_x().get(), 1000.0);
    EXPECT_TRUE(tries.empty()) << "placing is no search";
}

TEST_F(TrackSections, locating_no_probes_still_chooses_the_courses_set_and_surfaces) {
    rdram.write_u16(0x800E8868, 2);
    rdram.write_u32(0x80094CBC + 8, section_table);
    const TrackProbe untouched = probe(0x1234, 5.0, 5.0, 0.0, 0.0);
    // With a count of 0 the probe address is still passed, but the probe behind it is not touched.
    call(address::locate_track_section, {probe_set, first_probe, 0, 1});
    EXPECT_EQ(rdram.read_s16(probe_set), 0);
    // Course 2: 0x80094C78 + 2 x 8.
    EXPECT_EQ(rdram.read_u32(0x801653B0), 0x80094C88u);
    EXPECT_EQ(untouched.state().get(), 0x1234u);
    EXPECT_EQ(untouched.contact_x().get(), 0.0);
}

TEST_F(TrackSections, the_zone_lookup_gives_the_slots_zone_record_and_the_surface_lookup_four_bits) {
    // Zone 0 has no record and gives 0. The others are 8 bytes apart counting from zone 1, so zone
    // 3 is 0x80094C58 + 16 = 0x80094C68.
    for (const auto& [slot, zone, expected] :
         {std::array<std::uint32_t, 3>{2, 0, 0}, {3, 1, 0x80094C58}, {4, 3, 0x80094C68}}) {
        rdram.write_u16(0x80094CE0 + 2 * slot, static_cast<std::uint16_t>(zone));
        EXPECT_EQ(call(address::lookup_track_table, {slot}), expected) << zone;
    }
    // There are two steps to a surface: this word points to the course's entry, and the entry
    // points to the bytes, one for each index.
    rdram.write_u32(0x801653B0, 0x80094C80);
    rdram.write_u32(0x80094C80, 0x80305000);
    // The high four bits are set as well, so 7 shows that they are masked off.
    rdram.write_u8(0x80305000 + 700, 0xA7);
    EXPECT_EQ(call(address::get_track_surface_type, {700}), 7u);
}

}  // namespace
