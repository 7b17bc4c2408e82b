// Sprite objects: the set-up from a descriptor, the frame animation, the object matrix of a
// moving sprite, and the background record of a background sprite with its windows.

#include <cmath>
#include <numbers>

#include "game/loader.h"
#include "game/sprite_objects.h"
#include "graphics_fixture.h"

namespace {

// Game addresses for the test data, spaced so that no structure runs into the next. The palette
// and pixels are never filled in; tests only check that their addresses reach the right records.
constexpr std::uint32_t sprite = 0x80300000;
constexpr std::uint32_t image = 0x80310000;
constexpr std::uint32_t descriptor = 0x80311000;
constexpr std::uint32_t frames = 0x80312000;
constexpr std::uint32_t variants = 0x80313000;
constexpr std::uint32_t definition = 0x80314000;
constexpr std::uint32_t palette = 0x80315000;
constexpr std::uint32_t pixels = 0x80320000;
constexpr std::int16_t animation = 3;
constexpr std::uint16_t variant = 1;

// Sets up one sprite at a fixed address and makes it the current object, which the routines work
// on without being passed it. Tests write an image or an animation, set fields through the views,
// call a routine and read the sprite's matrix, palette load or background record back from game
// memory.
class SpriteObjects : public graphics_test::GraphicsTest {
protected:
    SpriteObjects() {
        namespace address = game::address;
        // The routines are entered at their game addresses, so that one which calls another by
        // address reaches the function of the same name.
        bind({
            {address::init_sprite_object, init_sprite_object},
            {address::update_sprite_animation, update_sprite_animation},
            {address::apply_sprite_frame, apply_sprite_frame},
            {address::update_sprite_matrix, update_sprite_matrix},
            {address::compute_bg_frame_y, compute_bg_frame_y},
            {address::queue_sprite_object_draw, queue_sprite_object_draw},
            {address::prepare_sprite_object_draw, prepare_sprite_object_draw},
            {address::queue_extra_draw, queue_extra_draw},
            {address::move_bg_object, move_bg_object},
            {address::update_sprite_object_motion, update_sprite_object_motion},
            {address::update_bg_x, update_bg_x},
            {address::update_bg_y, update_bg_y},
            {address::clip_bg_x, clip_bg_x},
            {address::clip_bg_y, clip_bg_y},
            {address::wrap_bg_x, wrap_bg_x},
            {address::wrap_bg_y, wrap_bg_y},
            {address::wrap_bg_x_scaled, wrap_bg_x_scaled},
            {address::wrap_bg_y_scaled, wrap_bg_y_scaled},
            {address::prepare_sprite_bitmaps, prepare_sprite_bitmaps},
        });
        // These two go through a recorder that still runs the real functions, so tests can check
        // the binary angle passed as the first argument.
        binary_angles.bind(address::cos_fixed, "cos_fixed", cos_fixed);
        binary_angles.bind(address::sin_fixed, "sin_fixed", sin_fixed);
        // A quarter wave from 0 to 0x7FFF, and rotation factors that make degrees a binary angle.
        for (std::uint32_t i = 0; i < 1024; ++i) {
            // Dividing by 1023, not 1024, makes the last entry exactly 0x7FFF.
            game::sine_table_s16_800A93B0[i].set(
                base(), static_cast<std::int16_t>(std::lround(0x7FFF * std::sin(i / 1023.0 * std::numbers::pi / 2))));
        }
        // A full turn is 65536, so 90 degrees becomes 65536 * 90 / 360 = 0x4000, the angle the
        // matrix test expects.
        game::rotation_cosine_factor_f32_800AA690.set(base(), 65536.0f);
        game::rotation_sine_factor_f32_800AA694.set(base(), 65536.0f);
        game::current_object_u32_800DB5D0.set(base(), sprite);
        // The queueing test counts entries, so the list has to start empty.
        game::GraphicsTaskRecord{base(), game::extra_draw_list_800F5D60}.clear_entries();
        // Clears the sprite's fields from 0x40 to 0x11F, including the palette load at 0x90 and
        // the background record at 0xA8, so a test sets only what it needs.
        for (std::uint32_t offset = 0x40; offset < 0x120; offset += 4) {
            rdram.write_u32(sprite + offset, 0);
        }
        // After the clearing, because a scale of 0 is a case of its own: its reciprocal is
        // infinite.
        object().scale().set(1.0f);
    }

    game::SpriteObject object() { return {base(), sprite}; }
    game::BackgroundRecord background() { return object().background(); }
    void set_position(double x, double y, double z) {
        const game::WorldPoint p = object().position();
        p.x().set(x);
        p.y().set(y);
        p.z().set(z);
    }
    double x() { return object().position().x().get(); }

    // Animation `animation`, variant `variant`: frames of {first halfword, data}.
    void write_animation(const std::vector<std::pair<std::uint16_t, std::uint32_t>>& list) {
        // Frames are found through two tables: the animation number picks a table of variants, and
        // the variant number picks a frame list in it.
        rdram.write_u32(game::animation_table_8008E650 + 4 * animation, variants);
        rdram.write_u32(variants + 4 * variant, frames);
        for (std::size_t i = 0; i < list.size(); ++i) {
            // The halfword holds the duration in its low bits and flags in its high byte: 0x8000
            // for the last frame, 0x4000 for a loop frame, 0x2000 for horizontal mirroring. The
            // data word follows at offset 4.
            rdram.write_u16(frames + 8 * static_cast<std::uint32_t>(i), list[i].first);
            rdram.write_u32(frames + 8 * static_cast<std::uint32_t>(i) + 4, list[i].second);
        }
        object().animation().set(animation);
        object().variant().set(variant);
        // The request makes the next update show frame 0 from the beginning; that update does not
        // move the sprite.
        object().animation_control().set(game::SpriteObject::restart_requested);
    }
    // With move 0 the animation advances but the sprite stays where it is; with 1 it also moves by
    // its velocity.
    void update(std::uint32_t move) { call(update_sprite_animation, {move}); }

    // A background image of `width` x `height` pixels, palette base 5, 16 colours, 8-bit texels.
    void write_image(std::uint16_t width, std::uint16_t height) {
        rdram.write_u16(image + 0x00, width);
        rdram.write_u16(image + 0x02, height);
        rdram.write_u32(image + 0x04, pixels);
        rdram.write_u32(image + 0x08, palette);
        // The colour count turns up in the palette load as count - 1, here 15. The palette base
        // after it is added to the sprite's palette offset.
        rdram.write_u16(image + 0x0C, 16);
        rdram.write_u16(image + 0x0E, 5);
        rdram.write_u8(image + 0x10, 1);
        object().image().set(image);
    }

    // Built before the constructor's body runs, which binds through it, and after the base class
    // that holds rdram.
    testsupport::RecordingFakes binary_angles{rdram};
};

TEST_F(SpriteObjects, a_descriptor_sets_a_sprite_up_unscaled_at_rest_and_opaque_white) {
    rdram.write_u8(descriptor + 0x00, 16);
    rdram.write_f32(descriptor + 0x04, 40.5f);
    rdram.write_f32(descriptor + 0x08, -12.25f);
    rdram.write_u16(descriptor + 0x0C, 7);
    rdram.write_u8(descriptor + 0x0E, 0x90);
    rdram.write_u32(descriptor + 0x10, image);
    game::language_u16_80093790.set(base(), 2);
    // These values differ from the defaults, so the test can tell fields the set-up leaves alone,
    // variant and control, from one it resets, the scale.
    object().variant().set(9);
    object().animation_control().set(0x80);
    object().scale().set(3.0f);
    call(init_sprite_object, {descriptor});

    const game::SpriteObject s = object();
    // Animation 16 has one version per language: with language 2, 16 + 2 = 18.
    EXPECT_EQ(s.animation().get(), 18) << "animation 16 is 16 plus the language";
    EXPECT_EQ(s.variant().get(), 9) << "the variant stays";
    EXPECT_EQ(s.animation_control().get(), 0x80) << "and so does a restart request";
    EXPECT_EQ(x(), 40.5);
    EXPECT_EQ(s.position().y().get(), -12.25);
    EXPECT_EQ(s.position().z().get(), 0.0);
    EXPECT_EQ(s.scale().get(), 1.0f);
    EXPECT_EQ(s.x_velocity().get(), 0.0f);
    EXPECT_EQ(s.spare_velocity().get(), 0.0f);
    EXPECT_EQ(s.layer().get(), 7);
    EXPECT_EQ(s.attributes().get(), 0x90);
    EXPECT_EQ(s.image().get(), image);
    EXPECT_EQ(s.palette_offset().get(), 0);
    EXPECT_EQ(rdram.read_u16(sprite + 0x84), 0xFFFF);
}

TEST_F(SpriteObjects, a_frame_shows_for_its_duration_and_a_loop_frame_leads_back_to_the_first) {
    // Three updates of the first frame, one of a loop frame of duration 0, then the first again.
    write_animation({{3, 0xA}, {0x4000, 0xB}});
    std::vector<std::uint32_t> shown;
    // Nine updates cover two full rounds of four and the start of a third, so the way back is seen
    // twice.
    for (int i = 0; i < 9; ++i) {
        update(0);
        shown.push_back(object().frame_data().get());
    }
    EXPECT_EQ(shown, (std::vector<std::uint32_t>{0xA, 0xA, 0xA, 0xB, 0xA, 0xA, 0xA, 0xB, 0xA}));
    EXPECT_EQ(object().frame_list().get(), frames);
}

TEST_F(SpriteObjects, a_last_frame_ends_the_animation_but_the_sprite_still_moves) {
    rdram.write_u32(definition + 0x08, palette);
    rdram.write_u16(definition + 0x10, 16);
    // The word is 0xA001: duration 1, and a high byte of 0xA0, which is what the frame flags keep.
    write_animation({{0x8001 | 0x2000, definition}});  // last, mirrored horizontally, one update
    object().x_velocity().set(2.0f);
    update(1);
    EXPECT_EQ(object().frame_flags().get(), 0xA0);
    EXPECT_EQ(object().definition().get(), definition);
    const std::uint32_t load = sprite + 0x90;
    // The third word ends in 15, the 16 colours of the definition less one. The last two words are
    // in the opposite order to those of a background's palette load.
    const std::uint32_t expected_load[] = {0x30, palette, 0x01000000 | 15, 0, 0xFFFFFFFF, palette};
    for (std::uint32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(rdram.read_u32(load + 4 * i), expected_load[i]) << "word " << i;
    }
    // The first update only showed the frame, because of the restart, so just these three move the
    // sprite: 3 * 2.0 = 6. The animation ends among them, which must not stop the movement.
    for (int i = 0; i < 3; ++i) {
        update(1);
    }
    EXPECT_EQ(object().animation_control().get(), game::SpriteObject::finished);
    EXPECT_EQ(x(), 6.0);
    // Matrix positions are quarter pixels with the 16-pixel margin added: (6 + 16) * 4 = 88.
    EXPECT_EQ(object().matrix().x(), (6 + 16) * 4) << "the matrix follows";
    EXPECT_EQ(object().frame_flags().get(), 0xA0) << "the frame stays";
}

TEST_F(SpriteObjects, a_restart_shows_the_first_frame_at_the_next_update_without_moving) {
    rdram.write_u32(definition + 0x08, palette);
    rdram.write_u16(definition + 0x10, 16);
    // A duration of 5 outlasts the four updates below, so the frame index stays 0 without the loop
    // being taken.
    write_animation({{0x4005, definition}});
    object().x_velocity().set(16.0f);
    // Both bits are set to show that a restart wins over a finished animation; the first update
    // clears the two.
    object().animation_control().set(game::SpriteObject::restart_requested | game::SpriteObject::finished);
    set_position(-288.0, 0.0, 0.0);
    std::vector<double> xs;
    for (int i = 0; i < 4; ++i) {
        update(1);
        xs.push_back(x());
    }
    EXPECT_EQ(xs, (std::vector<double>{-288.0, -272.0, -256.0, -240.0}));
    EXPECT_EQ(object().animation_control().get(), 0);
    EXPECT_EQ(object().frame_index().get(), 0);
}

TEST_F(SpriteObjects, the_object_matrix_places_turns_and_scales_a_moving_sprite) {
    using Rotation = game::ObjectMatrix::Rotation;
    const struct {
        std::uint8_t attributes;
        float angle, scale;
        Rotation rotation;
        // The word is the reciprocal of the scale with 0x400 as 1.0: scale 2 gives 0x200 and scale
        // 0.5 gives 0x800, fractions included, unlike a background's ratios.
        std::uint16_t scale_word;
    } cases[] = {
        {0x40, 90.0f, 1.0f, {0, -0x10000, 0x10000, 0}, 0x400},
        {0x40, 0.0f, 2.0f, {0x10000, 0, 0, 0x10000}, 0x200},
        {0x00, 90.0f, 0.5f, {0x10000, 0, 0, 0x10000}, 0x800},  // not rotating
        {0x00, 0.0f, 0.0f, {0x10000, 0, 0, 0x10000}, 0xFFFF},  // a zero scale: the infinite quotient
    };
    // The fraction is dropped before the conversion, so 100.7 counts as 100. The position is the
    // same for all cases, which is why it is checked once after the loop.
    set_position(100.7, 50.0, 10.0);
    for (const auto& c : cases) {
        object().attributes().set(c.attributes);
        object().angle().set(c.angle);
        object().scale().set(c.scale);
        call(update_sprite_matrix);
        EXPECT_EQ(object().matrix().rotation(), c.rotation) << c.angle << ' ' << c.scale;
        EXPECT_EQ(object().matrix().scale_x(), c.scale_word) << c.scale;
        EXPECT_EQ(object().matrix().scale_y(), c.scale_word) << c.scale;
    }
    EXPECT_EQ(object().matrix().x(), (100 + 16) * 4);
    // Screen y runs downwards from 224 while the world height runs up: 224 - (50 + 10) = 164
    // pixels.
    EXPECT_EQ(object().matrix().y(), (224 - 60) * 4) << "the height is y + z";
    // The first recorded call belongs to the first case, the only rotating one at 90 degrees.
    EXPECT_EQ(binary_angles.calls_to("cos_fixed").front().a[0], 0x4000u);
}

// The angle does not wrap round: -90 degrees as a 16-bit angle would be 0xC000, but both functions
// receive 0xFFFF.
TEST_F(SpriteObjects, a_negative_angle_turns_by_the_binary_angle_0xFFFF) {
    object().attributes().set(game::SpriteObject::rotated);
    object().angle().set(-90.0f);
    call(update_sprite_matrix);
    EXPECT_EQ(binary_angles.calls_to("cos_fixed").front().a[0], 0xFFFFu);
    EXPECT_EQ(binary_angles.calls_to("sin_fixed").front().a[0], 0xFFFFu);
}

// The image is larger than the screen both ways, so both frame sizes are cut to the visible area
// while the image sizes stay whole. Image and frame sizes and frame positions count quarter
// pixels, image positions 1/32 pixels.
TEST_F(SpriteObjects, queueing_a_background_lays_out_its_palette_and_record_and_enters_it_once) {
    write_image(400, 300);
    set_position(20.5, 10.0, 0.0);
    object().attributes().set(game::SpriteObject::flipped);
    object().palette_offset().set(2);
    call(queue_sprite_object_draw);

    // Unlike the load a sprite frame makes, this one has the palette address before the word of
    // all ones.
    const std::uint32_t expected_load[] = {0x30, palette, 0x01000000 | 15, 0, palette, 0xFFFFFFFF};
    for (std::uint32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(rdram.read_u32(sprite + 0x90 + 4 * i), expected_load[i]) << "word " << i;
    }
    const game::BackgroundRecord b = background();
    EXPECT_EQ(b.image_width().get(), 1600);
    EXPECT_EQ(b.frame_x().get(), (20 + 16) * 4);
    EXPECT_EQ(b.frame_width().get(), 1152) << "288 pixels at most";
    // The visible part is counted from the image's bottom edge: 300 - 10 - 208 leaves 82 rows
    // above it, or 2624.
    EXPECT_EQ(b.image_y().get(), (300 - 10 - 208) * 32);
    EXPECT_EQ(b.image_height().get(), 1200);
    EXPECT_EQ(b.frame_y().get(), (224 - 300) * 4);
    EXPECT_EQ(b.frame_height().get(), 832) << "208 pixels at most";
    EXPECT_EQ(b.pixels(), pixels);
    EXPECT_EQ(rdram.read_u16(b.address() + 0x14), 0xFFF4);
    EXPECT_EQ(rdram.read_u8(b.address() + 0x16), 2);
    EXPECT_EQ(rdram.read_u8(b.address() + 0x17), 1);
    // The image's palette base 5 plus the sprite's offset 2.
    EXPECT_EQ(b.palette().get(), 7);
    EXPECT_EQ(b.flip().get(), 1);
    // The background initialiser's layout for a 288-pixel frame of 8-bit texels, 400 per line.
    const game::BackgroundImage::Layout layout = game::BackgroundImage{base(), b.address()}.layout();
    // 288 / 8 = 36, plus one, is 37. For the line, 1600 >> 5 = 50 is doubled to 100.
    EXPECT_EQ(layout.width, 37);
    EXPECT_EQ(layout.line, 2 * (1600 >> 5));

    const game::GraphicsTaskRecord list{base(), game::extra_draw_list_800F5D60};
    ASSERT_EQ(list.entry_count(), 1);
    const game::ExtraDrawEntry entry{base(), list.first_entry()};
    EXPECT_EQ(entry.object(), sprite);
    // The record follows the six-word palette load directly: 0x90 + 24 = 0xA8. The entry refers to
    // parts of the sprite itself, so the sprite has to stay in place while it is listed.
    EXPECT_EQ(entry.background(), sprite + 0xA8);
    EXPECT_EQ(entry.texture(), sprite + 0x90);
    EXPECT_EQ(entry.scissor_word(), sprite + 0x84);

    // Preparing rewrites the load and the record only, so it can be repeated for a sprite already
    // in the list.
    call(prepare_sprite_object_draw);
    EXPECT_EQ(list.entry_count(), 1) << "preparing again does not enter";
}

TEST_F(SpriteObjects, a_scaled_background_gets_whole_scale_ratios_and_its_image_y_as_origin) {
    write_image(256, 256);
    object().attributes().set(game::SpriteObject::scaled);
    const struct {
        float scale;
        std::uint16_t word;
    } cases[] = {{0.4f, 0x800}, {1.0f, 0x400}, {0.3f, 0xC00}, {2.0f, 0}, {0.0f, 0xFC00}};
    for (const auto& c : cases) {
        object().scale().set(c.scale);
        call(prepare_sprite_object_draw);
        EXPECT_EQ(background().scale_x().get(), c.word) << c.scale;
        EXPECT_EQ(background().scale_y().get(), c.word) << c.scale;
        EXPECT_EQ(background().image_y_origin().get(), background().image_y().get());
    }
}

TEST_F(SpriteObjects, the_frame_y_puts_the_images_top_edge_above_its_bottom_edge) {
    write_image(64, 32);
    const struct {
        std::uint8_t attributes;
        float scale;
        double height;
        std::int32_t frame_y;
    } cases[] = {{0x00, 1.0f, 0.0, 768}, {0x00, 0.5f, 100.0, (224 - 100 - 32) * 4}, {0x10, 0.5f, 0.0, (224 - 16) * 4}};
    for (const auto& c : cases) {
        object().attributes().set(c.attributes);
        object().scale().set(c.scale);
        EXPECT_EQ(static_cast<std::int32_t>(call(compute_bg_frame_y, {c.height})), c.frame_y) << c.height;
    }
}

TEST_F(SpriteObjects, a_background_that_does_not_wrap_shows_the_part_of_its_image_inside_the_screen) {
    struct Window {
        std::uint16_t image_x;
        std::int16_t frame_x;
        std::uint16_t frame_width;
        bool operator==(const Window&) const = default;
    };
    const struct {
        std::uint16_t width;
        double x;
        Window window;
    } cases[] = {
        {400, 0.0, {0, 64, 1152}},
        {400, 350.0, {350 * 32, 64, 200}},
        {400, 500.0, {500 * 32, 64, 0}},
        {400, -10.0, {0, (10 + 16) * 4, (288 - 10) * 4}},
        {100, -10.0, {0, (10 + 16) * 4, 100 * 4}},
        {400, -300.0, {0, (300 + 16) * 4, 0}},
    };
    for (const auto& c : cases) {
        write_image(c.width, 100);
        set_position(c.x, 0.0, 0.0);
        // The attributes are still 0 from the fixture, which selects the clipping routines and not
        // the wrapping ones.
        call(update_sprite_object_motion);
        const game::BackgroundRecord b = background();
        EXPECT_EQ((Window{b.image_x().get(), b.frame_x().get(), b.frame_width().get()}), c.window)
            << c.width << " at " << c.x;
    }
}

// The window has to follow from the new height, 10 + 5 = 15: 15 rows of the image are skipped.
// With the old one the image y would be 10 * 32.
TEST_F(SpriteObjects, a_background_clipped_vertically_moves_by_its_velocity_first) {
    write_image(64, 300);
    object().y_velocity().set(5.0f);
    set_position(0.0, 10.0, 0.0);
    call(clip_bg_y);
    EXPECT_EQ(object().position().y().get(), 15.0);
    EXPECT_EQ(background().frame_height().get(), 208 * 4) << "the screen's height";
    EXPECT_EQ(background().image_y().get(), 15 * 32);
    EXPECT_EQ(background().frame_y().get(), (224 - 300) * 4);

    // Now 15 - 40 = -25, below zero: no row is skipped, the frame loses 25 rows to 183, and its
    // top moves down by 25 pixels.
    object().y_velocity().set(-40.0f);
    call(clip_bg_y);
    EXPECT_EQ(background().frame_height().get(), (208 - 25) * 4);
    EXPECT_EQ(background().image_y().get(), 0);
    EXPECT_EQ(background().frame_y().get(), (224 + 25 - 300) * 4);
}

TEST_F(SpriteObjects, a_wrapping_background_brings_its_position_into_the_image) {
    const struct {
        std::uint8_t attributes;
        double x, y;
        std::uint16_t image_x, image_y;
    } cases[] = {
        {0xC0, -10.0, 300.0, 246 * 32, 44 * 32},
        {0xC0, 600.0, -1.0, 88 * 32, 255 * 32},
        {0xD0, -10.0, 300.0, 246 * 32, 44 * 32},  // scaled alike
    };
    write_image(256, 256);
    for (const auto& c : cases) {
        object().attributes().set(c.attributes);
        set_position(c.x, c.y, 0.0);
        call(update_sprite_object_motion);
        EXPECT_EQ(background().image_x().get(), c.image_x) << c.x;
        EXPECT_EQ(background().image_y().get(), c.image_y) << c.y;
    }
    // Mended: an image of size 0 would keep the console's loops going for ever.
    write_image(0, 0);
    call(update_sprite_object_motion);
    // The last case left 246 * 32 here, so a 0 shows that the window was written again.
    EXPECT_EQ(background().image_x().get(), 0);
}

// The two marker values are no result of the routines, so one that survives proves its axis was
// skipped. With both velocities 0 neither axis runs, yet palette (5 + 1) and flip are still
// written.
TEST_F(SpriteObjects, moving_a_background_runs_only_the_windows_of_the_axes_it_moves) {
    write_image(256, 256);
    object().attributes().set(0xC0);
    background().image_x().set(0x1234);
    background().image_y().set(0x5678);
    object().palette_offset().set(1);
    call(move_bg_object);
    EXPECT_EQ(background().image_x().get(), 0x1234);
    EXPECT_EQ(background().image_y().get(), 0x5678);
    EXPECT_EQ(background().palette().get(), 6) << "palette and flip in any case";
    EXPECT_EQ(background().flip().get(), 0);

    // Only x moves now: 0 - 3 wraps to 253 in the 256-pixel image, and the vertical marker has to
    // remain.
    object().x_velocity().set(-3.0f);
    call(move_bg_object);
    EXPECT_EQ(x(), -3.0);
    EXPECT_EQ(background().image_x().get(), 253 * 32);
    EXPECT_EQ(background().image_y().get(), 0x5678);
}

}  // namespace
