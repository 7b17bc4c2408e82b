// The entry objects, in address order: the first steps of the object through which the flow
// enters the menus (a fresh start, a plain return to the main menu, and a resume on the page that
// started the last game mode) and the set-ups of the main menu page that they lead to.

#include "front_end.h"
#include "game/boot.h"
#include "game/flow.h"

namespace {

using namespace game;
using namespace game::front_end;

constexpr std::uint32_t fading_menu_sprite_id = 0x4001;
constexpr std::uint32_t main_item_sprite_id = 0x4002;
constexpr std::uint32_t background_id = 0x4003;
constexpr std::uint32_t menu_music = 2;
constexpr std::int16_t list_rows = 3;
constexpr std::int16_t unlocked_list_rows = 6;

// The music and the objects that every visit of the menus starts with.
void start_menus(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    call(rdram, ctx, address::load_music, menu_music);
    call(rdram, ctx, address::start_music, 1u);
    create_child(rdram, ctx, address::init_fading_menu_sprite, fading_menu_sprite_id);
    create_child(rdram, ctx, address::init_main_item_sprite, main_item_sprite_id);
    create_unparented(rdram, ctx, address::init_shared_background, background_id);
}

// The strip at its start, fully lit, with the transition pictures from the first of the list.
void reset_strip(const PageScroller& page) {
    page.set_x(0.0);
    page.set_page_alpha(255);
    page.set_alpha_step(0);
    transition_picture_cursor_u32_801CB108.set(page.rdram(), transition_pictures_801C03A0);
}

// A fresh start: every cursor at its first item (the two-player page on its second) and every
// setting at its default.
void reset_menu_state(std::uint8_t* rdram, std::int16_t list_count) {
    const MenuState menus = menu_state(rdram);
    for (const std::uint32_t cursor :
         {MenuState::main_cursor, MenuState::series_cursor, MenuState::race_type_cursor, MenuState::options_cursor,
          MenuState::series_settings_cursor, MenuState::car_cursor, MenuState::car_second_choice_cursor,
          MenuState::course_cursor, MenuState::opponents_shown_car, MenuState::opponents_cursor,
          MenuState::two_player_car_status, MenuState::simultaneous_settings_cursor,
          MenuState::sequential_settings_cursor, MenuState::player_car_cursors, MenuState::player_car_cursors + 2,
          MenuState::player_second_choice_cursors, MenuState::player_second_choice_cursors + 2}) {
        menus.set_value(cursor, 0);
    }
    menus.set_value(MenuState::two_player_cursor, 1);
    menus.set_value(MenuState::list_count, list_count);
    menus.set_value(MenuState::list_cursor, list_count);

    const RaceSettings settings = race_settings(rdram);
    for (std::uint32_t slot = 0; slot < RaceSettings::option_count; ++slot) {
        settings.set_option(slot, 0);
    }
    const std::int16_t series_defaults[RaceSettings::series_setting_count] = {1, 0, 0, 1};
    for (std::uint32_t i = 0; i < RaceSettings::series_setting_count; ++i) {
        settings.set_series_setting(i, series_defaults[i]);
    }
    // The second setting of the simultaneous two-player page keeps its value.
    settings.set_simultaneous_setting(0, 0);
    settings.set_simultaneous_setting(2, 9);
    settings.set_simultaneous_setting(3, 0);
    settings.set_sequential_setting(0, 1);
    settings.set_sequential_setting(1, 0);
}

// The visits that come back from a game mode: the screen fades in on a page put in place at once.
void return_with_fade_in(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t restore_page) {
    start_menus(rdram, ctx);
    reset_strip(self<PageScroller>(rdram));
    fade_in(rdram, ctx);
    call(rdram, ctx, restore_page);
    call(rdram, ctx, address::set_object_step, address::wait_fade_then_return, 0u);
}

}  // namespace

// Enters the menus afresh: menu music, the shared objects, every menu value reset, then the main
// menu slides in.
GAME_FUNCTION(start_front_end_menus) {
    using namespace game;
    start_menus(rdram, ctx);
    reset_menu_state(rdram, extras_unlocked(rdram) ? unlocked_list_rows : list_rows);
    sound_mode_setting_u16_800DB3D8.set(rdram, 0);
    const auto page = self<PageScroller>(rdram);
    reset_strip(page);
    page.set_callback(address::enter_main_menu_page);
}

// Comes back to the main menu with the menus as the player left them.
GAME_FUNCTION(return_to_front_end_menus) { return_with_fade_in(rdram, ctx, game::address::restore_main_menu_page); }

// Comes back on the page that started the last game mode, through its restore step.
GAME_FUNCTION(resume_front_end_menus) { return_with_fade_in(rdram, ctx, game::menu_state(rdram).reentry()); }

// Waits for the fade-in to end, then runs the restored page's controller.
GAME_FUNCTION(wait_fade_then_return) {
    (void)ctx;
    if (!fade_is(rdram, fade_idle)) {
        return;
    }
    const auto page = self<game::PageScroller>(rdram);
    page.set_callback(page.return_callback());
}

// Builds the main menu page and slides it in from the start of the strip.
GAME_FUNCTION(enter_main_menu_page) {
    using namespace game;
    const PageScroller page = create_page_frame(rdram, ctx, address::init_page_frame, main_menu_frame_picture);
    page.set_frame_direction(PageScroller::forward);
    page.set_target(main_menu_x);
    page.set_step(16.0);
    page.set_kill_range(0, 0);
    call(rdram, ctx, address::create_main_menu_items);
    call(rdram, ctx, address::create_main_menu_transition_pictures);
    page.set_callback(address::run_main_menu_page);
    call(rdram, ctx, address::start_page_slide);
}

// Puts the main menu page in place at once and makes its controller the step.
GAME_FUNCTION(restore_main_menu_page) {
    using namespace game;
    const PageScroller page = create_page_frame(rdram, ctx, address::init_page_frame, main_menu_frame_picture);
    page.set_target(main_menu_x);
    page.set_x(main_menu_x);
    page.set_step(0.0);
    call(rdram, ctx, address::create_main_menu_items);
    page.set_callback(address::run_main_menu_page);
}
