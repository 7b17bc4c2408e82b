// The car page and the course page, in address order. On the car page a player chooses one of
// fourteen cars, then one of two values on a second choice that opens on the same page; in the
// sequential two-player mode the second player then chooses a car there, with the first player's
// car skipped. The course page follows for the race type and two-player groups. The page status
// (+0x160) tells the page's sprites and preview how far the choice is.

#include "front_end.h"
#include "game/car.h"
#include "game/car_records.h"
#include "game/loader.h"

namespace {

using namespace game;
using namespace game::front_end;

constexpr std::uint16_t car_block_low = 0x4800;
constexpr std::uint16_t car_block_high = 0x48FF;
constexpr std::uint32_t second_choice_low = 0x48E0;
constexpr std::uint32_t second_choice_high = 0x48EF;
constexpr std::uint16_t course_block_low = 0x4900;
constexpr std::uint16_t course_block_high = 0x49FF;

constexpr std::uint32_t last_car = 13;
constexpr std::int16_t courses_last = 5;
constexpr std::int16_t unlocked_courses_last = 11;

constexpr std::int16_t first_player_frame = 273;
constexpr std::int16_t second_player_frame = 274;
constexpr std::int16_t course_frame = 275;
constexpr std::int16_t course_second_frame = 302;
constexpr std::int16_t second_player_palette = -13;
// The shared fading sprite fades out while the car page comes in and back when it is left.
constexpr std::int16_t fade_away = -14;
constexpr std::int16_t fade_back = 14;
// A confirmed choice shows for a while before the next page.
constexpr std::int32_t confirmed_frames = 60;

// Where the course page stands when the menus come back to it (overlay data).
constexpr GlobalF64 course_page_x_f64_801C9D08{0x801C9D08};

enum PageStatus : std::int16_t { choosing_car = 0, second_choice_open = 1, second_choice_confirmed = 2 };

enum MainItem : std::int16_t { series_item = 0, race_type_item = 1, two_player_item = 2 };

// The car page comes in (or comes back) with its sprites and the frame of the player choosing.
void slide_car_page_in(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::int16_t picture,
                       void (*aim)(const PageScroller&), std::uint32_t controller) {
    const auto page = self<PageScroller>(rdram);
    page.set_page_status(choosing_car);
    call(rdram, ctx, address::create_car_page_sprites);
    create_page_frame(rdram, ctx, address::init_page_frame, picture);
    aim(page);
    page.set_alpha_step(fade_away);
    page.set_callback(controller);
    call(rdram, ctx, address::start_page_slide);
}

// The car page stays where it is and the other player's frame replaces the current one; the
// next controller runs once the new frame rests.
void switch_car_chooser(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::int16_t picture,
                        std::uint8_t direction, std::int16_t palette, std::int16_t car, std::uint32_t wait_step) {
    const auto page = self<PageScroller>(rdram);
    page.set_page_status(choosing_car);
    create_page_frame(rdram, ctx, address::init_page_frame, picture).set_frame_direction(direction);
    car_page_palette_offset_s16_801CB100.set(rdram, palette);
    menu_state(rdram).set_value(MenuState::car_cursor, car);
    page.set_callback(wait_step);
}

// Hands over to `controller` once the new page frame rests (it clears the frame direction then).
void run_once_frame_rests(std::uint8_t* rdram, std::uint32_t controller) {
    const auto page = self<PageScroller>(rdram);
    if (page.frame_direction() == 0) {
        page.set_callback(controller);
    }
}

// Leaving the car page: its block goes when the next slide ends, and the fading sprite comes back.
void leave_car_page(const PageScroller& page) {
    page.set_kill_range(car_block_low, car_block_high);
    page.set_alpha_step(fade_back);
}

std::int16_t car_cursor(const std::uint8_t* rdram) {
    return load<std::int16_t>(rdram, menu_state_80162CA0 + MenuState::car_cursor);
}
std::uint16_t chosen_car(const std::uint8_t* rdram, std::uint32_t player) {
    return player_model_u16_800E8850[player].get(rdram);
}
void choose_car(std::uint8_t* rdram, std::uint32_t player) {
    player_model_u16_800E8850[player].set(rdram, static_cast<std::uint16_t>(car_cursor(rdram) + 1));
}

void slide_course_page_in(std::uint8_t* rdram, vantor::RegisterContext* ctx, void (*aim)(const PageScroller&)) {
    const auto page = self<PageScroller>(rdram);
    aim(page);
    call(rdram, ctx, address::create_course_page_sprites);
    create_page_frame(rdram, ctx, address::init_page_frame, course_frame);
    page.set_callback(address::run_course_page);
    call(rdram, ctx, address::start_page_slide);
}

}  // namespace

// Slides the car page in for player 1.
GAME_FUNCTION(slide_to_car_page) {
    using namespace game;
    car_page_palette_offset_s16_801CB100.set(rdram, 0);
    slide_car_page_in(rdram, ctx, first_player_frame, aim_forward, address::run_car_page);
}

// Player 1 chooses a car; A stores it and opens the second choice, B goes back to the page before.
GAME_FUNCTION(run_car_page) {
    using namespace game;
    move_cursor_horizontally(rdram, ctx, MenuState::car_cursor, last_car);
    const std::int32_t answer = menu_choice(rdram, ctx);
    const auto page = self<PageScroller>(rdram);
    if (answer < 0) {
        leave_car_page(page);
        page.set_callback(menu_state(rdram).routine(MenuState::car_back_routine));
    } else if (answer > 0) {
        choose_car(rdram, 0);
        page.set_page_status(second_choice_open);
        create_child(rdram, ctx, address::create_second_choice_option_1, second_choice_low);
        create_child(rdram, ctx, address::create_second_choice_option_0, second_choice_low + 1);
        page.set_callback(address::run_car_page_second_choice);
    }
}

// Player 1's second choice: A stores it and, after a while, goes on to the opponents page (a
// series), player 2's car (the sequential two-player mode) or the course page; B closes it.
GAME_FUNCTION(run_car_page_second_choice) {
    using namespace game;
    const MenuState menus = menu_state(rdram);
    move_cursor_horizontally(rdram, ctx, MenuState::car_second_choice_cursor, 1);
    const std::int32_t answer = menu_choice(rdram, ctx);
    const auto page = self<PageScroller>(rdram);
    if (answer < 0) {
        page.set_page_status(choosing_car);
        call(rdram, ctx, address::queue_object_kill_range, second_choice_low, second_choice_high);
        page.set_callback(address::run_car_page);
        return;
    }
    if (answer == 0) {
        return;
    }
    leave_car_page(page);
    page.set_page_status(second_choice_confirmed);
    page.set_wait(confirmed_frames);
    CarSpecification{rdram, car_specifications_8015FD98}.gearbox().set(
        static_cast<std::uint16_t>(menus.value(MenuState::car_second_choice_cursor)));
    const std::int16_t main_item = menus.value(MenuState::main_cursor);
    std::uint32_t next = address::slide_to_course_page;
    if (main_item == series_item) {
        next = address::slide_to_opponents_page;
    } else if (main_item == two_player_item && menus.value(MenuState::two_player_cursor) == 1) {
        next = address::start_second_player_car_page;
    } else {
        menus.set_routine(MenuState::course_back_routine, address::slide_back_to_car_page);
    }
    call(rdram, ctx, address::set_object_step, address::count_down_then_return, next);
}

// Waits out the wait word, then goes on with the return step.
GAME_FUNCTION(count_down_then_return) {
    (void)ctx;
    const auto object = self<game::GameObject>(rdram);
    object.set_wait(object.wait() - 1);
    if (object.wait() < 0) {
        object.set_callback(object.return_callback());
    }
}

// B on player 2's car choice: player 1 chooses again, on the car player 1 had.
GAME_FUNCTION(restore_car_page_for_first_player) {
    using namespace game;
    switch_car_chooser(rdram, ctx, first_player_frame, PageScroller::back, 0,
                       static_cast<std::int16_t>(chosen_car(rdram, 0) - 1), address::wait_then_run_car_page);
}

// Runs player 1's car choice once the new page frame rests.
GAME_FUNCTION(wait_then_run_car_page) {
    (void)ctx;
    run_once_frame_rests(rdram, game::address::run_car_page);
}

// Slides the strip back to player 1's car choice from the course page.
GAME_FUNCTION(slide_back_to_car_page) {
    using namespace game;
    car_page_palette_offset_s16_801CB100.set(rdram, 0);
    slide_car_page_in(rdram, ctx, first_player_frame, aim_back, address::run_car_page);
}

// Slides the course page in.
GAME_FUNCTION(slide_to_course_page) { slide_course_page_in(rdram, ctx, game::front_end::aim_forward); }

// Puts the course page in place at once (the menus come back here after game modes 2 and 3).
GAME_FUNCTION(restore_course_page) {
    using namespace game;
    const auto page = self<PageScroller>(rdram);
    const double x = course_page_x_f64_801C9D08.get(rdram);
    page.set_target(x);
    page.set_x(x);
    page.set_step(0.0);
    page.set_page_alpha(0);
    call(rdram, ctx, address::create_course_page_sprites);
    create_page_frame(rdram, ctx, address::init_page_frame, course_frame);
    create_second_page_frame(rdram, ctx, course_second_frame);
    page.set_callback(address::run_course_page);
}

// The course page: six courses, twelve in the race type group once unlocked; A starts the race
// type group's mode or goes on to the two-player group's settings page, B follows the back word.
GAME_FUNCTION(run_course_page) {
    using namespace game;
    const MenuState menus = menu_state(rdram);
    const std::int16_t main_item = menus.value(MenuState::main_cursor);
    const std::int16_t last =
        main_item == race_type_item && extras_unlocked(rdram) ? unlocked_courses_last : courses_last;
    if (menus.value(MenuState::course_cursor) > last) {
        menus.set_value(MenuState::course_cursor, 0);
    }
    move_cursor_horizontally(rdram, ctx, MenuState::course_cursor, static_cast<std::uint32_t>(last));
    const std::int32_t answer = menu_choice(rdram, ctx);
    if (answer == 0) {
        return;
    }
    const auto page = self<PageScroller>(rdram);
    page.set_kill_range(course_block_low, course_block_high);
    if (answer < 0) {
        page.set_callback(menus.routine(MenuState::course_back_routine));
    } else if (main_item == race_type_item) {
        menus.set_reentry(address::restore_course_page);
        page.set_callback(address::start_game_mode);
    } else if (main_item == two_player_item) {
        page.set_callback(menus.value(MenuState::two_player_cursor) != 0 ? address::slide_to_sequential_settings_page
                                                                         : address::slide_to_simultaneous_settings_page);
    }
}

// Slides the strip back to the course page from a settings page.
GAME_FUNCTION(slide_back_to_course_page) { slide_course_page_in(rdram, ctx, game::front_end::aim_back); }

// Opens player 2's car choice on the car page, on the first car that player 1 did not take.
GAME_FUNCTION(start_second_player_car_page) {
    using namespace game;
    const std::int16_t first_free = chosen_car(rdram, 0) == 1 ? 1 : 0;
    switch_car_chooser(rdram, ctx, second_player_frame, PageScroller::forward, second_player_palette, first_free,
                       address::wait_then_run_second_player_car_page);
    call(rdram, ctx, address::queue_object_kill_range, second_choice_low, second_choice_high);
}

// Runs player 2's car choice once the new page frame rests.
GAME_FUNCTION(wait_then_run_second_player_car_page) {
    (void)ctx;
    run_once_frame_rests(rdram, game::address::run_second_player_car_page);
}

// Player 2 chooses a car, skipping player 1's; A stores it and, after a while, goes on to the
// course page; B returns to player 1's choice.
GAME_FUNCTION(run_second_player_car_page) {
    using namespace game;
    const std::int32_t taken = chosen_car(rdram, 0);
    move_cursor_horizontally(rdram, ctx, MenuState::car_cursor, last_car);
    // The same input moves once more past player 1's car. A cursor left on that car without a
    // direction held would repeat for ever: it stays, as it does on every other car.
    while (car_cursor(rdram) + 1 == taken) {
        const std::int16_t before = car_cursor(rdram);
        move_cursor_horizontally(rdram, ctx, MenuState::car_cursor, last_car);
        if (car_cursor(rdram) == before) {
            break;
        }
    }
    const std::int32_t answer = menu_choice(rdram, ctx);
    const auto page = self<PageScroller>(rdram);
    if (answer < 0) {
        page.set_callback(address::restore_car_page_for_first_player);
    } else if (answer > 0) {
        choose_car(rdram, 1);
        page.set_page_status(second_choice_open);
        page.set_wait(confirmed_frames);
        leave_car_page(page);
        menu_state(rdram).set_routine(MenuState::course_back_routine, address::slide_back_to_second_player_car_page);
        page.set_callback(address::wait_then_leave_second_player_car_page);
    }
}

// Shows player 2's confirmed car a frame longer than player 1's, then slides to the course page.
GAME_FUNCTION(wait_then_leave_second_player_car_page) {
    (void)ctx;
    const auto page = self<game::PageScroller>(rdram);
    const std::int32_t left = page.wait();
    page.set_wait(left - 1);
    if (left < 0) {
        page.set_callback(game::address::slide_to_course_page);
    }
}

// Slides the strip back to player 2's car choice from the course page.
GAME_FUNCTION(slide_back_to_second_player_car_page) {
    using namespace game;
    menu_state(rdram).set_value(MenuState::car_cursor, static_cast<std::int16_t>(chosen_car(rdram, 1) - 1));
    slide_car_page_in(rdram, ctx, second_player_frame, aim_back, address::wait_then_run_second_player_car_page);
}
