/*
 * Steps the port's state tracker through vertical interrupts and checks what the renderer is told:
 * blend, race flag, aspect ratio, card box and view effects. run() sets the game's flow step and
 * calls update() once per VI, while log_viewport() stands for the game setting up a camera and may
 * rewrite its rectangle and viewport. The tracker counts VIs since each change, so the lengths of
 * the runs and their order decide the results. The aspect setting lives in the renderer's global
 * configuration and is put back around each test.
 */
#include "enhancements/port_state.h"

#include <gtest/gtest.h>

#include <vector>

#include "enhancements/renderer_shared_state.h"
#include "enhancements/track_view.h"
#include "fixed_options.h"
#include "halvane/renderer_context.h"
#include "log_capture.h"
#include "testsupport/rdram.h"

namespace {

using vantor::GameOption;

constexpr std::uint32_t camera = 0x80250000;
constexpr std::uint32_t viewport = 0x80251000;
constexpr std::uint32_t rectangle = 0x80252000;

// Each flow step is known by an address, which the tracker reads from 0x800E8810. The tests only
// compare the values and run none of the steps.
constexpr std::uint32_t menu_step = 0x80003200;
constexpr std::uint32_t intro_step = 0x80003540;
constexpr std::uint32_t race_setup_step = 0x800042E8;
constexpr std::uint32_t race_step = 0x800046C4;
constexpr std::uint32_t after_race_step = 0x80004800;

constexpr vantor::CreditLines test_credits{"ORGANISATION 15", "PUBLISHER LINE  18", "PC PORT BY", "AUTHOR08"};

// Copies the current configuration and changes one field, so the other graphics settings stay as
// they are.
void set_aspect_option(std::uint32_t value) {
    halvane::renderer::GraphicsConfig config = halvane::renderer::current_graphics_config();
    config.ar_option = value;
    halvane::renderer::apply_graphics_config(config);
}
std::uint32_t aspect_option() { return halvane::renderer::current_graphics_config().ar_option; }

// What the renderer saw after one VI.
struct Seen {
    // 1 shows the picture in full and 0 is black.
    float blend;
    bool race;
    std::uint32_t aspect;
};

class PortState : public testsupport::RdramTest {
protected:
    PortState() {
        set_aspect_option(0);
        // The tracker follows pointers from here: the current camera, then its viewport at 0xCC
        // and its rectangle at 0xD0.
        rdram.write_u32(0x8010FFCC, camera);
        rdram.write_u32(camera + 0xCC, viewport);
        rdram.write_u32(camera + 0xD0, rectangle);
        set_rectangle(20, 16, 300, 224);
        set_viewport(640, 480, 640, 480);
    }
    // The configuration outlives the fixture, so a forced or chosen aspect would leak into the
    // next test without this.
    ~PortState() override { set_aspect_option(0); }

    void set_rectangle(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
        const std::int32_t words[] = {0, x0, y0, x1, y1};
        for (std::uint32_t i = 0; i < 5; ++i) {
            rdram.write_u32(rectangle + 4 * i, static_cast<std::uint32_t>(words[i]));
        }
    }
    void set_viewport(std::int16_t sx, std::int16_t sy, std::int16_t tx, std::int16_t ty) {
        // Four scales come first and four centres after them. Positions are in quarter pixels: 640
        // is 160 pixels, half the width of a 320 pixel screen.
        const std::int16_t halves[] = {sx, sy, 511, 0, tx, ty, 511, 0};
        for (std::uint32_t i = 0; i < 8; ++i) {
            rdram.write_u16(viewport + 2 * i, static_cast<std::uint16_t>(halves[i]));
        }
    }
    std::vector<std::int32_t> rectangle_words() const {
        return {rdram.read_s32(rectangle + 4), rdram.read_s32(rectangle + 8), rdram.read_s32(rectangle + 12),
                rdram.read_s32(rectangle + 16)};
    }

    // `count` VIs of a flow step; with `race_view` the game sets up its full-screen race camera
    // before each.
    std::vector<Seen> run(std::uint32_t step, int count, bool race_view = false) {
        rdram.write_u32(0x800E8810, step);
        std::vector<Seen> seen;
        for (int i = 0; i < count; ++i) {
            if (race_view) {
                // The rectangle is written anew before each VI because log_viewport may have
                // changed it, and because a race view counts only while it keeps being set up.
                set_rectangle(0, 0, 320, 240);
                tracker.log_viewport(rdram.base());
            }
            tracker.update(rdram.base());
            seen.push_back({shared.blend_amount(), shared.race_flag(), aspect_option()});
        }
        return seen;
    }
    std::vector<float> blends(const std::vector<Seen>& seen) const {
        std::vector<float> out;
        for (const Seen& s : seen) {
            out.push_back(s.blend);
        }
        return out;
    }

    FixedOptions options;
    vantor::RendererSharedState shared;
    LogCapture log;
    // `track` and `tracker` hold on to the members above them, and `tracker` also uses `track`, so
    // the declaration order must stay.
    vantor::TrackView track{{}, options, shared, {log.file(), log.file()}};
    vantor::PortStateTracker tracker{{}, options, shared, track, test_credits, {log.file(), log.file()}};
};

TEST_F(PortState, the_boxed_3d_view_is_drawn_full_screen_and_other_views_count_as_windowed) {
    tracker.log_viewport(rdram.base());
    EXPECT_EQ(rectangle_words(), (std::vector<std::int32_t>{0, 0, 320, 240}));
    EXPECT_TRUE(shared.view_flag());

    // One edge differs, 220 instead of 224. That is enough for the rectangle to be left alone and
    // the view to count as windowed.
    set_rectangle(20, 16, 300, 220);
    tracker.log_viewport(rdram.base());
    EXPECT_EQ(rectangle_words(), (std::vector<std::int32_t>{20, 16, 300, 220}));
    EXPECT_FALSE(shared.view_flag());
}

TEST_F(PortState, a_full_screen_viewport_is_stretched_like_the_card_box_while_the_remap_is_on) {
    run(menu_step, 3);
    EXPECT_TRUE(shared.card_box_flag()) << "three VIs without a windowed camera";
    tracker.log_viewport(rdram.base());
    // The box is 288 by 208 on a 320 by 240 screen, so the scales grow by the same ratio: 640 *
    // 320 / 288 is about 711, and 480 * 240 / 208 about 554.
    EXPECT_EQ(rdram.read_s16(viewport + 0), 711);
    EXPECT_EQ(rdram.read_s16(viewport + 2), 554);

    set_rectangle(20, 16, 300, 220);
    tracker.log_viewport(rdram.base());
    run(menu_step, 1);
    EXPECT_FALSE(shared.card_box_flag());
    // The viewport in memory still has the stretched 711 by 554. The tracker must know these as
    // its own values to turn them back into the game's.
    set_rectangle(20, 16, 300, 224);
    tracker.log_viewport(rdram.base());
    EXPECT_EQ(rdram.read_s16(viewport + 0), 640) << "back to the game's own viewport";
    EXPECT_EQ(rdram.read_s16(viewport + 2), 480);

    set_viewport(600, 480, 640, 480);
    // Five VIs are more than the three that switched the remap on above, so the viewport is left
    // alone for its width of 600, not for want of a remap.
    run(intro_step, 5);
    tracker.log_viewport(rdram.base());
    EXPECT_EQ(rdram.read_s16(viewport + 0), 600) << "only a full-screen viewport is touched";
}

TEST_F(PortState, the_intro_card_box_is_short_for_its_first_1200_vis) {
    // The VI that enters the step counts as zero. The 1200th is therefore 1199 VIs after it and
    // still short, and the next one reaches 1200.
    run(intro_step, 1200);
    EXPECT_EQ(shared.card_box().y1, 216) << "1199 VIs after entering it";
    run(intro_step, 1);
    EXPECT_EQ(shared.card_box().y1, 224);
    run(menu_step, 1);
    run(intro_step, 1);
    EXPECT_EQ(shared.card_box().y1, 216) << "entering the intro again restarts the count";
    const vantor::CardBox box = shared.card_box();
    EXPECT_EQ((std::vector{box.x0, box.y0, box.x1}), (std::vector{16, 16, 304}));
}

TEST_F(PortState, the_card_box_edges_can_be_set_from_the_environment) {
    vantor::PortSwitches switches;
    vantor::parse_card_box_y("20", switches);
    EXPECT_EQ(switches.card_box_top, 20);
    EXPECT_FALSE(switches.card_box_bottom);
    vantor::PortStateTracker overridden{switches, options, shared, track};
    // Only `overridden` is updated here. It writes to the same `shared` as the fixture's tracker,
    // which would otherwise set the box again.
    rdram.write_u32(0x800E8810, menu_step);
    overridden.update(rdram.base());
    EXPECT_EQ(shared.card_box().y0, 20);
    EXPECT_EQ(shared.card_box().y1, 224);

    vantor::PortSwitches both;
    vantor::parse_card_box_y("12,230", both);
    EXPECT_EQ(both.card_box_bottom, 230);
    vantor::PortSwitches none;
    // A bottom edge without a top edge is rejected as a whole, so neither value is set.
    vantor::parse_card_box_y(",230", none);
    EXPECT_FALSE(none.card_box_top || none.card_box_bottom);
}

TEST_F(PortState, a_race_that_ends_dims_to_black_over_8_vis_holding_the_race_flag_then_comes_back) {
    // The race has to be seen with its camera first, or leaving the step would not count as the
    // end of a race.
    run(race_step, 10, true);
    EXPECT_TRUE(shared.race_flag());
    // The fade loses 1/8 per VI and is black from index 8 to 32, then gains 0.1 per VI up to 1 at
    // index 42. The race flag drops at index 8, the first black VI, so the change is not seen.
    const std::vector<Seen> exit = run(after_race_step, 44);
    EXPECT_EQ(blends(exit),
              (std::vector<float>{1.0f, 0.875f, 0.75f, 0.625f, 0.5f, 0.375f, 0.25f, 0.125f, 0.0f, 0.0f, 0.0f,
                                  0.0f, 0.0f,   0.0f,  0.0f,   0.0f, 0.0f,   0.0f,  0.0f,   0.0f, 0.0f, 0.0f,
                                  0.0f, 0.0f,   0.0f,  0.0f,   0.0f, 0.0f,   0.0f,  0.0f,   0.0f, 0.0f, 0.0f,
                                  0.1f, 0.2f,   0.3f,  0.4f,   0.5f, 0.6f,   0.7f,  0.8f,   0.9f, 1.0f, 1.0f}));
    for (std::size_t i = 0; i < exit.size(); ++i) {
        EXPECT_EQ(exit[i].race, i < 8) << i;
    }
}

TEST_F(PortState, outside_races_the_renderer_shows_4x3_and_the_users_choice_returns_during_the_black_hold) {
    set_aspect_option(1);
    // The user's choice of 1 is held back: outside a race the renderer's own configuration reads
    // 0.
    EXPECT_EQ(run(menu_step, 2).back().aspect, 0u);

    // Arriving at the race: to black over 24 VIs, black until the race has shown for 24 VIs.
    const std::vector<Seen> setup = run(race_setup_step, 30);
    EXPECT_EQ(setup[0].blend, 1.0f);
    // Going to black takes 24 VIs here, so index 12 is half way: 1 - 12/24 = 0.5.
    EXPECT_FLOAT_EQ(setup[12].blend, 0.5f);
    EXPECT_EQ(setup[24].blend, 0.0f);
    EXPECT_EQ(setup.back().aspect, 0u);

    const std::vector<Seen> race = run(race_step, 60, true);
    std::size_t restored = 0;
    // The bound on the index keeps the loop inside the vector when the aspect never returns; the
    // assertion below then reports it.
    while (restored < race.size() && race[restored].aspect == 0) {
        ++restored;
    }
    ASSERT_LT(restored, race.size());
    EXPECT_EQ(restored, 23u) << "the 24th VI of the race view";
    EXPECT_EQ(race[restored].blend, 0.0f) << "the aspect changes while the picture is black";
    // Two more black VIs after the change keep the switch of aspect out of sight.
    EXPECT_EQ(race[restored + 2].blend, 0.0f);
    EXPECT_EQ(race.back().blend, 1.0f);
    EXPECT_EQ(race.back().aspect, 1u);
    EXPECT_TRUE(race.back().race);
}

TEST_F(PortState, the_far_plane_and_depth_of_field_follow_the_track_views) {
    track.begin_track_view(rdram.base(), 12, false);
    track.update_view_effects(rdram.base(), 5, 0);
    run(menu_step, 1);
    EXPECT_EQ(shared.draw_distance_factor(), 16.0f);
    vantor::ViewValues values;
    shared.view_values(values);
    // The counts passed in are 12 and 5, and the larger one is used: 12 * 7000 / 1100 is about
    // 76.4.
    EXPECT_FLOAT_EQ(values.dof_start, 12 * 7000.0f / 1100.0f) << "the game's larger count, at the least spacing";

    shared.set_motion_blur_camera(1, 2, 3, true);
    run(menu_step, 5);
    EXPECT_EQ(shared.draw_distance_factor(), 1.0f) << "no track view for 5 VIs";
    EXPECT_FALSE(shared.motion_blur_camera().on);

    options.set(GameOption::depth_of_field, 0);
    // The earlier view has lapsed, so a new one is needed. Otherwise a zero here could come from
    // having no track view instead of from the option.
    track.begin_track_view(rdram.base(), 12, false);
    run(menu_step, 1);
    shared.view_values(values);
    EXPECT_EQ(values.dof_start, 0.0f);
    options.set(GameOption::draw_distance, 0);
    // The track view is only two VIs old and still counts, so the factor of 1 comes from the
    // option.
    run(menu_step, 1);
    EXPECT_EQ(shared.draw_distance_factor(), 1.0f);
}

TEST_F(PortState, the_data_fix_and_the_credits_patch_rewrite_only_what_they_recognise) {
    rdram.write_u16(0x8008DD90, 4);
    rdram.write_u16(0x8008DD94, 117);
    // The halfword at 0x8008DD90 decides: with 4 the 117 stays, and only with 5 does it become
    // 118.
    run(0, 1);
    EXPECT_EQ(rdram.read_u16(0x8008DD94), 117);
    rdram.write_u16(0x8008DD90, 5);
    run(0, 1);
    EXPECT_EQ(rdram.read_u16(0x8008DD94), 118);

    // A credit entry is 80 bytes: 8 bytes of header, then three rows of 24 at offsets 8, 32 and
    // 56. Both entries must hold the expected text before either is rewritten.
    rdram.write_string(0x801C9860 + 8, "ORGANISATION 15");
    rdram.write_string(0x801C98B0 + 8, "PUBLISHER LINE 18!");
    run(0, 1);
    EXPECT_EQ(rdram.read_string(0x801C9860 + 8), "ORGANISATION 15") << "the publisher line differs";
    rdram.write_string(0x801C98B0 + 8, "PUBLISHER LINE  18");
    // At 32 characters this text fills the second row and runs on into the third. Writing just the
    // 8 letters of the author line would leave its tail behind.
    rdram.write_string(0x801C98B0 + 32, "SOMETHING LONGER THAN THE AUTHOR");
    run(0, 1);
    EXPECT_EQ(rdram.read_u16(0x801C9860), 106);
    EXPECT_EQ(rdram.read_u16(0x801C98B0), 115);
    for (const std::uint32_t row : {8u, 32u, 56u}) {
        EXPECT_EQ(rdram.read_string(0x801C9860 + row), "PC PORT BY");
        EXPECT_EQ(rdram.read_string(0x801C98B0 + row), "AUTHOR08");
    }
    EXPECT_EQ(rdram.read_u8(0x801C98B0 + 32 + 23), 0) << "the rest of each row is cleared";

    vantor::write_credit_entry(rdram.base(), 0x80260000, 1, std::string(30, 'x'));
    // A row of 24 bytes keeps 23 characters and the closing zero, so the other 7 are cut off
    // instead of running into the next row.
    EXPECT_EQ(rdram.read_string(0x80260000 + 8), std::string(23, 'x'));
}

TEST_F(PortState, switches_log_flow_changes_and_new_cameras) {
    vantor::PortStateTracker logging{
        {.mode_log = true, .viewport_log = true}, options, shared, track, {}, {log.file(), log.file()}};
    set_rectangle(0, 0, 320, 240);
    rdram.write_u32(0x800E8810, menu_step);
    logging.update(rdram.base());
    logging.update(rdram.base());
    logging.log_viewport(rdram.base());
    logging.log_viewport(rdram.base());
    const std::string text = log.take();
    // The first 18 characters end at "t=". The time after them differs from run to run and is not
    // compared.
    EXPECT_EQ(text.substr(0, 18), "[mode] 80003200 t=");
    EXPECT_NE(text.find("[race] 0 mode=80003200"), std::string::npos);
    EXPECT_NE(
        text.find("[view] cam=80250000 vp=80251000 (640 480 511 0 / 640 480 511 0) rect=80252000 (0 0 0 320 240)\n"),
        std::string::npos);
    // Finding the same position from both ends means that the text occurs once, although the
    // camera was set up twice.
    EXPECT_EQ(text.find("[view]"), text.rfind("[view]")) << "the same camera once";
}

TEST_F(PortState, nothing_happens_before_the_rdram_is_known) {
    // A null base makes update() return before it counts the VI, so every later count starts at
    // the first VI with memory.
    tracker.update(nullptr);
    EXPECT_EQ(tracker.vi_count(), 0u);
}

}  // namespace
