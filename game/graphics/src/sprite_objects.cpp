// Sprite objects: their set-up from a descriptor, the frame animation, the object matrix of a
// moving sprite and the background record of a background sprite with its scrolling, clipping
// and wrapping windows, in address order. Every conversion to an integer truncates toward zero,
// as the game sets the console's rounding mode for it.

#include <limits>

#include "commands.h"
#include "game/addresses.h"
#include "game/call.h"
#include "game/loader.h"
#include "game/sprite_objects.h"
#include "vantor/console_math.h"

using game::argument;

namespace {

using game::BackgroundRecord;
using game::SpriteImage;
using game::SpriteObject;

// The visible frame of the 2D screen in pixels: x counts from the left margin, heights upward
// from the bottom margin.
constexpr std::uint32_t left_margin = game::command::margin_left;
constexpr std::uint32_t bottom_margin = game::command::margin_bottom;
constexpr std::int32_t visible_width = game::command::margin_right - game::command::margin_left;
constexpr std::int32_t visible_height = game::command::margin_bottom - game::command::margin_top;
constexpr std::int32_t unit_scale = 1024;  // 5.10
constexpr std::int32_t unit_rotation = 0x10000;  // 16.16

SpriteObject current_sprite(std::uint8_t* rdram) { return {rdram, game::current_object_u32_800DB5D0.get(rdram)}; }
SpriteImage image_of(const SpriteObject& sprite) { return {sprite.rdram(), sprite.image().get()}; }

std::int16_t to_s16(double value) { return static_cast<std::int16_t>(vantor::trunc_to_s32(value)); }
std::uint16_t to_u16(double value) { return static_cast<std::uint16_t>(vantor::trunc_to_u32(value)); }
// A pixel count in 10.2 fixed point; the console's words wrap.
std::uint16_t quarters(std::uint32_t pixels) { return static_cast<std::uint16_t>(4u * pixels); }

// Mended: the console divides by a zero scale and converts the infinite quotient; C++ leaves the
// division undefined, so the quotient is made here.
double reciprocal(float scale) { return scale == 0.0f ? std::numeric_limits<double>::infinity() : 1.0 / scale; }

// A fixed-point sine or cosine doubled to 16.16, where the table's largest value stands for 1.0.
std::int32_t to_rotation(std::int16_t value) {
    const std::int32_t doubled = 2 * value;
    return doubled == 0xFFFE ? unit_rotation : doubled == -0xFFFE ? -unit_rotation : doubled;
}

// The current background's palette and flip from its image and attributes.
void set_palette_and_flip(const SpriteObject& sprite) {
    const BackgroundRecord background = sprite.background();
    background.palette().set(
        static_cast<std::uint16_t>(image_of(sprite).palette_base() + sprite.palette_offset().get()));
    background.flip().set((sprite.attributes().get() & SpriteObject::flipped) != 0 ? 1 : 0);
}

// The frame y of the current background for a bottom edge at `height`.
std::int16_t frame_y(std::uint8_t* rdram, vantor::RegisterContext* ctx, double height) {
    return static_cast<std::int16_t>(game::call(rdram, ctx, game::address::compute_bg_frame_y, height));
}

// The palette load and the background record of the current background sprite, laid out for its
// position (the image x stays as the motion channels leave it).
void prepare_background(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    using namespace game;
    const SpriteObject sprite = current_sprite(rdram);
    const SpriteImage image = image_of(sprite);
    sprite.palette_load().set(image.palette(), image.palette_colours(), image.palette(), 0xFFFFFFFF);

    const BackgroundRecord background = sprite.background();
    const WorldPoint position = sprite.position();
    const std::uint16_t width = image.width();
    const std::uint16_t height = image.height();
    background.image_width().set(quarters(width));
    background.frame_x().set(static_cast<std::int16_t>(quarters(vantor::trunc_to_u32(position.x().get()) + left_margin)));
    background.frame_width().set(quarters(width <= visible_width ? width : visible_width));
    const std::uint32_t image_y = height - vantor::trunc_to_u32(position.y().get()) - visible_height;
    background.image_y().set(static_cast<std::uint16_t>(32u * image_y));
    background.image_height().set(quarters(height));
    background.frame_y().set(frame_y(rdram, ctx, position.z().get()));
    background.frame_height().set(quarters(height < visible_height ? height : visible_height));
    background.set_image(image.pixels(), image.texel_size());
    set_palette_and_flip(sprite);
    if ((sprite.attributes().get() & SpriteObject::scaled) == 0) {
        call(rdram, ctx, address::prepare_sprite_bitmaps, background.address());
        return;
    }
    // Whole ratios only: the quotient is truncated before the shift.
    const auto scale = static_cast<std::uint16_t>(vantor::trunc_to_u32(reciprocal(sprite.scale().get())) << 10);
    background.scale_x().set(scale);
    background.scale_y().set(scale);
    background.image_y_origin().set(background.image_y().get());
}

// The image position in 10.5 that a wrapping background shows at `position`: the position
// brought into 0 up to the image's size.
std::uint16_t wrapped_position(double position, std::uint16_t size) {
    // Mended: the console's loops never end for an image of size 0.
    if (size == 0) {
        return 0;
    }
    std::int32_t pixel = to_s16(position) % size;
    if (pixel < 0) {
        pixel += size;
    }
    return static_cast<std::uint16_t>(32 * pixel);
}

// The image position of the current background on an axis where it wraps (scaled or not alike).
void wrap_x(std::uint8_t* rdram) {
    const SpriteObject sprite = current_sprite(rdram);
    sprite.background().image_x().set(wrapped_position(sprite.position().x().get(), image_of(sprite).width()));
}
void wrap_y(std::uint8_t* rdram) {
    const SpriteObject sprite = current_sprite(rdram);
    sprite.background().image_y().set(wrapped_position(sprite.position().y().get(), image_of(sprite).height()));
}

}  // namespace

// Places a moving sprite's object matrix at its position (its height is y plus z), turned by
// its angle when it rotates, and scaled.
GAME_FUNCTION(update_sprite_matrix) {
    using namespace game;
    const SpriteObject sprite = current_sprite(rdram);
    const WorldPoint position = sprite.position();
    const auto x = static_cast<std::uint32_t>(vantor::trunc_to_s32(position.x().get()));
    const auto height = static_cast<std::uint32_t>(vantor::trunc_to_s32(position.y().get() + position.z().get()));
    const ObjectMatrix matrix = sprite.matrix();
    matrix.set_position(static_cast<std::int16_t>(quarters(x + left_margin)),
                        static_cast<std::int16_t>(quarters(bottom_margin - height)));
    std::int32_t cosine = unit_rotation;
    std::int32_t sine = 0;
    if ((sprite.attributes().get() & SpriteObject::rotated) != 0) {
        const float angle = sprite.angle().get();
        // A binary angle (65536 a turn); a negative one converts to 0xFFFF, as on the console.
        const auto binary = [&](float factor) {
            return static_cast<std::uint16_t>(vantor::trunc_to_u32(static_cast<double>(factor * angle) * 0.5 / 180.0));
        };
        const auto cos_value = static_cast<std::int16_t>(
            call(rdram, ctx, address::cos_fixed, binary(rotation_cosine_factor_f32_800AA690.get(rdram))));
        const auto sin_value = static_cast<std::int16_t>(
            call(rdram, ctx, address::sin_fixed, binary(rotation_sine_factor_f32_800AA694.get(rdram))));
        cosine = to_rotation(cos_value);
        sine = to_rotation(sin_value);
    }
    matrix.set_rotation({cosine, -sine, sine, cosine});
    const std::uint16_t scale = to_u16(reciprocal(sprite.scale().get()) * unit_scale);
    matrix.set_scales(scale, scale);
}

// Makes an animation frame the current one: its duration and flags, and either its data word or,
// for a moving sprite (a1 non-zero), its definition with the definition's palette and the matrix.
GAME_FUNCTION(apply_sprite_frame) {
    using namespace game;
    const auto [frame_address, move] = arguments<std::uint32_t, std::uint32_t>(rdram, ctx);
    const AnimationFrame frame{rdram, frame_address};
    const SpriteObject sprite = current_sprite(rdram);
    sprite.frame_timer().set(static_cast<std::int16_t>(frame.duration()));
    sprite.frame_flags().set(frame.flags());
    if ((move & 0xFF) == 0) {
        sprite.frame_data().set(frame.data());
        return;
    }
    const SpriteDefinition definition{rdram, frame.data()};
    sprite.definition().set(definition.address());
    sprite.palette_load().set(definition.palette(), definition.palette_colours(), 0xFFFFFFFF, definition.palette());
    call(rdram, ctx, address::update_sprite_matrix);
}

// One update of the current sprite's animation: a requested restart shows the first frame (and
// nothing moves); otherwise a moving sprite (a0 non-zero) moves by its velocities, and the frame
// changes once its duration is over, until a last frame ends the animation.
GAME_FUNCTION(update_sprite_animation) {
    using namespace game;
    const std::uint32_t move = argument(rdram, ctx, 0) & 0xFF;
    const SpriteObject sprite = current_sprite(rdram);
    const std::uint8_t control = sprite.animation_control().get();
    if ((control & SpriteObject::restart_requested) != 0) {
        const std::uint32_t variants = vantor::read_u32(
            rdram, animation_table_8008E650 + 4u * static_cast<std::uint32_t>(sprite.animation().get()));
        const std::uint32_t frames = vantor::read_u32(rdram, variants + 4u * sprite.variant().get());
        sprite.frame_list().set(frames);
        sprite.frame_index().set(0);
        sprite.animation_control().set(
            static_cast<std::uint8_t>(control & ~(SpriteObject::restart_requested | SpriteObject::finished)));
        call(rdram, ctx, address::apply_sprite_frame, frames, move);
        return;
    }
    if (move != 0) {
        const WorldPoint position = sprite.position();
        position.x().set(position.x().get() + sprite.x_velocity().get());
        position.y().set(position.y().get() + sprite.y_velocity().get());
        call(rdram, ctx, address::update_sprite_matrix);
    }
    if ((control & SpriteObject::finished) != 0) {
        return;
    }
    const auto timer = static_cast<std::int16_t>(sprite.frame_timer().get() - 1);
    sprite.frame_timer().set(timer);
    if (timer > 0) {
        return;
    }
    const std::uint8_t flags = sprite.frame_flags().get();
    if ((flags & AnimationFrame::last) != 0) {
        sprite.animation_control().set(static_cast<std::uint8_t>(control | SpriteObject::finished));
        return;
    }
    const std::uint8_t index = (flags & AnimationFrame::loop) != 0 ? 0 : static_cast<std::uint8_t>(sprite.frame_index().get() + 1);
    sprite.frame_index().set(index);
    call(rdram, ctx, address::apply_sprite_frame, sprite.frame_list().get() + AnimationFrame::size * index, move);
}

// Sets the current object up as a sprite from a descriptor: animation, position, layer,
// attributes and image, unscaled, at rest and opaque white. The animation starts once the caller
// requests its restart.
GAME_FUNCTION(init_sprite_object) {
    using namespace game;
    const SpriteObjectDesc descriptor{rdram, argument(rdram, ctx, 0)};
    const SpriteObject sprite = current_sprite(rdram);
    std::uint16_t animation = descriptor.animation();
    if (animation == language_animation) {
        animation = static_cast<std::uint16_t>(animation + language_u16_80093790.get(rdram));
    }
    sprite.animation().set(static_cast<std::int16_t>(animation));
    const WorldPoint position = sprite.position();
    position.x().set(descriptor.x());
    position.y().set(descriptor.y());
    position.z().set(0.0);
    sprite.scale().set(1.0f);
    sprite.x_velocity().set(0.0f);
    sprite.y_velocity().set(0.0f);
    sprite.spare_velocity().set(0.0f);
    sprite.layer().set(descriptor.layer());
    sprite.attributes().set(descriptor.attributes());
    sprite.image().set(descriptor.image());
    sprite.palette_offset().set(0);
    sprite.alpha().set(0xFF);
    sprite.grey_level().set(0xFF);
}

// v0 = the frame y (10.2) of the current background whose bottom edge stands at f12 above the
// screen's bottom margin: its top edge, the image's height (scaled, when it is) above it.
GAME_FUNCTION(compute_bg_frame_y) {
    const auto [height] = game::arguments<double>(rdram, ctx);
    const SpriteObject sprite = current_sprite(rdram);
    const SpriteImage image = image_of(sprite);
    const double image_height = (sprite.attributes().get() & SpriteObject::scaled) != 0
                                    ? static_cast<double>(static_cast<float>(image.height()) * sprite.scale().get())
                                    : image.height();
    const double top = (static_cast<double>(bottom_margin) - height) - image_height;
    game::set_result(ctx, static_cast<std::uint32_t>(std::int32_t{to_s16(top * 4.0)}));
}

// Lays out the current background sprite's palette and background record and enters it into
// the extra draw list.
GAME_FUNCTION(queue_sprite_object_draw) {
    prepare_background(rdram, ctx);
    game::call(rdram, ctx, game::address::queue_extra_draw);
}

// Lays out the current background sprite's palette and background record again (an entered
// background that changed its picture or position).
GAME_FUNCTION(prepare_sprite_object_draw) { prepare_background(rdram, ctx); }

// Moves the current background by its non-zero velocities, with the windows of the moved axes,
// then sets its palette and flip.
GAME_FUNCTION(move_bg_object) {
    using namespace game;
    const SpriteObject sprite = current_sprite(rdram);
    const WorldPoint position = sprite.position();
    if (const float velocity = sprite.x_velocity().get(); velocity != 0.0f) {
        position.x().set(position.x().get() + velocity);
        call(rdram, ctx, address::update_bg_x);
    }
    if (const float velocity = sprite.y_velocity().get(); velocity != 0.0f) {
        position.y().set(position.y().get() + velocity);
        call(rdram, ctx, address::update_bg_y);
    }
    set_palette_and_flip(sprite);
}

// Sets the current background's windows for its position on both axes, its palette and flip.
GAME_FUNCTION(update_sprite_object_motion) {
    using namespace game;
    call(rdram, ctx, address::update_bg_x);
    call(rdram, ctx, address::update_bg_y);
    set_palette_and_flip(current_sprite(rdram));
}

// The current background's horizontal window: clipped to the screen, or wrapping around the
// image, scaled or not.
GAME_FUNCTION(update_bg_x) {
    using namespace game;
    const std::uint8_t attributes = current_sprite(rdram).attributes().get();
    call(rdram, ctx,
         (attributes & SpriteObject::wraps_x) == 0  ? address::clip_bg_x
         : (attributes & SpriteObject::scaled) == 0 ? address::wrap_bg_x
                                                     : address::wrap_bg_x_scaled);
}

// The current background's vertical window: clipped to the screen, or wrapping around the
// image, scaled or not.
GAME_FUNCTION(update_bg_y) {
    using namespace game;
    const std::uint8_t attributes = current_sprite(rdram).attributes().get();
    call(rdram, ctx,
         (attributes & SpriteObject::wraps_y) == 0  ? address::clip_bg_y
         : (attributes & SpriteObject::scaled) == 0 ? address::wrap_bg_y
                                                     : address::wrap_bg_y_scaled);
}

// The horizontal window of a background that does not wrap: left of 0 its frame moves right
// into the screen; from 0 on the image scrolls under a frame at the left margin. Either way the
// frame ends at the image's end or the screen's.
GAME_FUNCTION(clip_bg_x) {
    using namespace game;
    const SpriteObject sprite = current_sprite(rdram);
    const SpriteImage image = image_of(sprite);
    const BackgroundRecord background = sprite.background();
    const double x = sprite.position().x().get();
    const float scale = sprite.scale().get();
    if (x < 0.0) {
        background.image_x().set(0);
        const std::int16_t inset = to_s16(-x * scale);
        background.frame_x().set(static_cast<std::int16_t>(quarters(static_cast<std::uint32_t>(inset) + left_margin)));
        std::uint32_t width = 0;
        if (inset < visible_width) {
            const std::int16_t shown = to_s16(static_cast<float>(image.width()) * scale);
            width = static_cast<std::uint32_t>(inset + shown <= visible_width ? shown : visible_width - inset);
        }
        background.frame_width().set(quarters(width));
    } else {
        background.image_x().set(static_cast<std::uint16_t>(32u * vantor::trunc_to_u32(static_cast<float>(x))));
        background.frame_x().set(static_cast<std::int16_t>(quarters(left_margin)));
        const std::int16_t scrolled = to_s16(x);
        const std::int16_t shown = to_s16(static_cast<float>(image.width() - scrolled) * scale);
        background.frame_width().set(
            quarters(shown <= 0 ? 0u : static_cast<std::uint32_t>(shown < visible_width ? shown : visible_width)));
    }
    if ((sprite.attributes().get() & SpriteObject::scaled) == 0) {
        call(rdram, ctx, address::prepare_sprite_bitmaps, background.address());
    }
}

// The vertical window of a background that does not wrap, after it moves by its y velocity:
// below 0 the frame shrinks from the screen's top; from 0 on the image scrolls and the frame ends
// at the image's end or at the scaled screen height.
GAME_FUNCTION(clip_bg_y) {
    using namespace game;
    const SpriteObject sprite = current_sprite(rdram);
    const SpriteImage image = image_of(sprite);
    const BackgroundRecord background = sprite.background();
    const WorldPoint position = sprite.position();
    const std::int32_t limit = vantor::trunc_to_s32(static_cast<double>(sprite.scale().get()) * visible_height);
    const double y = position.y().get() + sprite.y_velocity().get();
    position.y().set(y);
    const double z = position.z().get();
    if (y < 0.0) {
        background.frame_height().set(quarters(static_cast<std::uint32_t>(vantor::trunc_to_s32(y)) + visible_height));
        background.frame_y().set(frame_y(rdram, ctx, z + y));
        background.image_y().set(0);
    } else {
        const auto shown = static_cast<std::int16_t>(image.height() - static_cast<std::uint32_t>(vantor::trunc_to_s32(y)));
        background.frame_height().set(
            quarters(shown <= 0 ? 0u : static_cast<std::uint32_t>(shown < limit ? shown : limit)));
        background.image_y().set(static_cast<std::uint16_t>(32u * vantor::trunc_to_u32(y)));
        background.frame_y().set(frame_y(rdram, ctx, z));
    }
}

// The image x of a scaled background that wraps horizontally.
GAME_FUNCTION(wrap_bg_x_scaled) {
    (void)ctx;
    wrap_x(rdram);
}

// The image y of a scaled background that wraps vertically.
GAME_FUNCTION(wrap_bg_y_scaled) {
    (void)ctx;
    wrap_y(rdram);
}

// The image x of a background that wraps horizontally.
GAME_FUNCTION(wrap_bg_x) {
    (void)ctx;
    wrap_x(rdram);
}

// The image y of a background that wraps vertically.
GAME_FUNCTION(wrap_bg_y) {
    (void)ctx;
    wrap_y(rdram);
}
