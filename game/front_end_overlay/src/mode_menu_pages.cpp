// The menu pages of game modes 2 to 5, in address order: four members of one family, each a
// five-row list (settings, race, controller-pak screens, back to the page that started the mode,
// back to the main menu) with pictures of the mode around it. The members differ only in the
// constants of their row of the table below; each of their seven steps is one routine.

#include <span>

#include "front_end.h"
#include "game/loader.h"

namespace {

using namespace game;
using namespace game::front_end;

constexpr std::int16_t last_row = 4;
enum Row : std::int16_t { settings_row, race_row, pak_row, forward_row, back_row };

// The pictures of a page; the cursor frame (0x4010, without the parent flag) comes first.
constexpr Member without_condition[] = {
    {address::start_menu_series_picture, 0x4013}, {address::delete_menu_object_a, 0x4014},
    {address::delete_menu_object_b, 0x4015},      {address::start_mode_title, 0x4016},
    {address::start_mode_picture, 0x4018},        {address::start_row_marker, 0x4020},
    {address::start_car_preview, 0x4080},
};
constexpr Member without_preview[] = {
    {address::start_menu_series_picture, 0x4013}, {address::delete_menu_object_a, 0x4014},
    {address::delete_menu_object_b, 0x4015},      {address::start_mode_title, 0x4016},
    {address::start_condition_picture, 0x4017},   {address::start_mode_picture, 0x4018},
    {address::start_row_marker, 0x4020},
};
constexpr Member every_picture[] = {
    {address::start_menu_series_picture, 0x4013}, {address::delete_menu_object_a, 0x4014},
    {address::delete_menu_object_b, 0x4015},      {address::start_mode_title, 0x4016},
    {address::start_condition_picture, 0x4017},   {address::start_mode_picture, 0x4018},
    {address::start_row_marker, 0x4020},          {address::start_car_preview, 0x4080},
};

// A member's seven steps, in address order.
struct Steps {
    std::uint32_t first;
    std::uint32_t wait;
    std::uint32_t input;
    std::uint32_t finish;
    std::uint32_t open_settings;
    std::uint32_t start_settings;
    std::uint32_t wait_for_settings;
};

struct ModePage {
    Steps steps;
    std::int16_t cursor_slot;
    std::uint32_t row_tables;  // one block of five text addresses per language
    std::int16_t race_sub_mode;
    std::uint32_t settings_root;
    std::span<const Member> elements;
};

constexpr ModePage mode_2{
    .steps = {address::start_mode_page, address::wait_mode_page_fade_in, address::run_mode_page,
              address::finish_mode_page, address::open_settings_from_mode_page, address::start_settings_from_mode_page,
              address::wait_for_settings_from_mode_page},
    .cursor_slot = 2,
    .row_tables = 0x801C0FEC,
    .race_sub_mode = 2,
    .settings_root = address::open_settings_screen,
    .elements = without_condition,
};
constexpr ModePage mode_3{
    .steps = {address::start_mode_page_3, address::wait_mode_page_3_fade_in, address::run_mode_page_3,
              address::finish_mode_page_3, address::open_settings_from_mode_page_3,
              address::start_settings_from_mode_page_3, address::wait_for_settings_from_mode_page_3},
    .cursor_slot = 3,
    .row_tables = 0x801C1028,
    .race_sub_mode = 2,
    .settings_root = address::open_settings_screen,
    .elements = without_condition,
};
// The pages of modes 4 and 5 share their cursor slot.
constexpr ModePage mode_4{
    .steps = {address::start_mode_page_4, address::wait_mode_page_4_fade_in, address::run_mode_page_4,
              address::finish_mode_page_4, address::open_settings_from_mode_page_4,
              address::start_settings_from_mode_page_4, address::wait_for_settings_from_mode_page_4},
    .cursor_slot = 4,
    .row_tables = 0x801C1064,
    .race_sub_mode = 3,
    .settings_root = address::open_settings_screen_b,
    .elements = without_preview,
};
constexpr ModePage mode_5{
    .steps = {address::start_mode_page_5, address::wait_mode_page_5_fade_in, address::run_mode_page_5,
              address::finish_mode_page_5, address::open_settings_from_mode_page_5,
              address::start_settings_from_mode_page_5, address::wait_for_settings_from_mode_page_5},
    .cursor_slot = 4,
    .row_tables = 0x801C10A0,
    .race_sub_mode = 3,
    .settings_root = address::open_settings_screen,
    .elements = every_picture,
};

void start_page(std::uint8_t* rdram, vantor::RegisterContext* ctx, const ModePage& p) {
    const auto page = self<MenuListOwner>(rdram);
    page.model_set().set(static_cast<std::int16_t>(player_model_u16_800E8850[0].get(rdram)));
    page.views().set(1);
    create_unparented(rdram, ctx, address::start_page_cursor_frame, 0x4010);
    create_members(rdram, ctx, p.elements);
    page.cursor_slot().set(p.cursor_slot);
    page.last_row().set(last_row);
    page.row_table().set(p.row_tables + 4 * (last_row + 1) * std::uint32_t{language_u16_80093790.get(rdram)});
    fade_in(rdram, ctx);
    page.set_callback(p.steps.wait);
}

void wait_for_fade_in(std::uint8_t* rdram, vantor::RegisterContext* ctx, const ModePage& p) {
    draw_list(rdram, ctx);
    if (fade_is(rdram, fade_idle)) {
        self<GameObject>(rdram).set_callback(p.steps.input);
    }
}

void run_page(std::uint8_t* rdram, vantor::RegisterContext* ctx, const ModePage& p) {
    const auto page = self<MenuListOwner>(rdram);
    call(rdram, ctx, address::play_menu_sound_for_input, page.cursor_address(), std::uint32_t{last_row}, 0u);
    draw_list(rdram, ctx);
    const std::int32_t choice = menu_choice(rdram, ctx);
    const std::int16_t cursor = page.cursor();
    // B on any other row first puts the cursor on the way back to the page that started the mode.
    if (choice == 1 || (choice == -1 && cursor == forward_row)) {
        if (cursor == race_row) {
            fade_out_music(rdram, ctx, page);
        }
        fade_out(rdram, ctx);
        page.set_callback(p.steps.finish);
    } else if (choice == -1) {
        page.set_cursor(forward_row);
    }
}

void finish_page(std::uint8_t* rdram, vantor::RegisterContext* ctx, const ModePage& p) {
    draw_list(rdram, ctx);
    if (!fade_is(rdram, fade_covered)) {
        return;
    }
    const auto page = self<MenuListOwner>(rdram);
    switch (page.cursor()) {
        case settings_row:
            page.set_callback(p.steps.open_settings);
            break;
        case race_row:
            game_sub_mode_s16_800E884E.set(rdram, p.race_sub_mode);
            page.set_callback(address::leave_mode_menu_to_race);
            break;
        case pak_row:
            call(rdram, ctx, address::set_object_step, address::open_pak_screen_from_menu, p.steps.first);
            break;
        case forward_row:
            page.set_callback(address::leave_mode_menu_forward);
            break;
        case back_row:
            page.set_callback(address::leave_mode_menu_back);
            break;
        default:
            break;
    }
}

void open_settings(std::uint8_t* rdram, vantor::RegisterContext* ctx, const ModePage& p) {
    kill_page_elements(rdram, ctx);
    self<GameObject>(rdram).set_callback(p.steps.start_settings);
}

void start_settings(std::uint8_t* rdram, vantor::RegisterContext* ctx, const ModePage& p) {
    call_screen(rdram, ctx, settings_request, p.settings_root, settings_screen_id);
    self<GameObject>(rdram).set_callback(p.steps.wait_for_settings);
}

void wait_for_settings(std::uint8_t* rdram, const ModePage& p) {
    if (take_screen_answer(rdram, -settings_request)) {
        self<GameObject>(rdram).set_callback(p.steps.first);
    }
}

}  // namespace

// Builds the page of game mode 2 (again after every hand-off) and fades it in.
GAME_FUNCTION(start_mode_page) { start_page(rdram, ctx, mode_2); }
// Shows the list until the fade-in has ended.
GAME_FUNCTION(wait_mode_page_fade_in) { wait_for_fade_in(rdram, ctx, mode_2); }
// Moves the cursor and takes A and B.
GAME_FUNCTION(run_mode_page) { run_page(rdram, ctx, mode_2); }
// Acts on the chosen row once the screen is covered.
GAME_FUNCTION(finish_mode_page) { finish_page(rdram, ctx, mode_2); }
// Removes the page's pictures before the settings screen.
GAME_FUNCTION(open_settings_from_mode_page) { open_settings(rdram, ctx, mode_2); }
// Opens the settings screen.
GAME_FUNCTION(start_settings_from_mode_page) { start_settings(rdram, ctx, mode_2); }
// Waits for the settings screen to end, then rebuilds the page.
GAME_FUNCTION(wait_for_settings_from_mode_page) {
    (void)ctx;
    wait_for_settings(rdram, mode_2);
}

// Builds the page of game mode 3 and fades it in.
GAME_FUNCTION(start_mode_page_3) { start_page(rdram, ctx, mode_3); }
// Shows the list until the fade-in has ended.
GAME_FUNCTION(wait_mode_page_3_fade_in) { wait_for_fade_in(rdram, ctx, mode_3); }
// Moves the cursor and takes A and B.
GAME_FUNCTION(run_mode_page_3) { run_page(rdram, ctx, mode_3); }
// Acts on the chosen row once the screen is covered.
GAME_FUNCTION(finish_mode_page_3) { finish_page(rdram, ctx, mode_3); }
// Removes the page's pictures before the settings screen.
GAME_FUNCTION(open_settings_from_mode_page_3) { open_settings(rdram, ctx, mode_3); }
// Opens the settings screen.
GAME_FUNCTION(start_settings_from_mode_page_3) { start_settings(rdram, ctx, mode_3); }
// Waits for the settings screen to end, then rebuilds the page.
GAME_FUNCTION(wait_for_settings_from_mode_page_3) {
    (void)ctx;
    wait_for_settings(rdram, mode_3);
}

// Builds the page of game mode 4 (no car preview) and fades it in.
GAME_FUNCTION(start_mode_page_4) { start_page(rdram, ctx, mode_4); }
// Shows the list until the fade-in has ended.
GAME_FUNCTION(wait_mode_page_4_fade_in) { wait_for_fade_in(rdram, ctx, mode_4); }
// Moves the cursor and takes A and B.
GAME_FUNCTION(run_mode_page_4) { run_page(rdram, ctx, mode_4); }
// Acts on the chosen row once the screen is covered.
GAME_FUNCTION(finish_mode_page_4) { finish_page(rdram, ctx, mode_4); }
// Removes the page's pictures before the settings screen.
GAME_FUNCTION(open_settings_from_mode_page_4) { open_settings(rdram, ctx, mode_4); }
// Opens the second settings screen.
GAME_FUNCTION(start_settings_from_mode_page_4) { start_settings(rdram, ctx, mode_4); }
// Waits for the settings screen to end, then rebuilds the page.
GAME_FUNCTION(wait_for_settings_from_mode_page_4) {
    (void)ctx;
    wait_for_settings(rdram, mode_4);
}

// Builds the page of game mode 5 and fades it in.
GAME_FUNCTION(start_mode_page_5) { start_page(rdram, ctx, mode_5); }
// Shows the list until the fade-in has ended.
GAME_FUNCTION(wait_mode_page_5_fade_in) { wait_for_fade_in(rdram, ctx, mode_5); }
// Moves the cursor and takes A and B.
GAME_FUNCTION(run_mode_page_5) { run_page(rdram, ctx, mode_5); }
// Acts on the chosen row once the screen is covered.
GAME_FUNCTION(finish_mode_page_5) { finish_page(rdram, ctx, mode_5); }
// Removes the page's pictures before the settings screen.
GAME_FUNCTION(open_settings_from_mode_page_5) { open_settings(rdram, ctx, mode_5); }
// Opens the settings screen.
GAME_FUNCTION(start_settings_from_mode_page_5) { start_settings(rdram, ctx, mode_5); }
// Waits for the settings screen to end, then rebuilds the page.
GAME_FUNCTION(wait_for_settings_from_mode_page_5) {
    (void)ctx;
    wait_for_settings(rdram, mode_5);
}
