// The two-item pages behind main menu items 0, 1 and 2, in address order: the series page (a new
// series, or one loaded from a controller pak), the race type page (its cursor later picks game
// mode 2 or 3) and the two-player page (both players choose at once, game mode 4, or one after
// the other, game mode 5). Each has a forward, a restore and a back set-up and a controller, all
// made from its page's row of the table below.

#include "front_end.h"
#include "game/input.h"

namespace {

using namespace game;
using namespace game::front_end;

// Where a confirmed item leads: its next step, whether the car page comes back here through its
// back word, and whether the next page brings its second frame.
struct Choice {
    std::uint32_t next;
    bool car_page_returns_here;
    bool second_frame;
};

struct TwoItemPage {
    std::uint32_t cursor;
    std::uint16_t block;  // the page's 256 ids
    std::uint32_t create_items;
    std::uint32_t create_transition_pictures;
    std::uint32_t controller;
    std::uint32_t slide_back;  // its back set-up
    std::uint32_t back_frame;  // the frame object its back set-up creates
    std::int16_t second_frame_picture;
    // With a single controller the second item is the only choice.
    bool second_item_needs_two_pads;
    Choice choices[2];  // by the cursor: 0, or any other value
};

constexpr std::int16_t frame_picture = 280;
constexpr double page_x = 576.0;

constexpr Choice car_page{address::slide_to_car_page, true, true};

constexpr TwoItemPage series_page{
    MenuState::series_cursor,
    0x4200,
    address::create_series_page_items,
    address::create_series_page_transition_pictures,
    address::run_series_page,
    address::slide_back_to_series_page,
    address::init_page_frame,
    314,
    false,
    {car_page, {address::start_pak_load_hand_off, true, false}},
};
constexpr TwoItemPage race_type_page{
    MenuState::race_type_cursor,
    0x4300,
    address::create_race_type_page_items,
    address::create_race_type_page_transition_pictures,
    address::run_race_type_page,
    address::slide_back_to_race_type_page,
    address::init_page_frame_twin,
    302,
    false,
    {car_page, car_page},
};
// The simultaneous two-player car page goes back to this page by itself.
constexpr TwoItemPage two_player_page{
    MenuState::two_player_cursor,
    0x4400,
    address::create_two_player_page_items,
    address::create_two_player_page_transition_pictures,
    address::run_two_player_page,
    address::slide_back_to_two_player_page,
    address::init_page_frame_twin,
    336,
    true,
    {{address::slide_to_two_player_car_page, false, true}, car_page},
};

void slide_to_page(std::uint8_t* rdram, vantor::RegisterContext* ctx, const TwoItemPage& p) {
    const PageScroller page = create_page_frame(rdram, ctx, address::init_page_frame_twin, frame_picture);
    aim_forward(page);
    call(rdram, ctx, p.create_items);
    call(rdram, ctx, p.create_transition_pictures);
    page.set_callback(p.controller);
    call(rdram, ctx, address::start_page_slide);
}

void restore_page(std::uint8_t* rdram, vantor::RegisterContext* ctx, const TwoItemPage& p) {
    const PageScroller page = create_page_frame(rdram, ctx, address::init_page_frame_twin, frame_picture);
    page.set_x(page_x);
    page.set_target(page_x);
    page.set_step(0.0);
    call(rdram, ctx, p.create_items);
    page.set_callback(p.controller);
}

void run_page(std::uint8_t* rdram, vantor::RegisterContext* ctx, const TwoItemPage& p) {
    const MenuState menus = menu_state(rdram);
    if (!p.second_item_needs_two_pads || pad_count_s32_800F1448.get(rdram) >= 2) {
        move_cursor_vertically(rdram, ctx, p.cursor, 1);
    } else {
        menus.set_value(p.cursor, 1);
    }
    const std::int32_t answer = menu_choice(rdram, ctx);
    if (answer == 0) {
        return;
    }
    const auto page = self<PageScroller>(rdram);
    page.set_kill_range(p.block, static_cast<std::uint16_t>(p.block + 0xFF));
    if (answer < 0) {
        page.set_callback(address::slide_back_to_main_menu_page);
        return;
    }
    const Choice& choice = p.choices[menus.value(p.cursor) != 0 ? 1 : 0];
    if (choice.car_page_returns_here) {
        menus.set_routine(MenuState::car_back_routine, p.slide_back);
    }
    if (choice.second_frame) {
        create_second_page_frame(rdram, ctx, p.second_frame_picture);
        page.set_second_frame_direction(PageScroller::forward);
    }
    page.set_callback(choice.next);
}

// The way back from the car page: the resting second frame of the page left slides out too.
void slide_back_to_page(std::uint8_t* rdram, vantor::RegisterContext* ctx, const TwoItemPage& p) {
    const PageScroller page = create_page_frame(rdram, ctx, p.back_frame, frame_picture);
    aim_back(page);
    page.set_second_frame_direction(PageScroller::second_back);
    call(rdram, ctx, p.create_items);
    page.set_callback(p.controller);
    call(rdram, ctx, address::start_page_slide);
}

}  // namespace

// Slides the series page in from the main menu.
GAME_FUNCTION(slide_to_series_page) { slide_to_page(rdram, ctx, series_page); }

// Puts the series page in place at once (the menus come back here after a series and after a
// cancelled controller-pak load).
GAME_FUNCTION(restore_series_page) { restore_page(rdram, ctx, series_page); }

// The series page: a new series goes on to the car page, a saved one to the controller-pak load;
// B goes back to the main menu.
GAME_FUNCTION(run_series_page) { run_page(rdram, ctx, series_page); }

// Slides the strip back to the series page from the car page.
GAME_FUNCTION(slide_back_to_series_page) { slide_back_to_page(rdram, ctx, series_page); }

// Slides the race type page in from the main menu.
GAME_FUNCTION(slide_to_race_type_page) { slide_to_page(rdram, ctx, race_type_page); }

// Puts the race type page in place at once.
GAME_FUNCTION(restore_race_type_page) { restore_page(rdram, ctx, race_type_page); }

// The race type page: either race type goes on to the car page (the mode's start reads which);
// B goes back to the main menu.
GAME_FUNCTION(run_race_type_page) { run_page(rdram, ctx, race_type_page); }

// Slides the strip back to the race type page from the car page.
GAME_FUNCTION(slide_back_to_race_type_page) { slide_back_to_page(rdram, ctx, race_type_page); }

// Slides the two-player page in from the main menu.
GAME_FUNCTION(slide_to_two_player_page) { slide_to_page(rdram, ctx, two_player_page); }

// Puts the two-player page in place at once.
GAME_FUNCTION(restore_two_player_page) { restore_page(rdram, ctx, two_player_page); }

// The two-player page: both players choose their cars at once (only with two controllers) or one
// after the other on the car page; B goes back to the main menu.
GAME_FUNCTION(run_two_player_page) { run_page(rdram, ctx, two_player_page); }

// Slides the strip back to the two-player page from a car page.
GAME_FUNCTION(slide_back_to_two_player_page) { slide_back_to_page(rdram, ctx, two_player_page); }
