// The pictures around the lists of the mode and break menus, in address order: each first step
// sets its sprite up from its descriptor and picks its animation from the game's globals (the
// race number, the series, the track condition, the game mode, the car), then hands over to a
// common per-frame step. The row marker follows the lit row of its parent's list.

#include <optional>

#include "front_end.h"
#include "game/flow_chains.h"
#include "game/loader.h"

namespace {

using namespace game;
using namespace game::front_end;

constexpr std::uint32_t picture_descriptor_801C0E24 = 0x801C0E24;
constexpr std::uint32_t course_picture_descriptor_801C0E38 = 0x801C0E38;
constexpr std::uint32_t series_picture_descriptor_801C0E4C = 0x801C0E4C;
constexpr std::uint32_t condition_picture_descriptor_801C0E88 = 0x801C0E88;
constexpr std::uint32_t mode_picture_descriptor_801C0ECC = 0x801C0ECC;
constexpr std::uint32_t mode_title_descriptor_801C0EE0 = 0x801C0EE0;
constexpr std::uint32_t row_marker_descriptor_801C0EF4 = 0x801C0EF4;

constexpr std::uint16_t first_menu_picture = 305;
// The series pictures, by series: the second table once the extra courses are unlocked.
constexpr std::uint32_t series_pictures_801C0E9A = 0x801C0E9A;
constexpr std::uint32_t unlocked_series_pictures_801C0EAA = 0x801C0EAA;
constexpr double series_picture_x = 144.0;
constexpr std::uint32_t series_picture_y_801CA398 = 0x801CA398;
// Track condition bytes (0..7), four to a picture.
constexpr std::uint16_t first_condition_picture = 130;
constexpr std::uint32_t condition_label = 39;
// The row marker's picture by car, and its y by list row (the bottom row first).
constexpr std::uint32_t row_marker_pictures_801C0DF0 = 0x801C0DF0;
constexpr std::uint32_t row_marker_rows_801C0F08 = 0x801C0F08;
constexpr std::int32_t row_marker_rows = 6;

void show(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t descriptor, std::uint16_t animation,
          std::uint32_t next) {
    const auto sprite = self(rdram);
    set_up_sprite(rdram, ctx, sprite, descriptor, animation);
    sprite.set_callback(next);
}

std::uint8_t condition_byte(const std::uint8_t* rdram, std::uint32_t index) {
    return load<std::uint8_t>(rdram, race_conditions_8015FD68 + index);
}

// The game mode's picture of a mode-dependent table (modes 1.. first), or none.
template <std::size_t N>
std::optional<std::uint16_t> by_mode(const std::uint8_t* rdram, const std::uint16_t (&pictures)[N],
                                     std::int16_t first) {
    const auto index = static_cast<std::uint32_t>(game_mode_s16_800E884C.get(rdram) - first);
    return index < N ? std::optional<std::uint16_t>{pictures[index]} : std::nullopt;
}

}  // namespace

// Animates a menu picture and draws it.
GAME_FUNCTION(animate_menu_sprite) { animate_and_draw(rdram, ctx); }

// Becomes the shared item sprite.
GAME_FUNCTION(start_page_cursor_frame) { call(rdram, ctx, address::init_main_item_sprite); }

// The menu's fixed picture.
GAME_FUNCTION(start_menu_picture) {
    show(rdram, ctx, picture_descriptor_801C0E24, first_menu_picture, address::animate_menu_sprite);
}

// The picture of the coming race.
GAME_FUNCTION(start_menu_course_picture) {
    const auto race = static_cast<std::uint16_t>(event_number_s16_800E886A.get(rdram));
    show(rdram, ctx, course_picture_descriptor_801C0E38, static_cast<std::uint16_t>(first_menu_picture + race),
         address::animate_menu_sprite);
}

// The picture of the series, at its fixed place.
GAME_FUNCTION(start_menu_series_picture) {
    const std::uint32_t table =
        variant_marker_u16_800E886E.get(rdram) == static_cast<std::uint16_t>(MenuState::unlocked)
            ? unlocked_series_pictures_801C0EAA
            : series_pictures_801C0E9A;
    const auto series = static_cast<std::uint32_t>(track_number_s16_800E8868.get(rdram));
    show(rdram, ctx, series_picture_descriptor_801C0E4C, load<std::uint16_t>(rdram, table + 2 * series),
         address::animate_menu_sprite);
    const auto sprite = self(rdram);
    sprite.set_x(series_picture_x);
    sprite.set_y(load<double>(rdram, series_picture_y_801CA398));
}

// An element that the pages create and that goes at once.
GAME_FUNCTION(delete_menu_object_a) {
    (void)ctx;
    self(rdram).set_callback(address::kill_current_object);
}

// An element that the pages create and that goes at once.
GAME_FUNCTION(delete_menu_object_b) {
    (void)ctx;
    self(rdram).set_callback(address::kill_current_object);
}

// The picture of the track condition with its label; modes without a condition keep the
// descriptor's picture.
GAME_FUNCTION(start_condition_picture) {
    const std::int16_t mode = game_mode_s16_800E884C.get(rdram);
    const auto sprite = self(rdram);
    std::optional<std::uint32_t> condition;
    if (mode == 4 || mode == 5) {
        condition = condition_byte(rdram, 0);
    } else if (mode == 1) {
        const bool first_series = static_cast<std::uint16_t>(game_sub_mode_s16_800E884E.get(rdram)) < 3;
        condition = condition_byte(rdram, first_series ? 3 : 0);
    }
    if (condition) {
        set_up_sprite(rdram, ctx, sprite, condition_picture_descriptor_801C0E88,
                      static_cast<std::uint16_t>(first_condition_picture + (*condition + 1) / 4));
    } else {
        call(rdram, ctx, address::init_sprite_object, condition_picture_descriptor_801C0E88);
    }
    sprite.set_callback(address::run_condition_picture);
}

// Draws the condition's label and picture.
GAME_FUNCTION(run_condition_picture) {
    const LanguageElement label = localised(rdram, condition_label);
    call(rdram, ctx, address::queue_2d_element, label.element(), std::int32_t{label.x()}, std::int32_t{label.y()}, 8u,
         3u);
    animate_and_draw(rdram, ctx);
}

// The picture of game modes 2 to 5 (only their pages create it; other modes keep the
// descriptor's picture).
GAME_FUNCTION(start_mode_picture) {
    constexpr std::uint16_t pictures[] = {283, 284, 292, 293};
    const auto sprite = self(rdram);
    if (const auto picture = by_mode(rdram, pictures, 2)) {
        set_up_sprite(rdram, ctx, sprite, mode_picture_descriptor_801C0ECC, *picture);
    } else {
        call(rdram, ctx, address::init_sprite_object, mode_picture_descriptor_801C0ECC);
    }
    sprite.set_callback(address::animate_menu_sprite);
}

// The title of game modes 1 to 5; in any other mode it goes at once.
GAME_FUNCTION(start_mode_title) {
    constexpr std::uint16_t titles[] = {314, 302, 335, 336, 337};
    if (const auto title = by_mode(rdram, titles, 1)) {
        show(rdram, ctx, mode_title_descriptor_801C0EE0, *title, address::animate_menu_sprite);
    } else {
        self(rdram).set_callback(address::kill_current_object);
    }
}

// The marker beside the lit row, in the picture of the chosen car.
GAME_FUNCTION(start_row_marker) {
    const auto marker = self(rdram);
    const auto car = static_cast<std::uint32_t>(parent_of<MenuListOwner>(marker).model_set().get());
    show(rdram, ctx, row_marker_descriptor_801C0EF4, load<std::uint16_t>(rdram, row_marker_pictures_801C0DF0 + 2 * car),
         address::run_row_marker);
}

// Moves the marker to the lit row of its parent's list.
GAME_FUNCTION(run_row_marker) {
    const auto marker = self(rdram);
    const auto list = parent_of<MenuListOwner>(marker);
    const std::int32_t row = list.last_row().get() - list.cursor();
    // A cursor off the list (which lights no row) leaves the marker where it stands.
    if (row >= 0 && row < row_marker_rows) {
        marker.set_y(static_cast<double>(
            load<std::int16_t>(rdram, row_marker_rows_801C0F08 + 2 * static_cast<std::uint32_t>(row))));
    }
    animate_and_draw(rdram, ctx);
}
