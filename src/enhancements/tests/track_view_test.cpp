/*
 * Checks how much track is listed around the camera and what that changes in the game's memory:
 * section counts, list nodes, frame buffers, car flags and the motion blur camera. A view runs
 * choose_view_section, begin_track_view and update_view_effects; cull_far_sections then adds
 * sections one at a time, and check_track_drawn closes the frame. The fixture starts with draw
 * distance option 0, so tests of the extended (1) or maximum (2) distance set it first. Frame
 * counter, dropped count and the number of views in a frame build up inside view_ during a test.
 */
#include "enhancements/track_view.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "enhancements/renderer_shared_state.h"
#include "fixed_options.h"
#include "log_capture.h"
#include "testsupport/rdram.h"

namespace {

using vantor::GameOption;

constexpr std::uint32_t table = 0x80200000;
constexpr std::uint32_t camera = 0x80250000;
constexpr std::uint32_t car = 0x80260000;
constexpr std::uint32_t node_head = 0x8011A638;
constexpr std::uint32_t pool_pointer = 0x8011BA38;

// A track whose sections run out along x and back, each 1000 units from the next (the last from
// the first too), drawn by one camera.
class TrackView : public testsupport::RdramTest {
protected:
    TrackView() {
        options.set(GameOption::draw_distance, 0);
        build_track(99);
        rdram.write_u32(0x8010FFCC, camera);
        place_camera(0, 0, 0);
        rdram.write_u32(node_head + 0x10, 0);
        // The pool pointer names the node taken last, so the first section listed goes into
        // node_head + 40 and is linked from node_head + 0x10.
        rdram.write_u32(pool_pointer, node_head);
    }
    void build_track(std::uint16_t last) {
        for (std::uint32_t i = 0; i <= last; ++i) {
            const std::uint32_t section = table + 40 * i;
            rdram.write_u32(section, 0x80210000 + i);
            // With 100 sections, section 40 lies at 40000 and so does section 60, on the way back;
            // section 99 is at 1000, next to section 0.
            rdram.write_f64(section + 8, 1000.0 * std::min(i, last + 1u - i));
            rdram.write_f64(section + 16, 0.0);
            rdram.write_f64(section + 24, 0.0);
            rdram.write_u16(section + 0x24, static_cast<std::uint16_t>(i));
            rdram.write_u16(section + 0x26, 0x77);
        }
        rdram.write_u32(0x80114584, table);
        // This address holds the last index, not the count: 99 for 100 sections.
        rdram.write_u16(0x80114588, last);
    }
    void place_camera(double x, double y, double z) {
        rdram.write_f64(camera + 0xD8, x);
        rdram.write_f64(camera + 0xE0, y);
        rdram.write_f64(camera + 0xE8, z);
    }
    // One track view as the game lists it: the counts asked, then each section added.
    std::pair<std::int32_t, std::int32_t> view(std::int32_t behind, std::int32_t ahead) {
        view_.choose_view_section(rdram.base(), camera);
        const std::int32_t b = view_.begin_track_view(rdram.base(), behind, false);
        const std::int32_t a = view_.update_view_effects(rdram.base(), ahead, 0);
        return {b, a};
    }

    FixedOptions options;
    vantor::RendererSharedState shared;
    LogCapture out, err;
    vantor::TrackView view_{{}, options, shared, {out.file(), err.file()}};
};

TEST_F(TrackView, extended_counts_reach_ten_behind_and_twenty_ahead_within_the_track) {
    options.set(GameOption::draw_distance, 1);
    EXPECT_EQ(view(4, 6), (std::pair{10, 20}));
    EXPECT_EQ(view(12, 25), (std::pair{12, 25})) << "the game's own counts when larger";
    build_track(14);
    // 15 sections leave room for 7 behind, the start section and 7 ahead without listing one
    // twice.
    EXPECT_EQ(view(4, 6), (std::pair{7, 7}));
}

TEST_F(TrackView, maximum_reaches_30000_units_on_a_single_view) {
    // check_track_drawn isn't called between the two views below, so both belong to one frame.
    options.set(GameOption::draw_distance, 2);
    // 1000 units apart: a section counts 1100 units, so 27 of them reach 30000.
    EXPECT_EQ(view(4, 6), (std::pair{27, 27}));
    // Two views in a frame (split screen): the extended counts only.
    EXPECT_EQ(view(4, 6), (std::pair{10, 20}));
}

TEST_F(TrackView, the_game_distances_are_written_on_every_view) {
    view(4, 6);
    EXPECT_EQ(rdram.read_f64(0x800AA608), 1000000.0);
    // The entry is a squared distance: 7000 squared here, 22000 squared once the option is raised.
    EXPECT_EQ(rdram.read_f64(0x800AA610), 49000000.0);
    EXPECT_EQ(rdram.read_f64(0x800AA618), 40000.0);
    options.set(GameOption::draw_distance, 1);
    view(4, 6);
    EXPECT_EQ(rdram.read_f64(0x800AA610), 22000.0 * 22000.0) << "20 sections ahead of 1000 units, times 1.1";
    EXPECT_EQ(rdram.read_f64(0x800AA618), 40000.0);
}

TEST_F(TrackView, original_keeps_the_games_counts_cone_and_buffers) {
    EXPECT_EQ(view(4, 6), (std::pair{4, 6}));
    EXPECT_EQ(view_.view_cone_half_angle(), 45.0);
    // A known pointer, to show that a frame with option 0 leaves it alone.
    rdram.write_u32(0x8010FFC8, 0x800FBFC8);
    view_.check_track_drawn(rdram.base(), 0, 0);
    EXPECT_EQ(rdram.read_u32(0x8010FFC8), 0x800FBFC8u);
}

TEST_F(TrackView, an_extended_frame_builds_in_expansion_ram_with_a_wider_cone) {
    options.set(GameOption::draw_distance, 1);
    EXPECT_EQ(view_.view_cone_half_angle(), 65.0);
    // The third argument comes back as overlay_loads of the buffer this frame was built in.
    view_.check_track_drawn(rdram.base(), 0, 3);
    EXPECT_EQ(rdram.read_u32(0x8010FFC8), 0x80410000u);
    EXPECT_EQ(rdram.read_u32(0x8012AF48), 0x80440000u);
    // The second frame uses the other pair of buffers, 0x18000 and 0x20000 bytes higher, and the
    // record of the first pair can still be read below.
    view_.check_track_drawn(rdram.base(), 3, 4);
    EXPECT_EQ(rdram.read_u32(0x8010FFC8), 0x80428000u);
    EXPECT_EQ(rdram.read_u32(0x8012AF48), 0x80460000u);
    EXPECT_EQ(view_.frame_counter(), 2u);
    EXPECT_EQ(view_.frame_buffer(0).built_frame, 1u);
    EXPECT_EQ(view_.frame_buffer(0).overlay_loads, 3u);
    EXPECT_EQ(view_.frame_buffer(1).built_frame, 2u);
}

TEST_F(TrackView, sections_beyond_32000_units_on_any_axis_are_dropped) {
    // A distance of exactly 32000 is still listed. The section after it is 32000.5 away on the
    // negative side of z and is dropped, so the sign doesn't matter.
    rdram.write_f64(table + 40 * 1 + 8, 32000.0);
    rdram.write_f64(table + 40 * 2 + 24, -32000.5);
    view_.cull_far_sections(rdram.base(), table + 40 * 1);
    view_.cull_far_sections(rdram.base(), table + 40 * 2);
    EXPECT_EQ(rdram.read_u32(pool_pointer), node_head + 40) << "one node taken";
    EXPECT_EQ(view_.dropped_sections(), 1u);
    EXPECT_EQ(rdram.read_u32(node_head + 0x10), node_head + 40);
    EXPECT_EQ(rdram.read_f32(node_head + 40 + 0x18), 32000.0f);
}

TEST_F(TrackView, listed_sections_become_nodes_chained_in_order_relative_to_the_eye) {
    place_camera(100.0, -5.0, 2.5);
    for (const std::uint32_t index : {3u, 2u, 4u}) {
        view_.cull_far_sections(rdram.base(), table + 40 * index);
    }
    std::vector<std::uint16_t> order;
    for (std::uint32_t node = rdram.read_u32(node_head + 0x10); node != 0; node = rdram.read_u32(node + 0x10)) {
        order.push_back(rdram.read_u16(node + 0x00));
        // Ends the test if the chain loops back on itself, which would otherwise keep this loop
        // running forever.
        ASSERT_LE(order.size(), 3u);
    }
    EXPECT_EQ(order, (std::vector<std::uint16_t>{3, 2, 4}));
    const std::uint32_t first = node_head + 40;
    EXPECT_EQ(rdram.read_u16(first + 0x02), 0x77);
    EXPECT_EQ(rdram.read_u32(first + 0x14), 0x80210003u);
    // Positions are section less eye: 3000 - 100, 0 + 5 and 0 - 2.5.
    EXPECT_EQ(rdram.read_f32(first + 0x18), 2900.0f);
    EXPECT_EQ(rdram.read_f32(first + 0x1C), 5.0f);
    EXPECT_EQ(rdram.read_f32(first + 0x20), -2.5f);
}

TEST_F(TrackView, a_section_without_a_free_node_is_dropped_and_the_chain_stays_a_chain) {
    // A further node would span 0x80405FF0 to 0x80406018 and so run over 0x80406000, which belongs
    // to the model list.
    const std::uint32_t last = 0x80405FC8;
    rdram.write_u32(pool_pointer, last);
    rdram.write_u32(last + 0x10, 0);
    rdram.write_u32(0x8011A594, 0);
    view_.cull_far_sections(rdram.base(), table + 40);
    EXPECT_EQ(rdram.read_u32(pool_pointer), last);
    EXPECT_EQ(rdram.read_u32(last + 0x10), 0u) << "no node linked after itself";
    EXPECT_EQ(view_.dropped_sections(), 1u);
    EXPECT_EQ(rdram.read_u16(0x80406000), 0) << "nothing written into the model list above the pool";
}

TEST_F(TrackView, a_start_section_far_from_the_camera_is_replaced_by_the_nearest) {
    place_camera(50100.0, 0.0, 0.0);
    // The nearest section is 50 at 50000, 100 units away. Section 48 is 2100 away and close enough
    // to stay; section 5 is 45100 away, and -1 and 100 lie outside 0..99, so these three give way
    // to 50.
    const struct { std::int16_t start, drawn; } cases[] = {{48, 48}, {5, 50}, {-1, 50}, {100, 50}};
    for (const auto& c : cases) {
        rdram.write_u16(camera + 0xF8, static_cast<std::uint16_t>(c.start));
        view_.choose_view_section(rdram.base(), camera);
        EXPECT_EQ(rdram.read_s16(camera + 0xF8), c.drawn) << c.start;
    }
    // Start section 48 was kept without a message, so the first line is about start section 5.
    EXPECT_EQ(err.take().substr(0, 79),
              "[track] f0 view section 5 is 45100 from the camera, nearest 50 at 100: drawn fr");
}

TEST_F(TrackView, a_drawn_cars_section_flags_are_cleared_when_its_section_was_listed) {
    options.set(GameOption::draw_distance, 1);
    rdram.write_u32(0x800DB5D0, car);
    rdram.write_u16(car + 0x16A, 7);
    view_.check_track_drawn(rdram.base(), 0, 0);
    view_.cull_far_sections(rdram.base(), table + 40 * 7);
    // Section 7 was listed, so its car loses both bits of 0x30. Section 8 was not: there 0x3F
    // stays whole, while 0x1F, which lacks bit 0x20, still loses bit 0x10.
    const struct {
        std::uint8_t flags;
        std::uint16_t section;
        std::uint8_t after;
    } cases[] = {{0x3F, 7, 0x0F}, {0x3F, 8, 0x3F}, {0x1F, 8, 0x0F}};
    for (const auto& c : cases) {
        rdram.write_u8(car + 0x119, c.flags);
        rdram.write_u16(car + 0x16A, c.section);
        view_.car_update_draw_flags(rdram.base());
        EXPECT_EQ(rdram.read_u8(car + 0x119), c.after) << int{c.flags} << " section " << c.section;
    }
}

TEST_F(TrackView, collision_flags_widen_only_inside_a_car_update_with_an_extended_distance) {
    rdram.write_u32(0x800DB5D0, car);
    options.set(GameOption::draw_distance, 1);
    EXPECT_EQ(view_.extend_car_collision_flags(0x10), 0x10u);
    view_.begin_car_update();
    // Inside the update 0x05 is added to 0x10. This takes both an open update and a raised option;
    // each of the other calls here lacks one of them and gets its flags back as given.
    EXPECT_EQ(view_.extend_car_collision_flags(0x10), 0x15u);
    options.set(GameOption::draw_distance, 0);
    EXPECT_EQ(view_.extend_car_collision_flags(0x10), 0x10u);
    // This call also closes the update that begin_car_update opened.
    view_.car_update_draw_flags(rdram.base());
    options.set(GameOption::draw_distance, 1);
    EXPECT_EQ(view_.extend_car_collision_flags(0x10), 0x10u) << "the update has ended";
}

TEST_F(TrackView, a_frame_that_drew_no_track_is_reported_ten_times_per_table) {
    // 90000 units up is beyond the 32000 limit, so the section is dropped in all twelve frames,
    // and ten of them are reported. Section 0 is already the nearest, so choose_view_section adds
    // no line of its own to the count.
    place_camera(0.0, 90000.0, 0.0);
    for (int frame = 0; frame < 12; ++frame) {
        view(4, 6);
        view_.cull_far_sections(rdram.base(), table);
        view_.check_track_drawn(rdram.base(), 0, 0);
    }
    const std::string log = err.take();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 10);
    EXPECT_EQ(log.substr(0, log.find('\n')),
              "[track] f0 no track drawn: start section 0 of 100, 1 dropped, camera 0 90000 0");
}

TEST_F(TrackView, the_race_camera_is_published_for_motion_blur_on_a_single_view_at_a_raised_rate) {
    place_camera(1.0, 2.0, 3.0);
    view_.begin_track_view(rdram.base(), 4, false);
    // The last argument is 0 at the game's own rate and 1 here for a raised one.
    view_.update_view_effects(rdram.base(), 6, 1);
    EXPECT_TRUE(shared.motion_blur_camera().on);
    EXPECT_EQ(shared.motion_blur_camera().z, 3.0);
    view_.update_view_effects(rdram.base(), 6, 0);
    EXPECT_FALSE(shared.motion_blur_camera().on) << "the game's own rate";
    options.set(GameOption::motion_blur, 0);
    view_.update_view_effects(rdram.base(), 6, 1);
    EXPECT_FALSE(shared.motion_blur_camera().on);
}

TEST_F(TrackView, views_are_counted_for_the_vi_thread) {
    view(8, 3);
    view(8, 12);
    EXPECT_EQ(view_.track_view_total(), 2u);
    EXPECT_EQ(view_.game_section_count(), 12) << "the larger of the latest view's counts";
    // 1000 sections of 1000 units each, plus a tenth: 1000 * 1000 * 1.1.
    EXPECT_DOUBLE_EQ(view_.cached_section_spacing_distance(1000), 1100000.0);
}

}  // namespace
