// The mode menu's frame and its list, in address order: the entry step that the flow starts before
// the races of a game mode (it sets the first series up and chooses the mode's page), the hand-off
// to the controller-pak screens and back, the three exits that answer the flow, and the column of
// row texts that the mode and break menus draw every frame.
//
// The whole menu runs on one object (id 0x4000) whose callback goes from step to step; its other
// objects have ids 0x4001..0x4FFF, so each exit removes the menu with one kill range.

#include <array>

#include "front_end.h"
#include "game/loader.h"
#include "game/presentation.h"

namespace {

using namespace game;
using namespace game::front_end;

// The first series of game mode 1 gets 20 minutes, the next one 15 (units of 0.1 ms).
constexpr std::int32_t first_series_time = 12000000;
constexpr std::int32_t second_series_time = 9000000;
// The pak slots store a series' sub-mode with this bit set.
constexpr std::uint16_t stored_sub_mode_bit = 0x80;

constexpr std::array mode_pages = {address::start_mode1_page, address::start_mode_page, address::start_mode_page_3,
                                   address::start_mode_page_4, address::start_mode_page_5};

// The flow's answers: back to the page that started the mode, to the main menu, or on to the race.
constexpr std::int8_t forward_request = 30;
constexpr std::int8_t back_request = 3;
constexpr std::int8_t race_request = -3;

// The list's rows: the bottom one at y 168, each further row 20 higher.
constexpr std::int32_t list_x = 72;
constexpr std::int32_t bottom_row_y = 168;
constexpr std::int32_t row_spacing = 20;
constexpr std::uint32_t list_font = 4;

void leave_mode_menu(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::int8_t request) {
    screen_result_s8_800E8835.set(rdram, request);
    if (request == race_request) {
        call(rdram, ctx, address::stop_music);
    }
    call(rdram, ctx, address::queue_object_kill_range, screen_object_id, 0x4FFFu);
    self<GameObject>(rdram).set_callback(address::kill_current_object);
}

}  // namespace

// Starts the mode menu: the menu music, fresh list cursors, the first series' time, the game
// mode's page and the background.
GAME_FUNCTION(start_mode_menu) {
    call(rdram, ctx, address::load_music, 2u);
    call(rdram, ctx, address::start_music, 1u);
    // The cursors and the first 16 bytes of the pak note image behind them; the pak screens read
    // the note again.
    for (std::uint32_t offset = 0; offset < 32; offset += 4) {
        store<std::uint32_t>(rdram, menu_list_cursors_s16_801CB110.address + offset, 0);
    }
    const std::int16_t mode = game_mode_s16_800E884C.get(rdram);
    if (mode == 1) {
        const auto sub_mode = static_cast<std::uint16_t>(game_sub_mode_s16_800E884E.get(rdram));
        if (sub_mode == 0) {
            time_limit_left_s32_8015FC40.set(rdram, first_series_time);
            game_sub_mode_s16_800E884E.set(rdram, 1);
        } else if (sub_mode == 1) {
            time_limit_left_s32_8015FC40.set(rdram, second_series_time);
            game_sub_mode_s16_800E884E.set(rdram, 3);
        } else {
            game_sub_mode_s16_800E884E.set(rdram, static_cast<std::int16_t>(sub_mode & (stored_sub_mode_bit - 1)));
        }
    }
    const auto page = static_cast<std::uint32_t>(mode - 1);
    // A mode without a page would run this step again every frame, with one more background each
    // time until the pool is empty: such a menu goes back to the main menu instead.
    self<GameObject>(rdram).set_callback(page < mode_pages.size() ? mode_pages[page] : address::leave_mode_menu_back);
    create_unparented(rdram, ctx, address::init_shared_background, 0x4001);
}

// Removes the page's pictures before the controller-pak screens.
GAME_FUNCTION(open_pak_screen_from_menu) {
    kill_page_elements(rdram, ctx);
    self<GameObject>(rdram).set_callback(address::start_pak_screen_from_menu);
}

// Opens the controller-pak screens: the series save in game mode 1, the set-up flow otherwise.
GAME_FUNCTION(start_pak_screen_from_menu) {
    const bool series = game_mode_s16_800E884C.get(rdram) == 1;
    call_screen(rdram, ctx, pak_screens_request, series ? address::start_pak_save_flow : address::start_pak_setup_flow,
                0x4001);
    self<GameObject>(rdram).set_callback(address::wait_for_pak_screen);
}

// Waits for the controller-pak screens to end, then rebuilds the page.
GAME_FUNCTION(wait_for_pak_screen) {
    (void)ctx;
    if (take_screen_answer(rdram, -pak_screens_request)) {
        const auto menu = self<GameObject>(rdram);
        menu.set_callback(menu.return_callback());
    }
}

// Leaves the menu for the page that started the game mode.
GAME_FUNCTION(leave_mode_menu_forward) { leave_mode_menu(rdram, ctx, forward_request); }

// Leaves the menu for the main menu.
GAME_FUNCTION(leave_mode_menu_back) { leave_mode_menu(rdram, ctx, back_request); }

// Leaves the menu for the race; the menu music stops.
GAME_FUNCTION(leave_mode_menu_to_race) { leave_mode_menu(rdram, ctx, race_request); }

// Draws the running object's list: the row under its cursor lit, the others dimmed.
GAME_FUNCTION(draw_menu_list) {
    const auto list = self<MenuListOwner>(rdram);
    const std::int32_t last = list.last_row().get();
    const std::int32_t cursor = list.cursor();
    for (std::int32_t row = 0; row <= last; ++row) {
        const std::uint32_t text =
            load<std::uint32_t>(rdram, list.row_table().get() + 4 * static_cast<std::uint32_t>(row));
        // The table holds the bottom row first, while the cursor counts from the top.
        const bool lit = last - row == cursor;
        queue_shaded_element(rdram, ctx, text, list_x, bottom_row_y - row_spacing * row, list_font, lit ? 1u : 9u,
                             lit ? 255u : 96u);
    }
}

// Shows the list, inert, until the fade-in has ended; then the step that was set to follow.
GAME_FUNCTION(draw_menu_list_until_faded_in) {
    draw_list(rdram, ctx);
    if (fade_is(rdram, fade_idle)) {
        const auto list = self<GameObject>(rdram);
        list.set_callback(list.return_callback());
    }
}
