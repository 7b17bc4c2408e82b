// The opponents page and the series settings page, in address order, with the controller-pak load
// of a saved series. A series is raced by the player's car and seven opponents drawn at random,
// without repeats, from the thirteen other cars; the player may draw again or change any opponent
// by hand, then sets the series' three values and starts it.

#include "front_end.h"
#include "game/input.h"
#include "game/loader.h"
#include "game/race.h"

namespace {

using namespace game;
using namespace game::front_end;

// The free cars: entry i holds car i while it is free and -1 once taken. Fills write the fourteen
// cars only; the last two entries keep the overlay's values (which the draw may land on).
constexpr GlobalArray<std::int16_t> opponent_pool_s16_801C0550{0x801C0550, 16};
constexpr std::int16_t taken = -1;
constexpr std::int16_t last_car = 13;
constexpr std::uint32_t opponent_count = 7;

// The last value index of each series setting (the words' low bytes), and the lap counts of
// setting 1.
constexpr GlobalArray<std::uint32_t> series_setting_maxima_u32_801C0570{0x801C0570, 4};
constexpr GlobalArray<std::int16_t> series_lap_counts_s16_801C05B0{0x801C05B0, 4};

constexpr std::int16_t opponents_frame = 277;
constexpr std::int16_t series_settings_frame = 291;
constexpr std::uint32_t opponents_block_low = 0x4A00;
constexpr std::uint32_t opponents_block_high = 0x4AFF;
constexpr std::uint32_t preview_low = 0x4A30;
constexpr std::uint32_t preview_high = 0x4A3F;
constexpr std::uint32_t settings_block_low = 0x4600;
constexpr std::uint32_t settings_block_high = 0x46FF;
constexpr std::uint32_t pak_screens_low = 0x6000;
constexpr std::uint32_t pak_screens_high = 0x6FFF;

constexpr std::int16_t pak_load_request = 2;

enum OpponentsItem : std::int16_t { edit_item = 0, redraw_item = 1, continue_item = 2 };
enum OpponentsStatus : std::int16_t { browsing = 0, drawing = 2, editing = 3 };
constexpr std::int16_t no_slot = -1;
constexpr std::int16_t start_series_item = 3;
// One slot is drawn every five frames.
constexpr std::int32_t draw_interval = 4;

MenuState menus(std::uint8_t* rdram) { return menu_state(rdram); }
std::int16_t player_car(std::uint8_t* rdram) { return menus(rdram).value(MenuState::car_cursor); }
std::int16_t participant(std::uint8_t* rdram, std::int32_t slot) {
    return static_cast<std::int16_t>(entrant_model_u16_800E8858[static_cast<std::uint32_t>(slot)].get(rdram));
}
void set_participant(std::uint8_t* rdram, std::int32_t slot, std::int16_t car) {
    entrant_model_u16_800E8858[static_cast<std::uint32_t>(slot)].set(rdram, static_cast<std::uint16_t>(car));
}
Global<std::int16_t> pool(std::int32_t car) { return opponent_pool_s16_801C0550[static_cast<std::uint32_t>(car) & 15]; }
void show_candidate(std::uint8_t* rdram, std::int16_t car) { menus(rdram).set_value(MenuState::opponents_shown_car, car); }

// Every car free again but the player's.
void refill_pool(std::uint8_t* rdram) {
    for (std::int16_t car = 0; car <= last_car; ++car) {
        pool(car).set(rdram, car);
    }
    pool(player_car(rdram)).set(rdram, taken);
}

// Back to browsing with the cursor on "continue" and no slot in hand.
void browse(std::uint8_t* rdram, const PageScroller& page) {
    show_candidate(rdram, participant(rdram, 0));
    page.set_opponents_slot(no_slot);
    page.set_opponents_remembered_slot(0);
    page.set_page_status(browsing);
    menus(rdram).set_value(MenuState::opponents_cursor, continue_item);
}

void slide_opponents_page_in(std::uint8_t* rdram, vantor::RegisterContext* ctx, void (*aim)(const PageScroller&)) {
    const PageScroller page = create_page_frame(rdram, ctx, address::init_page_frame_twin, opponents_frame);
    call(rdram, ctx, address::create_opponents_page_sprites);
    aim(page);
    browse(rdram, page);
    page.set_callback(address::start_opponents_page);
    call(rdram, ctx, address::start_page_slide);
}

// The next free car from `car` on, stepping by `step` around the fourteen cars.
std::int16_t next_free_car(std::uint8_t* rdram, std::int16_t car, std::int16_t step) {
    do {
        car = static_cast<std::int16_t>(car + step);
        if (car > last_car) {
            car = 0;
        } else if (car < 0) {
            car = last_car;
        }
    } while (pool(car).get(rdram) == taken);
    return car;
}

void kill_range(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t low, std::uint32_t high) {
    call(rdram, ctx, address::queue_object_kill_range, low, high);
}

}  // namespace

// Draws a free car for participant slot a0 and takes it from the pool.
GAME_FUNCTION(draw_random_opponent) {
    using namespace game;
    const auto slot = static_cast<std::int32_t>(argument(rdram, ctx, 0));
    std::uint32_t i = (call(rdram, ctx, address::next_random) + random_salt_u32_800E8830.get(rdram)) & 15;
    while (opponent_pool_s16_801C0550[i].get(rdram) == taken) {
        i = (i + 1) & 15;
    }
    set_participant(rdram, slot, opponent_pool_s16_801C0550[i].get(rdram));
    opponent_pool_s16_801C0550[i].set(rdram, taken);
}

// Draws seven opponents afresh and slides the opponents page in from the car page.
GAME_FUNCTION(slide_to_opponents_page) {
    using namespace game;
    refill_pool(rdram);
    for (std::uint32_t slot = 0; slot < race_participant_count; ++slot) {
        entrant_model_u16_800E8858[slot].set(rdram, 0xFFFF);
    }
    for (std::uint32_t slot = 0; slot < opponent_count; ++slot) {
        call(rdram, ctx, address::draw_random_opponent, slot);
    }
    slide_opponents_page_in(rdram, ctx, aim_forward);
}

// The page's car preview comes first; the controller runs in the same frame.
GAME_FUNCTION(start_opponents_page) {
    using namespace game;
    create_child(rdram, ctx, address::create_opponent_model_preview, preview_low);
    self<PageScroller>(rdram).set_callback(address::run_opponents_page);
    call(rdram, ctx, address::run_opponents_page);
}

// Edit, draw again or continue; B goes back to the car page.
GAME_FUNCTION(run_opponents_page) {
    using namespace game;
    move_cursor_vertically(rdram, ctx, MenuState::opponents_cursor, continue_item);
    const auto page = self<PageScroller>(rdram);
    page.set_page_alpha(255);
    const std::int32_t answer = menu_choice(rdram, ctx);
    if (answer < 0) {
        kill_range(rdram, ctx, opponents_block_low, opponents_block_high);
        kill_range(rdram, ctx, preview_low, preview_high);
        page.set_callback(address::slide_back_to_car_page);
        return;
    }
    if (answer == 0) {
        return;
    }
    switch (menus(rdram).value(MenuState::opponents_cursor)) {
    case edit_item:
        page.set_callback(address::edit_opponent);
        page.set_opponents_slot(page.opponents_remembered_slot());
        page.set_page_status(editing);
        page.set_page_alpha(0);
        break;
    case redraw_item:
        // The slots keep their cars until each is drawn again.
        page.set_callback(address::redraw_opponents);
        refill_pool(rdram);
        page.set_opponents_slot(no_slot);
        page.set_opponents_remembered_slot(0);
        page.set_page_status(drawing);
        page.set_wait(0);
        page.set_page_alpha(0);
        break;
    case continue_item:
        kill_range(rdram, ctx, opponents_block_low, opponents_block_high);
        page.set_page_alpha(255);
        page.set_callback(address::slide_to_series_settings_page);
        break;
    default:
        break;
    }
}

// Up and down choose the slot, left and right swap its car for the previous or next free one;
// A ends the edit (B does nothing here).
GAME_FUNCTION(edit_opponent) {
    using namespace game;
    const auto page = self<PageScroller>(rdram);
    call(rdram, ctx, address::play_menu_sound_for_input_first_pad, page.address() + 0x134, 6u);
    const std::int16_t slot = page.opponents_slot();
    const std::int16_t old_car = participant(rdram, slot);
    std::int16_t candidate = old_car;
    const std::uint16_t repeat = pad_repeat_u16_800F1418[0].get(rdram);
    if ((repeat & pad_right) != 0) {
        candidate = next_free_car(rdram, candidate, 1);
    } else if ((repeat & pad_left) != 0) {
        candidate = next_free_car(rdram, candidate, -1);
    }
    show_candidate(rdram, candidate);
    pool(old_car).set(rdram, old_car);
    pool(candidate).set(rdram, taken);
    set_participant(rdram, slot, candidate);
    if (menu_choice(rdram, ctx) == 1) {
        menus(rdram).set_value(MenuState::opponents_cursor, continue_item);
        page.set_opponents_remembered_slot(page.opponents_slot());
        page.set_opponents_slot(no_slot);
        page.set_page_status(browsing);
        page.set_callback(address::run_opponents_page);
    }
}

// Draws the seven slots again, one every five frames from this frame on.
GAME_FUNCTION(redraw_opponents) {
    using namespace game;
    const auto page = self<PageScroller>(rdram);
    page.set_wait(page.wait() - 1);
    if (page.wait() >= 0) {
        return;
    }
    if (page.opponents_slot() > 5) {
        menus(rdram).set_value(MenuState::opponents_cursor, continue_item);
        page.set_opponents_slot(no_slot);
        show_candidate(rdram, participant(rdram, 0));
        page.set_page_status(browsing);
        page.set_callback(address::run_opponents_page);
        return;
    }
    const auto slot = static_cast<std::int16_t>(page.opponents_slot() + 1);
    page.set_opponents_slot(slot);
    page.set_wait(draw_interval);
    call(rdram, ctx, address::draw_random_opponent, static_cast<std::uint32_t>(slot));
    show_candidate(rdram, participant(rdram, slot));
}

// Slides back to the opponents page from the series settings page; the opponents stay.
GAME_FUNCTION(slide_back_to_opponents_page) {
    slide_opponents_page_in(rdram, ctx, game::front_end::aim_back);
}

// Slides the series settings page in with its panel.
GAME_FUNCTION(slide_to_series_settings_page) {
    using namespace game;
    const PageScroller page = create_page_frame(rdram, ctx, address::init_page_frame_twin, series_settings_frame);
    call(rdram, ctx, address::create_series_settings_panel);
    page.set_content_offset(PageScroller::slide_distance);
    aim_forward(page);
    page.set_callback(address::run_series_settings_page);
    call(rdram, ctx, address::start_page_slide);
}

// Up and down choose a setting, left and right change it; A on a setting jumps to the last row,
// A there starts the series, B goes back to the opponents.
GAME_FUNCTION(run_series_settings_page) {
    using namespace game;
    move_cursor_vertically(rdram, ctx, MenuState::series_settings_cursor, start_series_item);
    const std::int16_t item = menus(rdram).value(MenuState::series_settings_cursor);
    if (item != start_series_item) {
        const std::uint32_t i = static_cast<std::uint32_t>(item);
        call(rdram, ctx, address::move_menu_cursor_horizontally_first_pad,
             race_settings(rdram).field_address(RaceSettings::series_settings) + 2 * i,
             series_setting_maxima_u32_801C0570[i].get(rdram) & 0xFF);
    }
    const std::int32_t answer = menu_choice(rdram, ctx);
    const auto page = self<PageScroller>(rdram);
    if (answer < 0) {
        kill_range(rdram, ctx, settings_block_low, settings_block_high);
        page.set_callback(address::slide_back_to_opponents_page);
    } else if (answer == 1 && item == start_series_item) {
        menus(rdram).set_reentry(address::restore_series_page);
        page.set_callback(address::start_game_mode);
    } else if (answer == 1) {
        menus(rdram).set_value(MenuState::series_settings_cursor, start_series_item);
    }
}

// A saved series: the screen fades out before the controller-pak screens.
GAME_FUNCTION(start_pak_load_hand_off) {
    using namespace game;
    fade_out(rdram, ctx);
    self<PageScroller>(rdram).set_callback(address::open_pak_load_screen);
}

// Once covered, the series page goes and the pak load screen starts.
GAME_FUNCTION(open_pak_load_screen) {
    using namespace game;
    if (!fade_is(rdram, fade_covered)) {
        return;
    }
    const auto page = self<PageScroller>(rdram);
    kill_range(rdram, ctx, page_frame_id, page_frame_id + 1);
    kill_range(rdram, ctx, page.kill_low(), page.kill_high());
    call_screen(rdram, ctx, pak_load_request, address::start_pak_load_flow, pak_screens_low);
    page.set_callback(address::wait_for_pak_load_screen);
}

// Cancelled: the series page fades back in. Loaded: the series starts.
GAME_FUNCTION(wait_for_pak_load_screen) {
    using namespace game;
    const std::int16_t answer = menus(rdram).value(MenuState::called_screen_answer);
    const std::int16_t request = menus(rdram).value(MenuState::called_screen_request);
    if (answer == -request) {
        fade_in(rdram, ctx);
        kill_range(rdram, ctx, pak_screens_low, pak_screens_high);
        call(rdram, ctx, address::restore_series_page);
        call(rdram, ctx, address::set_object_step, address::wait_fade_then_return_after_pak, 0u);
    } else if (answer == request) {
        menus(rdram).set_reentry(address::restore_series_page);
        kill_range(rdram, ctx, pak_screens_low, pak_screens_high);
        self<PageScroller>(rdram).set_callback(address::start_loaded_series);
    }
}

// The series page takes input again once the fade-in has ended.
GAME_FUNCTION(wait_fade_then_return_after_pak) { wait_fade_then_return(rdram, ctx); }

// The loaded series starts: game mode 1 with the loaded settings' lap count and level.
GAME_FUNCTION(start_loaded_series) {
    using namespace game;
    game_mode_s16_800E884C.set(rdram, 1);
    const RaceSettings settings = race_settings(rdram);
    const auto laps = static_cast<std::uint32_t>(settings.series_setting(1));
    race_class_s16_8015FC38.set(rdram, series_lap_counts_s16_801C05B0[laps].get(rdram));
    race_level_s16_8015FC3A.set(rdram, settings.series_setting(0));
    leave_front_end(rdram, ctx, 2, 0x4FFF);
}
