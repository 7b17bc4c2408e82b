// The list page and the options page (main menu items 3 and 4), in address order. Each page's
// content is one object that reads the pad itself and answers its page through the scroller's
// answer field; these are the page steps around it. The list page starts game mode 6 on a
// course the player picks; leaving the options page after choosing its save row the unlock
// count of times unlocks the extra list rows and courses.

#include "front_end.h"

namespace {

using namespace game;
using namespace game::front_end;

constexpr std::int16_t list_frame = 290;
constexpr std::int16_t list_second_frame = 347;
constexpr std::int16_t options_frame = 289;
constexpr std::uint32_t second_frame_id = 0x4081;
constexpr std::uint32_t content_id = 0x4501;
constexpr std::uint32_t page_block_low = 0x4500;
constexpr std::uint32_t page_block_high = 0x45FF;
// Where the menus come back to the list page after game mode 6.
constexpr double list_page_x = 864.0;
constexpr std::int16_t list_mode = 6;

// Choosing the options page's save row this many times, then leaving, unlocks the extras.
constexpr std::uint16_t unlock_count = 13;
constexpr std::int16_t unlocked_list_last = 6;

enum Answer : std::int16_t { no_answer = 0, confirmed = 1, back = -1 };
enum ListStatus : std::int16_t { sliding = 0, taking_input = 1 };

void create_list_frames(std::uint8_t* rdram, vantor::RegisterContext* ctx, const PageScroller& page) {
    create_page_frame(rdram, ctx, address::init_page_frame_twin, list_frame);
    create_child(rdram, ctx, address::init_second_page_frame, second_frame_id);
    page.set_second_frame_picture(list_second_frame);
}

void hand_to_list_controller(const PageScroller& page) {
    page.set_answer(no_answer);
    page.set_page_status(sliding);
    page.set_callback(address::run_list_page);
}

void leave_page(std::uint8_t* rdram, vantor::RegisterContext* ctx, const PageScroller& page) {
    call(rdram, ctx, address::queue_object_kill_range, page_block_low, page_block_high);
    page.set_callback(address::slide_back_to_main_menu_page);
}

}  // namespace

// Slides the list page in from the main menu with its two frames and its content.
GAME_FUNCTION(slide_to_list_page) {
    using namespace game;
    const auto page = self<PageScroller>(rdram);
    create_list_frames(rdram, ctx, page);
    page.set_frame_direction(PageScroller::forward);
    page.set_second_frame_direction(PageScroller::forward);
    page.set_target(page.target() + PageScroller::page_width);
    page.set_content_offset(PageScroller::slide_distance);
    page.set_step(16.0);
    create_child(rdram, ctx, address::init_list_page_sprite, content_id);
    hand_to_list_controller(page);
    call(rdram, ctx, address::start_page_slide);
}

// After game mode 6 the menus come back on the list page, in place at once.
GAME_FUNCTION(restore_list_page) {
    using namespace game;
    const auto page = self<PageScroller>(rdram);
    page.set_target(list_page_x);
    page.set_x(list_page_x);
    page.set_content_offset(0);
    page.set_step(0.0);
    create_child(rdram, ctx, address::init_list_page_sprite, content_id);
    create_list_frames(rdram, ctx, page);
    hand_to_list_controller(page);
}

// The row cursor moves while the content has not answered; a confirmed row waits for its
// variant, back slides to the main menu.
GAME_FUNCTION(run_list_page) {
    using namespace game;
    const auto page = self<PageScroller>(rdram);
    const std::int16_t answer = page.answer();
    if (answer == no_answer) {
        page.set_page_status(taking_input);
        move_cursor_vertically(rdram, ctx, MenuState::list_cursor,
                               static_cast<std::uint32_t>(menu_state(rdram).value(MenuState::list_count)));
    } else if (answer > 0) {
        page.set_answer(no_answer);
        page.set_callback(address::confirm_list_page_choice);
    } else {
        page.set_second_frame_direction(PageScroller::second_back);
        leave_page(rdram, ctx, page);
    }
}

// The variant confirmed starts the mode; declined, the rows again.
GAME_FUNCTION(confirm_list_page_choice) {
    (void)ctx;
    const auto page = game::front_end::self<game::PageScroller>(rdram);
    const std::int16_t answer = page.answer();
    if (answer > 0) {
        page.set_answer(no_answer);
        page.set_callback(game::address::start_list_mode);
    } else if (answer < 0) {
        page.set_answer(no_answer);
        page.set_callback(game::address::run_list_page);
    }
}

// Game mode 6, and the fade-out.
GAME_FUNCTION(start_list_mode) {
    using namespace game;
    game_mode_s16_800E884C.set(rdram, list_mode);
    fade_out(rdram, ctx);
    self<GameObject>(rdram).set_callback(address::finish_list_mode_start);
}

// Once covered the front end ends, to come back on the list page.
GAME_FUNCTION(finish_list_mode_start) {
    using namespace game;
    if (fade_is(rdram, fade_covered)) {
        menu_state(rdram).set_reentry(address::restore_list_page);
        leave_front_end(rdram, ctx, 2, 0x4FFF);
    }
}

// Slides the options page in from the main menu; the save row's count starts again.
GAME_FUNCTION(slide_to_options_page) {
    using namespace game;
    const PageScroller page = create_page_frame(rdram, ctx, address::init_page_frame_twin, options_frame);
    aim_forward(page);
    page.set_content_offset(PageScroller::slide_distance);
    data_row_count_u16_801CB102.set(rdram, 0);
    create_child(rdram, ctx, address::run_options_menu, content_id);
    page.set_answer(no_answer);
    page.set_callback(address::run_options_page);
    call(rdram, ctx, address::start_page_slide);
}

// Once the content answers the page goes back to the main menu, unlocking the extras on the way
// when the save row was chosen the unlock count of times. The answer stays for the next set-up to
// clear.
GAME_FUNCTION(run_options_page) {
    using namespace game;
    const auto page = self<PageScroller>(rdram);
    if (page.answer() == no_answer) {
        return;
    }
    if (data_row_count_u16_801CB102.get(rdram) == unlock_count) {
        const MenuState menus = menu_state(rdram);
        menus.set_value(MenuState::list_count, unlocked_list_last);
        menus.set_value(MenuState::list_cursor, unlocked_list_last);
        menus.set_value(MenuState::unlock_marker, MenuState::unlocked);
    }
    leave_page(rdram, ctx, page);
}
