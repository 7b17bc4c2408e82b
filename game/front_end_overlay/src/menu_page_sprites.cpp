// The picture items of the main menu page and of the three two-item pages behind main items 0,
// 1 and 2, and the transition pictures that pass across the screen when one of these pages is
// entered, in address order. Items follow the page strip and light up when their page's cursor
// stands on them: labels by their brightness, panels by their alpha.

#include <span>

#include "front_end.h"

namespace {

using namespace game;
using namespace game::front_end;

// One item: its sprite (overlay data), picture, place in its page's list and the cursor slot that
// lights it, the name format its object takes (0: none) and its first drawn step.
struct Item {
    std::uint32_t descriptor;
    std::uint16_t picture;
    std::uint16_t index;
    std::uint16_t slot;
    std::uint32_t name_format;
    std::uint32_t start_step;
};

constexpr std::uint32_t label = address::start_item_label;
constexpr std::uint32_t panel = address::start_item_panel;
constexpr std::uint16_t title = ScreenSprite::title;
constexpr std::uint16_t panel_picture = 119;
constexpr std::uint16_t page_panel_picture = 120;

constexpr Item main_item_labels[] = {
    {0x801C06D0, 294, 0, 0, 0, label}, {0x801C06E4, 295, 1, 0, 0, label}, {0x801C06F8, 296, 2, 0, 0, label},
    {0x801C070C, 297, 3, 0, 0, label}, {0x801C0720, 298, 4, 0, 0, label},
};
constexpr Item main_item_panels[] = {
    {0x801C0734, panel_picture, 0, 0, 0, panel}, {0x801C0748, panel_picture, 1, 0, 0, panel},
    {0x801C075C, panel_picture, 2, 0, 0, panel}, {0x801C0770, panel_picture, 3, 0, 0, panel},
    {0x801C0784, panel_picture, 4, 0, 0, panel},
};
// The two-item pages share their sprites; each page's title shows the main item leading to it.
constexpr Item series_page_items[] = {
    {0x801C05B8, 294, title, 1, 0x801C9B10, label},
    {0x801C05CC, 299, 0, 1, 0x801C9B1C, label},
    {0x801C05E0, 300, 1, 1, 0x801C9B28, label},
    {0x801C0608, page_panel_picture, 0, 1, 0x801C9B34, panel},
    {0x801C061C, page_panel_picture, 1, 1, 0x801C9B40, panel},
};
constexpr Item race_type_page_items[] = {
    {0x801C05B8, 295, title, 2, 0x801C9B4C, label},
    {0x801C05CC, 315, 0, 2, 0x801C9B58, label},
    {0x801C05E0, 316, 1, 2, 0x801C9B68, label},
    {0x801C0608, page_panel_picture, 0, 2, 0x801C9B74, panel},
    {0x801C061C, page_panel_picture, 1, 2, 0x801C9B84, panel},
};
constexpr Item two_player_page_items[] = {
    {0x801C05B8, 296, title, 3, 0x801C9B90, label},
    {0x801C05CC, 345, 0, 3, 0x801C9BA0, label},
    {0x801C05E0, 346, 1, 3, 0x801C9BA8, label},
    {0x801C0608, page_panel_picture, 0, 3, 0x801C9BB4, panel},
    {0x801C061C, page_panel_picture, 1, 3, 0x801C9BC0, panel},
};

// The first step of an item's object: it takes its place in its page's list and its sprite.
void create_item(std::uint8_t* rdram, vantor::RegisterContext* ctx, const Item& item) {
    const auto sprite = self(rdram);
    if (item.name_format != 0) {
        call(rdram, ctx, address::game_sprintf, sprite.name_address(), item.name_format);
    }
    sprite.set_item_index(item.index);
    sprite.set_cursor_slot(item.slot);
    set_up_sprite(rdram, ctx, sprite, item.descriptor, item.picture);
    sprite.set_callback(item.start_step);
}

constexpr Member main_menu_members[] = {
    {address::create_main_item_label_0, 0x4110}, {address::create_main_item_label_1, 0x4111},
    {address::create_main_item_label_2, 0x4112}, {address::create_main_item_label_3, 0x4113},
    {address::create_main_item_label_4, 0x4114}, {address::create_main_item_panel_0, 0x4120},
    {address::create_main_item_panel_1, 0x4121}, {address::create_main_item_panel_2, 0x4122},
    {address::create_main_item_panel_3, 0x4123}, {address::create_main_item_panel_4, 0x4124},
};
constexpr Member series_page_members[] = {
    {address::create_series_page_title, 0x4210},   {address::create_series_page_label_0, 0x4211},
    {address::create_series_page_label_1, 0x4212}, {address::create_series_page_panel_0, 0x4221},
    {address::create_series_page_panel_1, 0x4222},
};
constexpr Member race_type_page_members[] = {
    {address::create_race_type_page_title, 0x4310},   {address::create_race_type_page_label_0, 0x4311},
    {address::create_race_type_page_label_1, 0x4312}, {address::create_race_type_page_panel_0, 0x4321},
    {address::create_race_type_page_panel_1, 0x4322},
};
constexpr Member two_player_page_members[] = {
    {address::create_two_player_page_title, 0x4410},   {address::create_two_player_page_label_0, 0x4411},
    {address::create_two_player_page_label_1, 0x4412}, {address::create_two_player_page_panel_0, 0x4421},
    {address::create_two_player_page_panel_1, 0x4422},
};

constexpr std::uint32_t main_menu_pictures[] = {0x801C0680, 0x801C0694, 0x801C06A8, 0x801C06BC};
constexpr std::uint32_t two_item_page_pictures[] = {0x801C0630, 0x801C0644, 0x801C0658};
constexpr std::uint32_t first_transition_picture_id = 0x4010;

// The transition pictures of a page entry ride with the page for its whole slide: its arrived
// byte is cleared after they are created.
void create_transition_pictures(std::uint8_t* rdram, vantor::RegisterContext* ctx,
                                std::span<const std::uint32_t> descriptors) {
    std::uint32_t id = first_transition_picture_id;
    for (const std::uint32_t descriptor : descriptors) {
        const std::uint32_t picture = create_child(rdram, ctx, address::create_transition_picture, id++);
        // A full object pool gives no object to hand the descriptor to.
        if (picture != 0) {
            ScreenSprite{rdram, picture}.set_descriptor(descriptor);
        }
    }
    self<PageScroller>(rdram).set_arrived(0);
}

// An item is lit while its page's cursor stands on it (a title never is).
bool lit(std::uint8_t* rdram, const ScreenSprite& item) {
    return std::int32_t{item.item_index()} == menu_state(rdram).slot_cursor(item.cursor_slot());
}

}  // namespace

// The first drawn frame of a label: it anchors to the page and draws at once.
GAME_FUNCTION(start_item_label) {
    using namespace game;
    const auto sprite = self(rdram);
    anchor_to_page(sprite, parent_of(sprite));
    sprite.set_callback(address::run_item_label);
    run_item_label(rdram, ctx);
}

// A label follows the page and is bright while its cursor stands on it.
GAME_FUNCTION(run_item_label) {
    const auto sprite = self(rdram);
    follow_page(sprite, parent_of(sprite));
    sprite.set_brightness(lit(rdram, sprite) ? 255 : 32);
    animate_and_draw(rdram, ctx);
}

// The first drawn frame of a panel: it anchors to the page and draws at once.
GAME_FUNCTION(start_item_panel) {
    using namespace game;
    const auto sprite = self(rdram);
    anchor_to_page(sprite, parent_of(sprite));
    sprite.set_callback(address::run_item_panel);
    run_item_panel(rdram, ctx);
}

// A panel follows the page and shows through more while its cursor stands on it.
GAME_FUNCTION(run_item_panel) {
    const auto sprite = self(rdram);
    follow_page(sprite, parent_of(sprite));
    sprite.set_alpha(lit(rdram, sprite) ? 128 : 32);
    animate_and_draw(rdram, ctx);
}

// A transition picture takes the next picture of the shared list (which starts again after its
// last) and anchors to the page.
GAME_FUNCTION(create_transition_picture) {
    using namespace game;
    const auto sprite = self(rdram);
    call(rdram, ctx, address::init_sprite_object, sprite.descriptor());
    std::uint32_t next = transition_picture_cursor_u32_801CB108.get(rdram);
    sprite.set_animation(load<std::uint16_t>(rdram, next));
    next += 2;
    if (load<std::uint16_t>(rdram, next) == 0) {
        next = transition_pictures_801C03A0;
    }
    transition_picture_cursor_u32_801CB108.set(rdram, next);
    sprite.set_animation_control(sprite.animation_control() | ScreenSprite::restart_animation);
    anchor_to_page(sprite, parent_of(sprite));
    sprite.set_callback(address::run_transition_picture);
}

// A transition picture rides with the page; once the page has arrived it leaves to the left.
GAME_FUNCTION(run_transition_picture) {
    using namespace game;
    const auto sprite = self(rdram);
    const PageScroller page = parent_of(sprite);
    follow_page(sprite, page);
    animate_and_draw(rdram, ctx);
    if (page.arrived() != 0) {
        sprite.set_x_step(-16.0f);
        sprite.set_callback(address::slide_out_transition_picture);
    }
}

// A transition picture moves 16 pixels left a frame and ends once it is off the screen.
GAME_FUNCTION(slide_out_transition_picture) {
    using namespace game;
    const auto sprite = self(rdram);
    if (!(sprite.x() > -64.0)) {
        sprite.set_callback(address::kill_current_object);
    }
    animate_and_draw(rdram, ctx);
}

// Creates the main menu's five labels and five panels.
GAME_FUNCTION(create_main_menu_items) { create_members(rdram, ctx, main_menu_members); }

// Creates the four transition pictures of the main menu's entry.
GAME_FUNCTION(create_main_menu_transition_pictures) { create_transition_pictures(rdram, ctx, main_menu_pictures); }

// The label of main menu item 0.
GAME_FUNCTION(create_main_item_label_0) { create_item(rdram, ctx, main_item_labels[0]); }

// The label of main menu item 1.
GAME_FUNCTION(create_main_item_label_1) { create_item(rdram, ctx, main_item_labels[1]); }

// The label of main menu item 2.
GAME_FUNCTION(create_main_item_label_2) { create_item(rdram, ctx, main_item_labels[2]); }

// The label of main menu item 3.
GAME_FUNCTION(create_main_item_label_3) { create_item(rdram, ctx, main_item_labels[3]); }

// The label of main menu item 4.
GAME_FUNCTION(create_main_item_label_4) { create_item(rdram, ctx, main_item_labels[4]); }

// The panel of main menu item 0.
GAME_FUNCTION(create_main_item_panel_0) { create_item(rdram, ctx, main_item_panels[0]); }

// The panel of main menu item 1.
GAME_FUNCTION(create_main_item_panel_1) { create_item(rdram, ctx, main_item_panels[1]); }

// The panel of main menu item 2.
GAME_FUNCTION(create_main_item_panel_2) { create_item(rdram, ctx, main_item_panels[2]); }

// The panel of main menu item 3.
GAME_FUNCTION(create_main_item_panel_3) { create_item(rdram, ctx, main_item_panels[3]); }

// The panel of main menu item 4.
GAME_FUNCTION(create_main_item_panel_4) { create_item(rdram, ctx, main_item_panels[4]); }

// Creates the series page's title, two labels and two panels.
GAME_FUNCTION(create_series_page_items) { create_members(rdram, ctx, series_page_members); }

// Creates the three transition pictures of the series page's entry.
GAME_FUNCTION(create_series_page_transition_pictures) {
    create_transition_pictures(rdram, ctx, two_item_page_pictures);
}

// The series page's title.
GAME_FUNCTION(create_series_page_title) { create_item(rdram, ctx, series_page_items[0]); }

// The label of the series page's first item (a new series).
GAME_FUNCTION(create_series_page_label_0) { create_item(rdram, ctx, series_page_items[1]); }

// The label of the series page's second item (a series from a controller pak).
GAME_FUNCTION(create_series_page_label_1) { create_item(rdram, ctx, series_page_items[2]); }

// The panel of the series page's first item.
GAME_FUNCTION(create_series_page_panel_0) { create_item(rdram, ctx, series_page_items[3]); }

// The panel of the series page's second item.
GAME_FUNCTION(create_series_page_panel_1) { create_item(rdram, ctx, series_page_items[4]); }

// Creates the race type page's title, two labels and two panels.
GAME_FUNCTION(create_race_type_page_items) { create_members(rdram, ctx, race_type_page_members); }

// Creates the three transition pictures of the race type page's entry.
GAME_FUNCTION(create_race_type_page_transition_pictures) {
    create_transition_pictures(rdram, ctx, two_item_page_pictures);
}

// The race type page's title.
GAME_FUNCTION(create_race_type_page_title) { create_item(rdram, ctx, race_type_page_items[0]); }

// The label of the race type page's first item.
GAME_FUNCTION(create_race_type_page_label_0) { create_item(rdram, ctx, race_type_page_items[1]); }

// The label of the race type page's second item.
GAME_FUNCTION(create_race_type_page_label_1) { create_item(rdram, ctx, race_type_page_items[2]); }

// The panel of the race type page's first item.
GAME_FUNCTION(create_race_type_page_panel_0) { create_item(rdram, ctx, race_type_page_items[3]); }

// The panel of the race type page's second item.
GAME_FUNCTION(create_race_type_page_panel_1) { create_item(rdram, ctx, race_type_page_items[4]); }

// Creates the two-player page's title, two labels and two panels.
GAME_FUNCTION(create_two_player_page_items) { create_members(rdram, ctx, two_player_page_members); }

// Creates the three transition pictures of the two-player page's entry.
GAME_FUNCTION(create_two_player_page_transition_pictures) {
    create_transition_pictures(rdram, ctx, two_item_page_pictures);
}

// The two-player page's title.
GAME_FUNCTION(create_two_player_page_title) { create_item(rdram, ctx, two_player_page_items[0]); }

// The label of the two-player page's first item (both players choose at once).
GAME_FUNCTION(create_two_player_page_label_0) { create_item(rdram, ctx, two_player_page_items[1]); }

// The label of the two-player page's second item (one after the other).
GAME_FUNCTION(create_two_player_page_label_1) { create_item(rdram, ctx, two_player_page_items[2]); }

// The panel of the two-player page's first item.
GAME_FUNCTION(create_two_player_page_panel_0) { create_item(rdram, ctx, two_player_page_items[3]); }

// The panel of the two-player page's second item.
GAME_FUNCTION(create_two_player_page_panel_1) { create_item(rdram, ctx, two_player_page_items[4]); }
