// The pause menu over a race: a heading and two or three options, each one picture of a picture
// font, steered by the pad that paused. Resuming ends it at once; the other options fade the
// screen out first and then report through the pause flags.

#include <array>

#include "presentation_steps.h"


namespace {

using namespace game;
using namespace game::presentation;

constexpr std::uint16_t pad_up = 0x0800;
constexpr std::uint16_t pad_down = 0x0400;
constexpr std::uint16_t confirm_buttons = 0x8000 | start_button;  // A or START
constexpr std::uint32_t move_effect = 2;
constexpr std::uint32_t picture_font = 9;
constexpr std::uint32_t picture_palette = 7;
constexpr std::uint8_t pausing_pads = 0x03;
constexpr std::uint8_t second_pad_paused = 0x02;

// The pictures of the font: code 10 × language + k.
namespace picture {
inline constexpr std::uint16_t three_option_heading = 1;
inline constexpr std::uint16_t series_heading = 2;
inline constexpr std::uint16_t third_variant_heading = 7;
inline constexpr std::uint16_t option_0 = 3;  // each option's selected picture follows it
inline constexpr std::uint16_t option_1 = 5;
inline constexpr std::uint16_t option_2 = 8;
}  // namespace picture

// The rows of texts: heading, option 0, option 1, option 2; their y and x by language.
struct Row {
    std::int32_t y;
    std::array<std::int32_t, 3> x;
};
constexpr std::array<Row, 4> rows{{
    {80, {118, 88, 109}},
    {104, {148, 141, 137}},
    {128, {142, 145, 147}},
    {152, {118, 88, 109}},
}};

// A text halfword: the picture's character code in the high byte, the terminator in the low one.
std::uint16_t picture_text(const std::uint8_t* rdram, std::uint16_t k) {
    return static_cast<std::uint16_t>((10 * language_u16_80093790.get(rdram) + k) * 256);
}

void queue_row(std::uint8_t* rdram, vantor::RegisterContext* ctx, const PauseMenu& menu, std::uint32_t row) {
    const std::uint16_t language = language_u16_80093790.get(rdram);
    if (language >= rows[row].x.size()) {
        return;
    }
    queue_2d_element(rdram, ctx, menu.text(row).address(), rows[row].x[language], rows[row].y, picture_font,
                     picture_palette);
}

// The pad that paused steers. Both pads pausing in one frame (and no pad recorded) leave it to
// the first pad.
std::uint16_t steering_pad(const std::uint8_t* rdram) {
    const bool second = (pause_state_u8_800DB24D.get(rdram) & pausing_pads) == second_pad_paused;
    return pad_pressed_u16_800F1410[second ? 1 : 0].get(rdram);
}

void set_pause_flag(std::uint8_t* rdram, std::uint8_t flag) {
    pause_state_u8_800DB24D.set(rdram, static_cast<std::uint8_t>(pause_state_u8_800DB24D.get(rdram) | flag));
}

void move_cursor(std::uint8_t* rdram, vantor::RegisterContext* ctx, const PauseMenu& menu, std::uint16_t cursor) {
    menu.cursor().set(cursor);
    play_effect(rdram, ctx, move_effect);
}

}  // namespace

// Queues the menu's texts once (they are read where they stay, so the pictures can change),
// chooses the layout and heading by game mode and stops every sound.
GAME_FUNCTION(init_pause_menu) {
    const PauseMenu menu = self<PauseMenu>(rdram);
    print(rdram, ctx, menu.name_address(), pause_menu_name_800AAB88);
    for (std::uint32_t row = 0; row < 3; ++row) {
        queue_row(rdram, ctx, menu, row);
    }
    menu.text(2).set(picture_text(rdram, picture::option_1));
    menu.text(3).set(picture_text(rdram, picture::option_2));
    menu.cursor().set(0);
    if (game_mode_s16_800E884C.get(rdram) != 1) {
        queue_row(rdram, ctx, menu, 3);
        menu.text(0).set(picture_text(rdram, picture::three_option_heading));
        menu.layout().set(PauseMenu::three_options);
    } else {
        menu.layout().set(PauseMenu::two_options);
        std::optional<std::uint16_t> heading;
        switch (game_sub_mode_s16_800E884E.get(rdram)) {
            case 1:
                switch (quit_option_u16_8015FD84.get(rdram)) {
                    case 0:
                    case 1:
                        heading = picture::series_heading;
                        break;
                    case 2:
                        heading = picture::third_variant_heading;
                        break;
                    default:
                        break;
                }
                break;
            case 2:
            case 4:
                heading = picture::three_option_heading;
                break;
            case 3:
                heading = picture::series_heading;
                break;
            default:
                break;
        }
        if (heading) {
            menu.text(0).set(picture_text(rdram, *heading));
        }
    }
    call(rdram, ctx, address::stop_all_sounds);
    menu.set_callback(address::step_pause_menu);
}

// Moves the highlight (the three-option layout wraps, the two-option one does not) and takes
// the choice on A or START.
GAME_FUNCTION(step_pause_menu) {
    const PauseMenu menu = self<PauseMenu>(rdram);
    const std::uint16_t pressed = steering_pad(rdram);
    if (menu.layout().get() == PauseMenu::two_options) {
        if ((pressed & pad_up) != 0 && menu.cursor().get() != 0) {
            move_cursor(rdram, ctx, menu, 0);
        }
        if ((pressed & pad_down) != 0 && menu.cursor().get() == 0) {
            move_cursor(rdram, ctx, menu, 1);
        }
    } else if (menu.layout().get() == PauseMenu::three_options) {
        if ((pressed & pad_up) != 0) {
            move_cursor(rdram, ctx, menu, menu.cursor().get() == 0 ? 2 : menu.cursor().get() - 1);
        }
        if ((pressed & pad_down) != 0) {
            move_cursor(rdram, ctx, menu, menu.cursor().get() == 2 ? 0 : menu.cursor().get() + 1);
        }
    }
    const std::uint16_t cursor = menu.cursor().get();
    menu.text(1).set(picture_text(rdram, picture::option_0 + (cursor == 0 ? 1 : 0)));
    menu.text(2).set(picture_text(rdram, picture::option_1 + (cursor == 1 ? 1 : 0)));
    menu.text(3).set(picture_text(rdram, picture::option_2 + (cursor == 2 ? 1 : 0)));
    if ((pressed & confirm_buttons) == 0) {
        return;
    }
    call(rdram, ctx, address::resume_sounds);
    if (cursor == 0) {
        set_pause_flag(rdram, pause_resume);
        end_object(menu);
        return;
    }
    call(rdram, ctx, address::stop_all_sound_effects);
    call(rdram, ctx, address::start_fade_out, 255u, 255u, 255u, 16u);
    menu.set_callback(address::wait_pause_menu_fade);
}

// Waits until the fade covers the screen.
GAME_FUNCTION(wait_pause_menu_fade) {
    (void)ctx;
    if (fade_state_s16_8015FC0C.get(rdram) == layer_held) {
        self<GameObject>(rdram).set_callback(address::finish_pause_menu);
    }
}

// Reports the chosen option and ends the menu.
GAME_FUNCTION(finish_pause_menu) {
    (void)ctx;
    const PauseMenu menu = self<PauseMenu>(rdram);
    if (menu.cursor().get() == 1) {
        const std::int16_t sub_mode = game_sub_mode_s16_800E884E.get(rdram);
        const bool series = game_mode_s16_800E884C.get(rdram) == 1 && (sub_mode == 1 || sub_mode == 3);
        set_pause_flag(rdram, series ? pause_quit : pause_retry);
    } else if (menu.cursor().get() == 2) {
        set_pause_flag(rdram, pause_restart);
    }
    end_object(menu);
}
