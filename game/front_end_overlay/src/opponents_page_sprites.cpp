// The sprites of the opponents page, in address order: the three menu items, the eight
// participant rows, and the candidate car's picture with two marks beside it, which show only
// while a slot is edited. They follow the page strip and write no game state.

#include "front_end.h"
#include "game/loader.h"

namespace {

using namespace game;
using namespace game::front_end;

constexpr std::uint32_t menu_item_descriptor_801C0A94 = 0x801C0A94;
constexpr std::uint32_t candidate_descriptor_801C0AD0 = 0x801C0AD0;
constexpr std::uint32_t shade_marker_descriptor_801C0B0C = 0x801C0B0C;
constexpr std::uint32_t row_descriptor_801C0B20 = 0x801C0B20;
// Pictures by car: of the participant rows, and of the candidate (car picture 2's table too).
constexpr std::uint32_t row_pictures_801C0798 = 0x801C0798;
constexpr std::uint32_t candidate_pictures_801C07EC = 0x801C07EC;

constexpr std::int16_t editing = 3;
constexpr std::uint16_t empty_slot = 0xFFFF;
constexpr std::uint8_t lit = 255;
constexpr std::uint8_t dimmed = 128;

constexpr Member page_members[] = {
    {address::create_opponents_menu_item_1, 0x4A01}, {address::create_opponents_menu_item_0, 0x4A02},
    {address::create_opponents_menu_item_2, 0x4A03}, {address::create_candidate_car_picture, 0x4A12},
    {address::create_edit_mark_0, 0x4A13},           {address::create_edit_mark_1, 0x4A14},
    {address::create_participant_row_0, 0x4A21},     {address::create_participant_row_1, 0x4A22},
    {address::create_participant_row_2, 0x4A23},     {address::create_participant_row_3, 0x4A24},
    {address::create_participant_row_4, 0x4A25},     {address::create_participant_row_5, 0x4A26},
    {address::create_participant_row_6, 0x4A27},     {address::create_participant_row_7, 0x4A28},
};

struct MenuItem {
    double y;
    std::uint16_t index;
    std::uint16_t picture;
};
constexpr MenuItem menu_items[] = {{144.0, 0, 370}, {124.0, 1, 369}, {100.0, 2, 371}};

struct EditMark {
    std::uint32_t descriptor;
    std::uint16_t picture;
};
constexpr EditMark edit_marks[] = {{0x801C0AE4, 127}, {0x801C0AF8, 128}};

// The rows stand 20 apart, but for the last gap of 16.
constexpr double row_y[] = {144.0, 124.0, 104.0, 84.0, 64.0, 44.0, 24.0, 8.0};

std::uint16_t picture_of(const std::uint8_t* rdram, std::uint32_t table, std::int32_t car) {
    return load<std::uint16_t>(rdram, table + 2 * static_cast<std::uint32_t>(car));
}
std::int16_t candidate(const std::uint8_t* rdram) {
    return load<std::int16_t>(rdram, menu_state_80162CA0 + MenuState::opponents_shown_car);
}

void create_menu_item(std::uint8_t* rdram, vantor::RegisterContext* ctx, const MenuItem& item) {
    const auto sprite = self(rdram);
    call(rdram, ctx, address::init_sprite_object, menu_item_descriptor_801C0A94);
    sprite.set_y(item.y);
    sprite.set_item_index(item.index);
    sprite.start_animation(item.picture);
    sprite.set_callback(address::start_opponents_menu_item);
}

// A sprite anchored at once, going on with `run`.
void anchor_now(std::uint8_t* rdram, std::uint32_t run) {
    const auto sprite = self(rdram);
    anchor_to_page(sprite, parent_of(sprite));
    sprite.set_callback(run);
}

// Follows the page; drawn only while a slot is edited.
void follow_page_while_editing(std::uint8_t* rdram, vantor::RegisterContext* ctx, const ScreenSprite& sprite,
                               const PageScroller& page) {
    follow_page(sprite, page);
    if (page.page_status() == editing) {
        animate_and_draw(rdram, ctx);
    }
}

void create_edit_mark(std::uint8_t* rdram, vantor::RegisterContext* ctx, const EditMark& mark) {
    set_up_sprite(rdram, ctx, self(rdram), mark.descriptor, mark.picture);
    call(rdram, ctx, start_edit_mark);
}

void create_participant_row(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint16_t row) {
    const auto sprite = self(rdram);
    call(rdram, ctx, address::init_sprite_object, row_descriptor_801C0B20);
    sprite.set_y(row_y[row]);
    sprite.set_item_index(row);
    call(rdram, ctx, start_participant_row);
}

}  // namespace

// Creates the opponents page's items, candidate picture, marks and rows.
GAME_FUNCTION(create_opponents_page_sprites) { game::front_end::create_members(rdram, ctx, page_members); }

// A menu item anchors to the page.
GAME_FUNCTION(start_opponents_menu_item) {
    (void)ctx;
    const auto sprite = game::front_end::self(rdram);
    game::front_end::anchor_to_page(sprite, game::front_end::parent_of(sprite));
    sprite.set_callback(game::address::run_opponents_menu_item);
}

// A menu item follows the page; the one under the cursor takes the next palette.
GAME_FUNCTION(run_opponents_menu_item) {
    using namespace game;
    const auto sprite = self(rdram);
    follow_page(sprite, parent_of(sprite));
    const bool chosen = menu_state(rdram).value(MenuState::opponents_cursor) == std::int32_t{sprite.item_index()};
    sprite.set_palette_offset(chosen ? 1 : 0);
    animate_and_draw(rdram, ctx);
}

// Sets up the "edit" item.
GAME_FUNCTION(create_opponents_menu_item_0) { create_menu_item(rdram, ctx, menu_items[0]); }

// Sets up the "draw again" item.
GAME_FUNCTION(create_opponents_menu_item_1) { create_menu_item(rdram, ctx, menu_items[1]); }

// Sets up the "continue" item.
GAME_FUNCTION(create_opponents_menu_item_2) { create_menu_item(rdram, ctx, menu_items[2]); }

// A half-shaded marker on its parent (no page creates it).
GAME_FUNCTION(create_parent_shade_marker) {
    using namespace game;
    const auto sprite = self(rdram);
    call(rdram, ctx, address::init_sprite_object, shade_marker_descriptor_801C0B0C);
    sprite.set_alpha(128);
    sprite.start_animation(125);
    sprite.set_callback(address::run_parent_shade_marker);
}

// The marker stands on its parent with the parent's attributes and brightness.
GAME_FUNCTION(run_parent_shade_marker) {
    using namespace game;
    const auto sprite = self(rdram);
    const auto parent = parent_of<ScreenSprite>(sprite);
    sprite.set_x(parent.x());
    sprite.set_attributes(parent.attributes());
    sprite.set_brightness(parent.brightness());
    animate_and_draw(rdram, ctx);
}

// The candidate's picture anchors to the page and shows no car yet.
GAME_FUNCTION(start_candidate_car_picture) {
    (void)ctx;
    game::front_end::self(rdram).set_shown(game::ScreenSprite::nothing_shown);
    anchor_now(rdram, game::address::run_candidate_car_picture);
}

// The picture follows the candidate car even while hidden, so it is right once an edit begins.
GAME_FUNCTION(run_candidate_car_picture) {
    using namespace game;
    const auto sprite = self(rdram);
    const std::int16_t car = candidate(rdram);
    if (std::int32_t{car} != std::int32_t{sprite.shown()}) {
        sprite.set_shown(static_cast<std::uint16_t>(car));
        sprite.start_animation(picture_of(rdram, sprite.picture_table(), car));
    }
    follow_page_while_editing(rdram, ctx, sprite, parent_of(sprite));
}

// Sets up the candidate car's picture.
GAME_FUNCTION(create_candidate_car_picture) {
    using namespace game;
    call(rdram, ctx, address::init_sprite_object, candidate_descriptor_801C0AD0);
    self(rdram).set_picture_table(candidate_pictures_801C07EC);
    call(rdram, ctx, start_candidate_car_picture);
}

// An edit mark anchors to the page.
GAME_FUNCTION(start_edit_mark) {
    (void)ctx;
    anchor_now(rdram, game::address::run_edit_mark);
}

// An edit mark follows the page and shows only while a slot is edited.
GAME_FUNCTION(run_edit_mark) {
    using namespace game;
    const auto sprite = self(rdram);
    follow_page_while_editing(rdram, ctx, sprite, parent_of(sprite));
}

// Sets up the first edit mark.
GAME_FUNCTION(create_edit_mark_0) { create_edit_mark(rdram, ctx, edit_marks[0]); }

// Sets up the second edit mark.
GAME_FUNCTION(create_edit_mark_1) { create_edit_mark(rdram, ctx, edit_marks[1]); }

// A participant row anchors to the page.
GAME_FUNCTION(start_participant_row) {
    (void)ctx;
    anchor_now(rdram, game::address::run_participant_row);
}

// A row shows its participant's car dimmed; the edited row shows the candidate lit, and an empty
// row is not drawn. The picture restarts every frame, so it always shows its first frame.
GAME_FUNCTION(run_participant_row) {
    using namespace game;
    const auto sprite = self(rdram);
    const PageScroller page = parent_of(sprite);
    follow_page(sprite, page);
    const std::uint16_t row = sprite.item_index();
    if (std::int32_t{row} == std::int32_t{page.opponents_slot()}) {
        sprite.set_brightness(lit);
        sprite.set_animation(picture_of(rdram, row_pictures_801C0798, candidate(rdram)));
    } else {
        sprite.set_brightness(dimmed);
        const std::uint16_t car = entrant_model_u16_800E8858[row].get(rdram);
        if (car == empty_slot) {
            return;
        }
        sprite.set_animation(picture_of(rdram, row_pictures_801C0798, car));
    }
    sprite.start_animation(sprite.animation());
    animate_and_draw(rdram, ctx);
}

// Sets up participant row 0 (the top row).
GAME_FUNCTION(create_participant_row_0) { create_participant_row(rdram, ctx, 0); }

// Sets up participant row 1.
GAME_FUNCTION(create_participant_row_1) { create_participant_row(rdram, ctx, 1); }

// Sets up participant row 2.
GAME_FUNCTION(create_participant_row_2) { create_participant_row(rdram, ctx, 2); }

// Sets up participant row 3.
GAME_FUNCTION(create_participant_row_3) { create_participant_row(rdram, ctx, 3); }

// Sets up participant row 4.
GAME_FUNCTION(create_participant_row_4) { create_participant_row(rdram, ctx, 4); }

// Sets up participant row 5.
GAME_FUNCTION(create_participant_row_5) { create_participant_row(rdram, ctx, 5); }

// Sets up participant row 6.
GAME_FUNCTION(create_participant_row_6) { create_participant_row(rdram, ctx, 6); }

// Sets up participant row 7 (the bottom row).
GAME_FUNCTION(create_participant_row_7) { create_participant_row(rdram, ctx, 7); }
