// Each view's track task: which sections around the start section are collected, which are too far,
// how the pool of draw nodes ends, and how each node's geometry and display lists are drawn.

#include <algorithm>

#include "game/matrices.h"
#include "game/resources.h"
#include "view_fixture.h"

namespace {

using view_test::Command;
using view_test::Commands;
using view_test::Matrix;
using view_test::multiply;
using view_test::phys;
using view_test::translation;

// Section records lie 40 bytes apart from here: the address of the display-list table at +0x00,
// the centre as three doubles from +0x08, the resource number at +0x24 and the number of the first
// ready-made matrix at +0x26.
constexpr std::uint32_t track = 0x80300000;
// A table is a row of 28-byte entries, a display-list address and six floats of placement, ended
// by a zero address. Two entries and the end mark take 60 of the 0x100 bytes.
constexpr std::uint32_t tables = 0x80340000;  // 0x100 bytes per section
constexpr std::uint32_t ready_made = 0x80290000;

// The usual order is make_track, then changes to single sections, then view, then the call under
// test. make_track rewrites the table address, centre, resource and matrix number of its sections,
// so changes made before it would be lost.
class TrackView : public view_test::ViewTest {
protected:
    TrackView() {
        // The view below has heading -90: a direction of 90 lies at 180 from it, along the track.
        game::section_directions_f32_80162268[0].set(base(), 90.0f);
    }

    // A current track of `count` sections at the eye, each with an empty display-list table.
    void make_track(std::uint32_t count) {
        for (std::uint32_t i = 0; i < count; ++i) {
            place(i, {0, 0, 0});
            rdram.write_u32(track + 40 * i, tables + 0x100 * i);
            rdram.write_u16(track + 40 * i + 0x24, 1);
            // The section's own index doubles as its first matrix number, so a draw node can be
            // traced back to its section: the node of section 3 reports 3.
            rdram.write_u16(track + 40 * i + 0x26, static_cast<std::uint16_t>(i));
            rdram.write_u32(tables + 0x100 * i, 0);
        }
        // The game keeps the index of the last section, not the count, and the ring closes there:
        // for 10 sections it is 9, and the section behind 0 is 9.
        game::last_section_s16_80114588.set(base(), static_cast<std::int16_t>(count - 1));
        call(set_current_track, {track});
    }
    void place(std::uint32_t section, const game::Vector3d& centre) {
        rdram.write_f64(track + 40 * section + 0x08, centre.x);
        rdram.write_f64(track + 40 * section + 0x10, centre.y);
        rdram.write_f64(track + 40 * section + 0x18, centre.z);
    }
    // The target is 100 along +z from the eye wherever the eye is, so moving the eye changes the
    // sections' offsets but leaves the heading at -90.
    void view(const game::TrackSpan& span, const game::Vector3d& eye = {0, 0, 0}) {
        look(eye, {eye.x, eye.y, eye.z + 100}, 0xFFFF, span);
    }
    // The sections of the draw chain, in order.
    std::vector<int> collected() {
        std::vector<int> out;
        for (const std::uint32_t node : chain()) {
            // A node holds its section's table address at +0x14. The division gives the section
            // number because make_track puts the tables 0x100 bytes apart in section order.
            out.push_back(static_cast<int>((rdram.read_u32(node + 0x14) - tables) / 0x100));
        }
        return out;
    }
    // Stops after the nodes are chained, so nothing is drawn and the order of the chain can be
    // compared by itself.
    std::vector<int> collect(const game::TrackSpan& span) {
        view(span);
        call(collect_track_sections, {track});
        return collected();
    }
};

TEST_F(TrackView, without_a_current_track_there_is_no_task_and_no_track_being_drawn) {
    call(set_current_track, {0});
    // A stale track address is put here first, so that the zero expected below shows that the task
    // clears it.
    game::drawn_track_u32_80114584.set(base(), 0x80300000);
    view({});
    call(build_track_task);
    EXPECT_TRUE(submitted().empty());
    EXPECT_EQ(game::drawn_track_u32_80114584.get(base()), 0u);
    EXPECT_TRUE(commands().empty());
    EXPECT_EQ(game::task_rotation_u16_800F5D58.get(base()), 0);
}

TEST_F(TrackView, the_start_section_comes_first_then_those_behind_then_those_ahead_round_the_ring) {
    make_track(10);
    // With start 0, two behind and one ahead in a ring of 10, the walk back wraps to 9 and 8 and
    // the walk on gives 1. A negative count adds nothing, which leaves the start section alone.
    const struct {
        std::int16_t start, behind, ahead;
        std::vector<int> sections;
    } cases[] = {
        {0, 2, 1, {0, 9, 8, 1}},
        {9, 1, 2, {9, 8, 0, 1}},
        {4, 0, 0, {4}},
        {3, -1, -2, {3}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(collect({.start = c.start, .ahead = c.ahead, .behind = c.behind}), c.sections) << c.start;
    }
}

TEST_F(TrackView, a_view_facing_back_along_the_track_draws_its_facing_back_count_on_that_side) {
    make_track(20);
    // The angle is the section's direction minus the heading, brought into one turn: 300 - (-90) =
    // 390 becomes 30. Below 90 the facing-back count of 3 replaces the count behind, and above 270
    // it replaces the count ahead; in between both stay as given.
    const struct {
        float direction;  // the view's heading is -90
        std::vector<int> sections;
    } cases[] = {
        {90, {5, 4, 6, 7}},         // at 180: along the track
        {-45, {5, 4, 3, 2, 6, 7}},  // at 45: three behind
        {300, {5, 4, 3, 2, 6, 7}},  // at 390, wrapped to 30
        {200, {5, 4, 6, 7, 8}},     // at 290: three ahead
        {-120, {5, 4, 6, 7, 8}},    // at -30, wrapped to 330
    };
    for (const auto& c : cases) {
        // The direction is looked up at the span's own index, 3, not at the start section, 5.
        game::section_directions_f32_80162268[3].set(base(), c.direction);
        EXPECT_EQ(collect({.start = 5, .direction = 3, .ahead = 2, .behind = 1, .facing_back = 3}), c.sections)
            << c.direction;
    }
}

// The hooks below are lambdas without captures, so they leave what they were given in these two
// variables for the test to read afterwards.
std::vector<std::int32_t> hook_counts;
std::uint32_t hook_view;

TEST_F(TrackView, the_port_may_move_the_start_section_and_draw_more_sections) {
    make_track(20);
    hook_counts.clear();
    // The fixture's constructor has already bound its own hooks, so this assignment replaces one
    // for the rest of the test. The start section is the halfword at +0xF8 of the view record, and
    // writing it here moves the start from 2 to 10.
    game::host_calls().choose_view_section = [](std::uint8_t* rdram, std::uint32_t view) {
        hook_view = view;
        vantor::write_u16(rdram, view + 0xF8, 10);
    };
    game::host_calls().begin_track_view = [](std::uint8_t*, std::int32_t behind) {
        hook_counts.push_back(behind);
        return behind + 1;
    };
    game::host_calls().update_view_effects = [](std::uint8_t*, std::int32_t ahead) {
        hook_counts.push_back(ahead);
        return ahead * 2;
    };
    // The behind hook turns 1 into 2, which gives 9 and 8, and the ahead hook turns 2 into 4,
    // which gives 11 to 14.
    EXPECT_EQ(collect({.start = 2, .ahead = 2, .behind = 1}), (std::vector<int>{10, 9, 8, 11, 12, 13, 14}));
    // The hooks receive the counts of the view itself, the one behind before the one ahead.
    EXPECT_EQ(hook_counts, (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(hook_view, game::drawn_view_u32_8010FFCC.get(base()));
}

TEST_F(TrackView, a_section_more_than_32000_from_the_eye_on_an_axis_gets_no_node_even_the_start) {
    make_track(6);
    const game::Vector3d eye{1e6, -2e5, 3e5};
    // The limit holds for each axis by itself and includes 32000. Section 3 lies exactly 32000 off
    // on three axes, some 55400 in a straight line, and stays, while half a unit more on one axis
    // drops sections 0 and 4.
    place(0, {eye.x + 32000.5, eye.y, eye.z});
    place(1, {eye.x, eye.y - 32000, eye.z});
    place(2, {eye.x, eye.y, eye.z + 32001});
    place(3, {eye.x - 32000, eye.y + 32000, eye.z + 32000});
    place(4, {eye.x, eye.y - 32000.5, eye.z});
    place(5, {eye.x + 0.25, eye.y, eye.z});
    view({.start = 0, .ahead = 5}, eye);
    call(collect_track_sections, {track});
    EXPECT_EQ(collected(), (std::vector<int>{1, 3, 5}));
    EXPECT_EQ(track_view.dropped_sections(), 3u);

    // The second node left in the chain belongs to section 3, because section 0 got none and
    // section 1 comes first.
    const game::DrawNode node{base(), chain()[1]};
    EXPECT_EQ(node.bank(), 1);
    EXPECT_EQ(node.first_matrix(), 3);
    EXPECT_EQ(node.offset(), (game::Vector3f{-32000, 32000, 32000}));
    EXPECT_EQ((game::DrawNode{base(), chain()[2]}.offset()), (game::Vector3f{0.25f, 0, 0}));
}

TEST_F(TrackView, the_742nd_node_of_a_view_is_dropped_and_the_pool_ends_before_the_model_lists) {
    make_track(742);
    // The fill reaches 0x20 bytes past the end of the second block of nodes at 0x80405FF0, so a
    // node written too far would show in the loop at the end.
    testsupport::poison(rdram, 0x80400000, 0x6010);
    // One start section, 400 behind and 341 ahead make 742, so the walk meets each section of the
    // ring once and asks for one node more than there are.
    collect({.start = 0, .ahead = 341, .behind = 400});
    const std::vector<std::uint32_t> nodes = chain();
    ASSERT_EQ(nodes.size(), 741u);
    EXPECT_EQ(nodes[126], 0x8011BA10u) << "the game's last node";
    EXPECT_EQ(nodes[127], 0x80400000u);
    // The game's own 127 nodes leave 614 for the second block. At 40 bytes each, the last starts
    // 613 * 40 = 0x5FC8 into it.
    EXPECT_EQ(nodes.back(), 0x80405FC8u);
    EXPECT_EQ(track_view.dropped_sections(), 1u);
    for (std::uint32_t at = 0x80405FF0; at < 0x80406010; at += 4) {
        EXPECT_EQ(rdram.read_u32(at), testsupport::poison_word) << std::hex << at;
    }
}

std::vector<std::uint32_t> geometry_slots;

TEST_F(TrackView, a_resource_s_geometry_segment_is_bound_once_for_each_run_of_its_nodes) {
    make_track(4);
    // The chain order is 0, 1, 2, 3, so these numbers make three runs: 2 twice, 3 once, then 2
    // again. The last run needs a new binding because resource 3 has taken the segment in between.
    const std::int16_t resources[] = {2, 2, 3, 2};
    for (std::uint32_t i = 0; i < 4; ++i) {
        rdram.write_u16(track + 40 * i + 0x24, static_cast<std::uint16_t>(resources[i]));
    }
    for (const std::uint32_t id : {2u, 3u}) {
        const std::uint32_t slot = game::resource_slots_80160950 + 20 * id;
        // The segment base is the load address less the offset: for resource 2, 0x802A1000 -
        // 0x1000 = 0x802A0000, which the command carries as the physical address 0x002A0000.
        rdram.write_u32(slot + 0x00, 0x80281000 + 0x10000 * id);  // loaded here
        rdram.write_u32(slot + 0x0C, 0x1000);                     // at this offset of its segment
    }
    geometry_slots.clear();
    // The port moves resource 3's geometry to expansion RAM.
    game::host_calls().copy_track_geometry = [](std::uint8_t*, vantor::RegisterContext* ctx) {
        geometry_slots.push_back(static_cast<std::uint32_t>(ctx->r3));
        if (static_cast<std::uint32_t>(ctx->r3) == game::resource_slots_80160950 + 60) {
            ctx->r8 = static_cast<std::int32_t>(0x80500000);
            ctx->r9 = 0;
        }
    };
    view({.start = 0, .ahead = 3});
    call(build_track_task);
    Commands segments;
    for (const Command& c : commands()) {
        if (c.w0 == 0xBC002C06) {
            segments.push_back(c);
        }
    }
    EXPECT_EQ(segments, (Commands{{0xBC002C06, 0x002A0000}, {0xBC002C06, 0x00500000}, {0xBC002C06, 0x002A0000}}));
    // The hook runs once for each run of nodes, not for each node: 0x80160978 is the slot of
    // resource 2 and 0x8016098C that of resource 3.
    EXPECT_EQ(geometry_slots, (std::vector<std::uint32_t>{0x80160978, 0x8016098C, 0x80160978}));
}

TEST_F(TrackView, a_track_task_draws_the_view_the_track_state_and_its_sections) {
    make_track(1);
    game::track_fog_mode_u16_8011A620.set(base(), 0x84);
    game::fog_color_u32_8011A624.set(base(), 0x10203040);
    game::fog_far_s32_8011A628.set(base(), 996);
    // Starting at 2 makes the task use the third 120-byte record, and the value must have gone on
    // to 3 afterwards.
    game::task_rotation_u16_800F5D58.set(base(), 2);
    view({});
    call(build_track_task);
    const game::ViewRecord view{base(), game::drawn_view_u32_8010FFCC.get(base())};
    // The fog word packs two signed halves, 128000 / (far - 1000) above and its negative below. A
    // far value of 996 gives -32000 and 32000, that is 0x8300 and 0x7D00.
    EXPECT_EQ(
        commands(),
        (Commands{{0xBC000006, 0}, {0x06000000, 0x00067938}, {0x06000000, 0x00067910}} + view_setup(view) +
         Commands{
             {0xBA000C02, 0x00002000}, {0xBA000903, 0x00000C00}, {0xBA000E02, 0x00008000}, {0xBA000602, 0},
             {0xBA001301, 0x00080000}, {0xBA001102, 0},          {0xBA001001, 0},          {0xBB000001, 0xFFFFFFFF},
             {0xE7000000, 0},          {0xBA001402, 0x00100000}, {0xB7000000, 0x00032205}, {0xB900031D, 0x08D13078},
             {0xFC127FFF, 0xFFFFF238}, {0xE7000000, 0},          {0xBC000008, 0x83007D00}, {0xF8000000, 0x10203040},
             {0xE7000000, 0},          {0xBC002C06, 0},          {0xE9000000, 0},          {0xB8000000, 0},
         }));
    constexpr std::uint32_t record = 0x800F5830 + 120 * 2;
    EXPECT_EQ(submitted(), std::vector<std::uint32_t>{record});
    // Three opening commands, ten of view set-up and twenty of track state make 33. The list
    // starts at 0x800FBFC8, and 33 * 8 = 0x108 bytes later it ends at 0x800FC0D0.
    EXPECT_EQ(rdram.read_u32(record + 0x6C), 33u * 8) << "ending on a 16-byte boundary";
    EXPECT_EQ(rdram.read_u32(record + 0x38), graphics_test::microcode_text(0));
    EXPECT_EQ(rdram.read_u32(record + 0x1C), 0u);
    EXPECT_EQ(game::drawn_track_u32_80114584.get(base()), track);
    EXPECT_EQ(game::task_rotation_u16_800F5D58.get(base()), 3);
}

TEST_F(TrackView, fog_far_values_give_the_fog_factor_and_no_fog_gives_one_cycle_unfogged_drawing) {
    make_track(1);
    // For 1996 the quotient 128000 / 996 is cut to 128, so the halves are 0x0080 and 0xFF80. With
    // mode 0 the fog word and fog colour are not sent, which leaves five commands instead of
    // eight.
    const struct {
        std::uint16_t mode;
        std::int32_t far;
        Commands state;
    } cases[] = {
        {0x84,
         1996,
         {{0xBA001402, 0x00100000},
          {0xB7000000, 0x00032205},
          {0xB900031D, 0x08D13078},
          {0xFC127FFF, 0xFFFFF238},
          {0xE7000000, 0},
          {0xBC000008, 0x0080FF80},
          {0xF8000000, 0x000000FF},
          {0xE7000000, 0}}},
        // 1000 divides by zero: the console's quotients -1 and 1.
        {0x84,
         1000,
         {{0xBA001402, 0x00100000},
          {0xB7000000, 0x00032205},
          {0xB900031D, 0x08D13078},
          {0xFC127FFF, 0xFFFFF238},
          {0xE7000000, 0},
          {0xBC000008, 0xFFFF0001},
          {0xF8000000, 0x000000FF},
          {0xE7000000, 0}}},
        {0x00,
         996,
         {{0xBA001402, 0},
          {0xB7000000, 0x00022005},
          {0xB900031D, 0x00553078},
          {0xFC127E24, 0xFFFFF3F9},
          {0xE7000000, 0}}},
    };
    for (const auto& c : cases) {
        game::track_fog_mode_u16_8011A620.set(base(), c.mode);
        game::fog_far_s32_8011A628.set(base(), c.far);
        game::fog_color_u32_8011A624.set(base(), 0x000000FF);
        // Back to the start for each case, since commands() reads from list_start and would
        // otherwise return the earlier cases' commands first.
        game::display_list_pointer_u32_8010FFC8.set(base(), view_test::list_start);
        view({});
        call(build_track_task);
        const Commands all = commands();
        // This has to stop the test on a short list, because the iterators on the next line would
        // run past its end.
        ASSERT_GE(all.size(), 22 + c.state.size());
        // The first 22 commands do not depend on fog: 3 that open the list, 10 of view set-up and
        // 9 of drawing state.
        EXPECT_EQ(Commands(all.begin() + 22, all.begin() + 22 + static_cast<std::ptrdiff_t>(c.state.size())), c.state)
            << c.mode << " " << c.far;
    }
}

TEST_F(TrackView, a_section_s_display_lists_are_placed_at_its_offset_from_the_eye_and_scaled) {
    make_track(1);
    // This replaces the fixture's scale of 1, with which a missing or doubled scaling would go
    // unseen.
    call(make_scale_matrix, {game::global_scale_matrix_80114540, bits(2.0f), bits(2.0f), bits(2.0f)});
    place(0, {110, 220, 330});
    const float entries[][7] = {{1, 2, 3, 30, 20, 10}, {-4, 0, 5, 0, 0, 90}};
    for (std::uint32_t i = 0; i < 2; ++i) {
        const std::uint32_t entry = tables + 28 * i;
        rdram.write_u32(entry, 0x0B000100 + i);
        for (std::uint32_t f = 0; f < 6; ++f) {
            rdram.write_f32(entry + 4 + 4 * f, entries[i][f]);
        }
    }
    rdram.write_u32(tables + 56, 0);
    view({}, {100, 200, 300});
    call(build_track_task);

    const Matrix scale{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    const Matrix local = multiply(scale, translation(10, 20, 30));
    for (std::uint32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        constexpr std::uint32_t turn = 0x80280000;
        call(make_rpy_rotate_matrix, {turn, bits(entries[i][3]), bits(entries[i][4]), bits(entries[i][5])});
        // Points are row vectors, so the factors apply from left to right: turn, entry position,
        // scale, offset from the eye, scale again. The origin of the first list goes to (1, 2, 3),
        // then (2, 4, 6), (12, 24, 36) and at last (24, 48, 72).
        const Matrix placed = multiply(
            multiply(matrix_at(turn), multiply(translation(entries[i][0], entries[i][1], entries[i][2]), local)),
            scale);
        EXPECT_TRUE(view_test::near_matrix(matrix_at(game::track_matrices_8011EA48 + 64 * i), placed));
    }
    const Commands all = commands();
    const auto at = std::find(all.begin(), all.end(), Command{0x01020040, phys(game::track_matrices_8011EA48)});
    ASSERT_NE(at, all.end());
    // Each matrix must come directly before the call of its own display list, or the list would be
    // drawn with the placement of another.
    EXPECT_EQ(Commands(at, at + 4), (Commands{{0x01020040, phys(game::track_matrices_8011EA48)},
                                              {0x06000000, 0x0B000100},
                                              {0x01020040, phys(game::track_matrices_8011EA48 + 64)},
                                              {0x06000000, 0x0B000101}}));
    // Two matrices of 64 bytes were used, and the cursor is left where the next section would go
    // on.
    EXPECT_EQ(game::track_matrix_cursor_u32_8012AF48.get(base()), game::track_matrices_8011EA48 + 128);
}

TEST_F(TrackView, the_track_s_ready_made_matrices_replace_each_display_list_s_own_placement) {
    make_track(1);
    rdram.write_u16(track + 0x26, 2);  // its first ready-made matrix
    // Matrix k moves x by k alone, so the x of a result tells which matrix was taken.
    for (std::uint32_t k = 0; k < 4; ++k) {
        call(make_translate_matrix, {ready_made + 64 * k, bits(static_cast<float>(k)), 0, 0});
    }
    game::item_matrices_u32_8011A62C.set(base(), ready_made);
    game::item_matrices_built_u16_8011A630.set(base(), 0xFF);
    for (std::uint32_t i = 0; i < 2; ++i) {
        rdram.write_u32(tables + 28 * i, 0x0B000100 + i);
        rdram.write_f32(tables + 28 * i + 4, 1000.0f);  // not used
    }
    rdram.write_u32(tables + 56, 0);
    place(0, {10, 20, 30});
    view({});
    call(build_track_task);
    for (std::uint32_t i = 0; i < 2; ++i) {
        // List i takes matrix 2 + i, counted from the section's first, and the offset from the eye
        // is still added: x is 12 for the first list and 13 for the second.
        EXPECT_TRUE(view_test::near_matrix(matrix_at(game::track_matrices_8011EA48 + 64 * i),
                                           translation(10.0f + 2 + static_cast<float>(i), 20, 30)))
            << i;
    }
}

}  // namespace
