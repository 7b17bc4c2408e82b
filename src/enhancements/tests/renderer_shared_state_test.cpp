/*
 * Checks that a RendererSharedState answers sensibly whatever was put into it: defaults before the
 * first write, settings clamped to a range, coordinates mapped from the card box to the viewport,
 * and view data reported as usable only when it is complete. Each test builds its own object, so
 * none depends on another's writes. Within a test the order counts, because each setter changes
 * what the same object answers next.
 */
#include "enhancements/renderer_shared_state.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using vantor::RendererSharedState;

TEST(RendererSharedState, values_start_as_the_renderer_expects_them) {
    const RendererSharedState state;
    EXPECT_FALSE(state.view_flag());
    EXPECT_FALSE(state.race_flag());
    EXPECT_FALSE(state.card_box_flag());
    EXPECT_FALSE(state.original_frame_rate_only());
    EXPECT_EQ(state.blend_amount(), 1.0f);
    EXPECT_EQ(state.draw_distance_factor(), 1.0f);
    const vantor::CardBox box = state.card_box();
    EXPECT_EQ((std::array{box.x0, box.y0, box.x1, box.y1}), (std::array{16, 16, 304, 224}));
    EXPECT_FALSE(state.motion_blur_camera().on);
}

TEST(RendererSharedState, setters_clamp_to_the_ranges_the_readers_rely_on) {
    RendererSharedState state;
    vantor::ViewValues values;
    // A row holds the value given, then the blend, factor and start read back. The blend is held
    // to 0..1, the factor to at least 1 and the start to at least 0, so -0.2 gives 0, 1 and 0.
    for (const auto [given, blend, factor, start] :
         {std::array{1.7f, 1.0f, 1.7f, 1.7f}, std::array{-0.2f, 0.0f, 1.0f, 0.0f}, std::array{0.5f, 0.5f, 1.0f, 0.5f},
          std::array{16.0f, 1.0f, 16.0f, 16.0f}}) {
        state.set_blend_amount(given);
        state.set_draw_distance_factor(given);
        state.set_dof_start(given);
        state.view_values(values);
        EXPECT_EQ(state.blend_amount(), blend) << given;
        EXPECT_EQ(state.draw_distance_factor(), factor) << given;
        EXPECT_EQ(values.dof_start, start) << given;
    }
}

TEST(RendererSharedState, the_card_box_maps_onto_the_whole_native_screen) {
    RendererSharedState state;
    // The default box covers 304 - 16 = 288 of 320 across and 224 - 16 = 208 of 240 down.
    EXPECT_DOUBLE_EQ(state.viewport_scale_x(), 0.9);
    EXPECT_DOUBLE_EQ(state.viewport_scale_y(), 208.0 / 240.0);
    EXPECT_EQ(state.map_x_to_viewport(64), 0);
    EXPECT_EQ(state.map_x_to_viewport(1216), 1280);
    // Results move in steps of 4, one native pixel: (65 - 64) / 0.9 is 1.1 and rounds to 0, (66 -
    // 64) / 0.9 is 2.2 and rounds to 4.
    EXPECT_EQ(state.map_x_to_viewport(65), 0) << "to the nearest whole pixel";
    EXPECT_EQ(state.map_x_to_viewport(66), 4);
    EXPECT_FLOAT_EQ(state.to_viewport_x(304.0f), 320.0f);

    state.set_card_box(16, 16, 304, 216);
    EXPECT_EQ(state.map_y_to_viewport(864), 960);
    EXPECT_FLOAT_EQ(state.to_viewport_y(16.0f), 0.0f);

    state.set_card_box(0, 0, 320, 240);
    EXPECT_EQ(state.map_x_to_viewport(2), 4) << "halves away from zero";
    EXPECT_EQ(state.map_x_to_viewport(-2), -4);

    state.set_card_box(16, 100, 304, 100);
    EXPECT_EQ(state.map_y_to_viewport(500), 500) << "a box without height leaves coordinates as they are";
}

TEST(RendererSharedState, view_values_describe_a_depth_of_field_only_with_a_start) {
    RendererSharedState state;
    state.publish_draw_distance_values(1.5f, -2.0f);
    state.publish_view_pair(0.25f, 0.75f);
    vantor::ViewValues values;
    EXPECT_FALSE(state.view_values(values));
    // The values are filled in even though the call returned false.
    EXPECT_EQ(values.projection_b, -2.0f);
    state.set_dof_start(5000.0f);
    EXPECT_TRUE(state.view_values(values));
    // A first value of 0 makes the answer false again, although the start is still 5000.
    state.publish_view_pair(0.0f, 0.75f);
    EXPECT_FALSE(state.view_values(values));
}

TEST(RendererSharedState, the_motion_blur_camera_is_read_as_one) {
    RendererSharedState state;
    state.set_motion_blur_camera(1.0, -2.5, 3.0, true);
    const vantor::MotionBlurCamera camera = state.motion_blur_camera();
    EXPECT_EQ((std::array{camera.x, camera.y, camera.z}), (std::array{1.0, -2.5, 3.0}));
    EXPECT_TRUE(camera.on);
}

}  // namespace
