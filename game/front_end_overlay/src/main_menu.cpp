// The main menu page, in address order: its controller, an unreferenced wait before it, its back
// set-up, and the two steps that leave the front end on B.

#include "front_end.h"
#include "game/flow.h"

namespace {

using namespace game;
using namespace game::front_end;

constexpr std::uint32_t main_menu_last_item = 4;
constexpr std::uint16_t main_menu_block_low = 0x4100;
constexpr std::uint16_t main_menu_block_high = 0x41FF;

// The forward set-up of each item's page.
constexpr std::uint32_t item_pages[] = {
    address::slide_to_series_page, address::slide_to_race_type_page, address::slide_to_two_player_page,
    address::slide_to_list_page,   address::slide_to_options_page,
};

}  // namespace

// The main menu: up and down choose one of five items, A slides to the item's page, B leaves.
GAME_FUNCTION(run_main_menu_page) {
    using namespace game;
    const MenuState menus = menu_state(rdram);
    move_cursor_vertically(rdram, ctx, MenuState::main_cursor, main_menu_last_item);
    const std::int32_t choice = menu_choice(rdram, ctx);
    const auto page = self<PageScroller>(rdram);
    if (choice == -1) {
        page.set_callback(address::leave_front_end_menus);
    } else if (choice == 1) {
        page.set_kill_range(main_menu_block_low, main_menu_block_high);
        const auto item = static_cast<std::uint16_t>(menus.value(MenuState::main_cursor));
        if (item <= main_menu_last_item) {
            page.set_callback(item_pages[item]);
        }
    }
}

// Runs the main menu after three frames (no code refers to this step).
GAME_FUNCTION(wait_then_run_main_menu) {
    using namespace game;
    screen_subresult_s8_800E8836.set(rdram, -10);
    call(rdram, ctx, address::set_object_step, address::wait_step, address::run_main_menu_page);
    self<GameObject>(rdram).set_wait(2);
}

// Slides the strip back to the main menu page from the page of one of its items.
GAME_FUNCTION(slide_back_to_main_menu_page) {
    using namespace game;
    const PageScroller page = create_page_frame(rdram, ctx, address::init_page_frame, main_menu_frame_picture);
    aim_back(page);
    call(rdram, ctx, address::create_main_menu_items);
    page.set_callback(address::run_main_menu_page);
    call(rdram, ctx, address::start_page_slide);
}

// B on the main menu: the screen fades out.
GAME_FUNCTION(leave_front_end_menus) {
    fade_out(rdram, ctx);
    self<game::GameObject>(rdram).set_callback(game::address::finish_leaving_front_end_menus);
}

// Once the screen is covered the front end ends: the flow is told to leave the menus.
GAME_FUNCTION(finish_leaving_front_end_menus) {
    // The name entry's ids go too.
    leave_front_end_when_covered(rdram, ctx, -2, 0x5FFF);
}
