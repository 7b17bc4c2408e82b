// The sprites of one side of the simultaneous two-player car page, in address order: three car
// pictures by the side's car (the first with a marker), two fixed sprites in the side's palette
// and the two options of the second value. They are children of the side object, whose parent is
// the page: each keeps its descriptor x measured from the side, taken modulo one page, on the
// page that the strip was heading for. None is drawn in its first frame.

#include "front_end.h"

namespace {

using namespace game;
using namespace game::front_end;

constexpr std::uint32_t marker_id = 0x4B30;
constexpr std::uint32_t marker_descriptor_801C0BF8 = 0x801C0BF8;
constexpr std::uint8_t marker_alpha = 128;
constexpr std::uint16_t marker_picture = 125;
constexpr double marker_rise = 8.0;

// A car picture: its sprite and its table of pictures by car.
struct StripPicture {
    std::uint32_t descriptor;
    std::uint32_t pictures;
};
constexpr StripPicture strip_pictures[] = {
    {0x801C0B6C, 0x801C07B4},
    {0x801C0B80, 0x801C07D0},
    {0x801C0B94, 0x801C07EC},
};

struct StripSprite {
    std::uint32_t descriptor;
    std::uint16_t picture;
};
constexpr StripSprite strip_sprites[] = {{0x801C0BA8, 127}, {0x801C0BBC, 128}};

// An option: its sprite, the value it stands for and its picture.
struct Option {
    std::uint32_t descriptor;
    std::uint16_t value;
    std::uint16_t picture;
};
constexpr Option options[] = {{0x801C0C0C, 0, 372}, {0x801C0C20, 1, 373}};

// The side a sprite belongs to, and the side's page; each made the current parent as it is read.
PreviewCarModel side_of(const GameObject& sprite) { return parent_of<PreviewCarModel>(sprite); }
PageScroller page_of(const GameObject& side) { return parent_of<PageScroller>(side); }

// Keeps the sprite's place on the strip: its x from the side, within one page, on the target page.
void attach_to_side(std::uint8_t* rdram, std::uint32_t next) {
    const auto sprite = self(rdram);
    const PreviewCarModel side = side_of(sprite);
    sprite.set_z(side.position().y().get());
    auto along = static_cast<float>(sprite.x() - side.position().x().get());
    if (along < 0.0f) {
        along = static_cast<float>(static_cast<double>(along) + PageScroller::page_width);
    }
    sprite.set_anchor(static_cast<float>(static_cast<double>(along) + page_of(side).target()));
    sprite.set_shown(ScreenSprite::nothing_shown);
    sprite.set_callback(next);
}

void follow_strip(const ScreenSprite& sprite, const PreviewCarModel& side) { follow_page(sprite, page_of(side)); }

void init_strip_picture(std::uint8_t* rdram, vantor::RegisterContext* ctx, const StripPicture& picture) {
    call(rdram, ctx, address::init_sprite_object, picture.descriptor);
    self(rdram).set_picture_table(picture.pictures);
    call(rdram, ctx, attach_strip_picture);
}

void init_strip_sprite(std::uint8_t* rdram, vantor::RegisterContext* ctx, const StripSprite& strip) {
    const auto sprite = self(rdram);
    set_up_sprite(rdram, ctx, sprite, strip.descriptor, strip.picture);
    sprite.set_palette_offset(side_of(sprite).palette_offset().get());
    call(rdram, ctx, attach_strip_sprite);
}

void init_option(std::uint8_t* rdram, vantor::RegisterContext* ctx, const Option& option) {
    const auto sprite = self(rdram);
    call(rdram, ctx, address::init_sprite_object, option.descriptor);
    const PreviewCarModel side = side_of(sprite);
    double along = sprite.x() - side.position().x().get();
    if (along < 0.0) {
        along += PageScroller::page_width;
    }
    sprite.set_x(along);
    sprite.set_z(side.position().y().get());
    sprite.set_anchor(static_cast<float>(along + page_of(side).target()));
    sprite.set_item_index(option.value);
    sprite.start_animation(option.picture);
    sprite.set_callback(address::draw_option_sprite);
}

}  // namespace

// Sets the marker of the first car picture up.
GAME_FUNCTION(init_strip_marker) {
    const auto marker = self(rdram);
    call(rdram, ctx, game::address::init_sprite_object, marker_descriptor_801C0BF8);
    marker.set_alpha(marker_alpha);
    marker.start_animation(marker_picture);
    marker.set_callback(game::address::draw_strip_marker);
}

// The marker stands just above its car picture, in the side's palette.
GAME_FUNCTION(draw_strip_marker) {
    const auto marker = self(rdram);
    const auto picture = parent_of<ScreenSprite>(marker);
    marker.set_x(picture.x());
    marker.set_y(picture.y() + picture.z() - marker_rise);
    marker.set_palette_offset(side_of(picture).palette_offset().get());
    animate_and_draw(rdram, ctx);
}

// Keeps a car picture's place on the strip; it shows nothing yet.
GAME_FUNCTION(attach_strip_picture) {
    (void)ctx;
    attach_to_side(rdram, game::address::draw_strip_picture);
}

// A car picture follows the strip and shows the picture of the side's car.
GAME_FUNCTION(draw_strip_picture) {
    const auto sprite = self(rdram);
    const PreviewCarModel side = side_of(sprite);
    follow_strip(sprite, side);
    const std::int32_t car = side.model_set().get();
    if (car != sprite.shown() + 1) {
        const auto cursor = static_cast<std::uint16_t>(car - 1);
        sprite.set_shown(cursor);
        sprite.start_animation(game::load<std::uint16_t>(rdram, sprite.picture_table() + 2u * cursor));
    }
    animate_and_draw(rdram, ctx);
}

// Keeps a fixed sprite's place on the strip.
GAME_FUNCTION(attach_strip_sprite) {
    (void)ctx;
    attach_to_side(rdram, game::address::draw_strip_sprite);
}

// A fixed sprite follows the strip.
GAME_FUNCTION(draw_strip_sprite) {
    const auto sprite = self(rdram);
    follow_strip(sprite, side_of(sprite));
    animate_and_draw(rdram, ctx);
}

// Sets the first car picture up, with its marker.
GAME_FUNCTION(init_strip_picture_first) {
    game::front_end::create_child(rdram, ctx, game::address::init_strip_marker, marker_id);
    init_strip_picture(rdram, ctx, strip_pictures[0]);
}

// Sets the second car picture up.
GAME_FUNCTION(init_strip_picture_second) { init_strip_picture(rdram, ctx, strip_pictures[1]); }

// Sets the third car picture up.
GAME_FUNCTION(init_strip_picture_third) { init_strip_picture(rdram, ctx, strip_pictures[2]); }

// Sets the first fixed sprite up.
GAME_FUNCTION(init_strip_sprite_first) { init_strip_sprite(rdram, ctx, strip_sprites[0]); }

// Sets the second fixed sprite up.
GAME_FUNCTION(init_strip_sprite_second) { init_strip_sprite(rdram, ctx, strip_sprites[1]); }

// Sets up the option of the second value 1.
GAME_FUNCTION(init_option_sprite_one) { init_option(rdram, ctx, options[1]); }

// Sets up the option of the second value 0.
GAME_FUNCTION(init_option_sprite_zero) { init_option(rdram, ctx, options[0]); }

// An option follows the strip; the one under the side's cursor is lit while the player chooses
// and blinks once the player is done.
GAME_FUNCTION(draw_option_sprite) {
    using namespace game;
    const auto sprite = self(rdram);
    const PreviewCarModel side = side_of(sprite);
    follow_strip(sprite, side);
    const std::uint32_t player = side.views().get() - 1u;
    const std::int16_t cursor = menu_state(rdram).value(MenuState::player_second_choice_cursors + 2 * player);
    const bool lit = option_lit(rdram, sprite.item_index(), cursor, side.side_state().get() == 1);
    sprite.set_palette_offset(lit ? 1 : 0);
    animate_and_draw(rdram, ctx);
}
