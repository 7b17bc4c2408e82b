// The settings screen's panel, in address order: a list of ten or eleven rows over a copy of one
// player's setting record (row 0 the finish or reset choice, rows 1..10 the record's halfwords
// 0..9), the row editor, the reset to the series' defaults, and in the two-player mode the switch
// between the two players' records; with the cursor bar, the frame, the player tag and the
// editor's marker as its element sprites.
//
// The shown record is written back whole when the players switch and at the finish, the reset's
// rows at once; nothing while the editor is open.

#include "front_end.h"
#include "game/input.h"
#include "game/race.h"
#include "game/scheduler.h"

namespace {

using namespace game;
using namespace game::front_end;

// The panel: whose record it shows (also the pad that works it), its copy of the record and its
// cursor and editor.
class SettingsPanel : public ScreenSprite {
public:
    using ScreenSprite::ScreenSprite;

    static constexpr std::int16_t editor_open = 255;
    static constexpr std::uint16_t no_window = 0xFFFF;

    Field<std::uint16_t> player() const { return field<std::uint16_t>(0x22); }
    // Row 0: 1 finishes, 0 resets to the defaults.
    Field<std::int16_t> finish_choice() const { return field<std::int16_t>(0x120); }
    Field<std::int16_t> value(std::int32_t row) const {
        return field<std::int16_t>(0x122 + 2 * static_cast<std::uint32_t>(row - 1));
    }
    Field<std::int16_t> cursor() const { return field<std::int16_t>(0x140); }
    Field<std::int16_t> last_row() const { return field<std::int16_t>(0x142); }
    Field<std::int16_t> value_before_edit() const { return field<std::int16_t>(0x144); }
    Field<std::int16_t> editor() const { return field<std::int16_t>(0x146); }
};

constexpr std::int32_t value_rows = 10;
// The defaults of record halfwords 4..8, one row per series.
constexpr std::uint32_t series_defaults_801C136C = 0x801C136C;

constexpr std::uint32_t window_descriptor_801C1264 = 0x801C1264;
constexpr std::uint32_t bar_descriptor_801C13BC = 0x801C13BC;
constexpr std::uint32_t player_tag_descriptor_801C13E8 = 0x801C13E8;
constexpr std::uint32_t edit_marker_descriptor_801C13FC = 0x801C13FC;
constexpr std::uint16_t frame_picture = 197;
constexpr std::uint16_t first_player_tag = 349;
constexpr std::uint16_t first_edit_marker = 350;
constexpr std::uint32_t window_pictures_801C12C8 = 0x801C12C8;  // by edited row - 1
constexpr std::uint32_t bar_pictures_801C13D0 = 0x801C13D0;     // by cursor row

// The list's texts: row 0's two choices (lit, plain), the labels, the value pictures.
constexpr std::uint32_t finish_lit_801CA46C = 0x801CA46C;
constexpr std::uint32_t reset_plain_801CA470 = 0x801CA470;
constexpr std::uint32_t finish_plain_801CA474 = 0x801CA474;
constexpr std::uint32_t reset_lit_801CA478 = 0x801CA478;
constexpr std::uint32_t row1_label_801CA47C = 0x801CA47C;
constexpr std::uint32_t row10_label_801CA4A8 = 0x801CA4A8;
// Label k of rows 2..9; also picture v of their values.
constexpr std::uint32_t middle_rows_801C1278 = 0x801C1278;
constexpr std::uint32_t row1_values_801C1298 = 0x801C1298;
constexpr std::uint32_t row10_values_801C12A0 = 0x801C12A0;
// The editor: row 1's two pairs of pictures, the options of rows 2..9 and their first x per row,
// row 10's pictures, and each row's last value (low byte).
constexpr std::uint32_t row1_first_plain_801CA4F0 = 0x801CA4F0;
constexpr std::uint32_t row1_first_lit_801CA4E8 = 0x801CA4E8;
constexpr std::uint32_t row1_second_plain_801CA4EC = 0x801CA4EC;
constexpr std::uint32_t row1_second_lit_801CA4F4 = 0x801CA4F4;
constexpr std::uint32_t option_pictures_801C12EC = 0x801C12EC;
constexpr std::uint32_t option_x_801C1318 = 0x801C1318;
constexpr std::uint32_t row10_editor_801C1344 = 0x801C1344;
constexpr std::uint32_t last_values_801C1300 = 0x801C1300;
// The two-player mode's hints, shown in turn every 64 retraces.
constexpr std::uint32_t hints_801C12DC = 0x801C12DC;

constexpr std::uint32_t lit = 255;
constexpr std::uint32_t dim = 96;
constexpr std::uint32_t plain_palette = 2;
constexpr std::uint32_t label_palette = 9;
constexpr std::uint32_t label_font = 16;
constexpr std::uint32_t value_font = 13;
constexpr std::uint32_t option_font = 14;
constexpr std::uint32_t row10_editor_font = 15;

std::uint32_t word_at(const std::uint8_t* rdram, std::uint32_t table, std::int32_t index) {
    return load<std::uint32_t>(rdram, table + 4 * static_cast<std::uint32_t>(index));
}
std::uint16_t halfword_at(const std::uint8_t* rdram, std::uint32_t table, std::int32_t index) {
    return load<std::uint16_t>(rdram, table + 2 * static_cast<std::uint32_t>(index));
}

bool two_players_in_mode_4(const std::uint8_t* rdram) {
    return pad_count_s32_800F1448.get(rdram) >= 2 && game_mode_s16_800E884C.get(rdram) == 4;
}

SettingsPanel panel_of(const GameObject& element) { return parent_of<SettingsPanel>(element); }

void queue_editor_text(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t text, std::int32_t x,
                       std::int32_t y, std::uint32_t font, std::uint32_t palette) {
    call(rdram, ctx, address::queue_2d_element, text, x, y, font, palette);
}

void open_editor(std::uint8_t* rdram, vantor::RegisterContext* ctx, const SettingsPanel& panel) {
    const std::int16_t row = panel.cursor().get();
    panel.start_animation(halfword_at(rdram, window_pictures_801C12C8, row - 1));
    create_child(rdram, ctx, address::init_settings_edit_marker, 0x483F);
    panel.editor().set(SettingsPanel::editor_open);
    panel.value_before_edit().set(panel.value(row).get());
    panel.set_callback(address::edit_settings_value);
}

void close_row_zero(const SettingsPanel& panel) {
    panel.cursor().set(0);
    panel.finish_choice().set(1);
}

// The two-player mode's hint, and the switch of the shown record with START on either pad.
void offer_player_switch(std::uint8_t* rdram, vantor::RegisterContext* ctx, const SettingsPanel& panel) {
    const std::uint32_t hint = word_at(rdram, hints_801C12DC, (retrace_count_u32_800F1318.get(rdram) >> 6) & 3);
    call(rdram, ctx, address::queue_text, hint, 24u, 212u, 0u, 0u);
    const std::uint16_t pressed = pad_pressed_u16_800F1410[0].get(rdram) | pad_pressed_u16_800F1410[1].get(rdram);
    if ((pressed & pad_start) == 0) {
        return;
    }
    const std::uint32_t player = panel.player().get();
    call(rdram, ctx, address::store_player_settings, player);
    call(rdram, ctx, address::load_player_settings, player ^ 1u);
    play_menu_sound(rdram, ctx, MenuSound::confirm);
}

void draw_editor(std::uint8_t* rdram, vantor::RegisterContext* ctx, const SettingsPanel& panel, std::int32_t row,
                 std::int32_t last) {
    const std::int16_t value = panel.value(row).get();
    const std::uint32_t highlight = 3 + panel.player().get();
    if (row == 1) {
        const bool first = value == 0;
        queue_editor_text(rdram, ctx, first ? row1_first_lit_801CA4E8 : row1_first_plain_801CA4F0, 58, 198, option_font,
                          first ? highlight : plain_palette);
        queue_editor_text(rdram, ctx, first ? row1_second_plain_801CA4EC : row1_second_lit_801CA4F4, 96, 198,
                          option_font, first ? plain_palette : highlight);
    } else if (row == value_rows) {
        queue_editor_text(rdram, ctx, word_at(rdram, row10_editor_801C1344, value), 50, 200, row10_editor_font,
                          plain_palette);
    } else {
        const auto first_x = static_cast<std::int32_t>(word_at(rdram, option_x_801C1318, row));
        for (std::int32_t i = 0; i <= last; ++i) {
            queue_editor_text(rdram, ctx, word_at(rdram, option_pictures_801C12EC, i), first_x + 14 * i, 198,
                              option_font, i == value ? highlight : plain_palette);
        }
    }
}

}  // namespace

// Writes the panel's rows into a player's record.
GAME_FUNCTION(store_player_settings) {
    const auto panel = self<SettingsPanel>(rdram);
    const std::uint32_t player = argument(rdram, ctx, 0);
    for (std::int32_t row = 1; row <= value_rows; ++row) {
        player_setting(rdram, player, row - 1).set(panel.value(row).get());
    }
    panel.cursor().set(0);
}

// Shows a player's record on the panel.
GAME_FUNCTION(load_player_settings) {
    const auto panel = self<SettingsPanel>(rdram);
    const std::uint32_t player = argument(rdram, ctx, 0);
    panel.player().set(static_cast<std::uint16_t>(player));
    for (std::int32_t row = 1; row <= value_rows; ++row) {
        panel.value(row).set(player_setting(rdram, player, row - 1).get());
    }
    close_row_zero(panel);
}

// Sets the panel up with its element sprites and player 1's record; the list has an eleventh row
// in the race class that rates tyre wear.
GAME_FUNCTION(init_settings_panel) {
    const auto panel = self<SettingsPanel>(rdram);
    call(rdram, ctx, address::init_sprite_object, window_descriptor_801C1264);
    create_child(rdram, ctx, address::init_settings_cursor_bar, 0x4820);
    create_child(rdram, ctx, address::init_settings_panel_frame, 0x4821);
    if (two_players_in_mode_4(rdram)) {
        create_child(rdram, ctx, address::init_settings_player_tag, 0x4822);
    }
    panel.last_row().set(race_class_s16_8015FC38.get(rdram) == 24 ? 10 : 9);
    call(rdram, ctx, address::load_player_settings, 0u);
    panel.set_callback(address::select_settings_row);
}

// Draws the list for a cursor row and a player: the cursor's row lit, the player's choices in the
// player's palette.
GAME_FUNCTION(draw_settings_panel) {
    const auto panel = self<SettingsPanel>(rdram);
    const auto cursor = static_cast<std::int32_t>(argument(rdram, ctx, 0));
    const std::uint32_t highlight = 3 + argument(rdram, ctx, 1);
    const auto brightness = [&](std::int32_t row) { return cursor == row ? lit : dim; };

    const bool finish = panel.finish_choice().get() == 1;
    queue_shaded_element(rdram, ctx, finish ? finish_lit_801CA46C : finish_plain_801CA474, 260, 202, value_font,
                         finish ? highlight : plain_palette, brightness(0));
    queue_shaded_element(rdram, ctx, finish ? reset_plain_801CA470 : reset_lit_801CA478, 220, 202, value_font,
                         finish ? plain_palette : highlight, brightness(0));

    queue_shaded_element(rdram, ctx, row1_label_801CA47C, 164, 60, label_font, label_palette, brightness(1));
    queue_shaded_element(rdram, ctx, word_at(rdram, row1_values_801C1298, panel.value(1).get()), 264, 60, value_font,
                         highlight, brightness(1));

    for (std::int32_t row = 2; row < value_rows; ++row) {
        const std::int32_t y = 74 + 14 * (row - 2);
        queue_shaded_element(rdram, ctx, word_at(rdram, middle_rows_801C1278, row - 2), 164, y, label_font,
                             label_palette, brightness(row));
        queue_shaded_element(rdram, ctx, word_at(rdram, middle_rows_801C1278, panel.value(row).get()), 280, y,
                             value_font, highlight, brightness(row));
    }

    if (panel.last_row().get() == value_rows) {
        queue_shaded_element(rdram, ctx, row10_label_801CA4A8, 164, 188, label_font, label_palette,
                             brightness(value_rows));
        queue_shaded_element(rdram, ctx, word_at(rdram, row10_values_801C12A0, panel.value(value_rows).get()), 224, 188,
                             value_font, plain_palette, brightness(value_rows));
    }
}

// The list: up and down choose a row, A opens its editor (row 0 finishes or resets), B goes back
// to row 0 (from there it finishes). No row input while the screen fades in.
GAME_FUNCTION(select_settings_row) {
    const auto panel = self<SettingsPanel>(rdram);
    const SettingsScreen screen = parent_of<SettingsScreen>(panel);
    const std::uint32_t pad = panel.player().get();
    const std::int16_t last = panel.last_row().get();
    std::int32_t confirm = 0;
    if (screen.state().get() != SettingsScreen::fading_in) {
        call(rdram, ctx, address::play_menu_sound_for_input, panel.cursor().address(), std::uint32_t(last), pad);
        if (panel.cursor().get() == 0) {
            call(rdram, ctx, address::move_menu_cursor_horizontally, panel.finish_choice().address(), 1u, pad);
        }
        confirm = menu_choice(rdram, ctx, pad);
    }
    const std::int16_t cursor = panel.cursor().get();
    call(rdram, ctx, address::draw_settings_panel, std::uint32_t(cursor), pad);
    const bool value_row = cursor >= 1 && cursor <= last;
    const bool finish = panel.finish_choice().get() == 1;
    if (confirm > 0) {
        if (value_row) {
            open_editor(rdram, ctx, panel);
        } else if (cursor == 0) {
            panel.set_callback(finish ? address::finish_settings_panel : address::reset_player_settings);
        }
    } else if (confirm < 0) {
        if (cursor == 0 && finish) {
            panel.set_callback(address::finish_settings_panel);
        } else if (value_row || cursor == 0) {
            close_row_zero(panel);
        }
    } else if (two_players_in_mode_4(rdram)) {
        offer_player_switch(rdram, ctx, panel);
    }
}

// The row editor: left and right choose the row's value; A keeps it, B restores the one before.
GAME_FUNCTION(edit_settings_value) {
    const auto panel = self<SettingsPanel>(rdram);
    const std::int16_t row = panel.cursor().get();
    const std::uint32_t pad = panel.player().get();
    call(rdram, ctx, address::draw_settings_panel, std::uint32_t(row), pad);
    const std::int32_t last = halfword_at(rdram, last_values_801C1300, row) & 0xFF;
    call(rdram, ctx, address::move_menu_cursor_horizontally, panel.value(row).address(), std::uint32_t(last), pad);
    draw_editor(rdram, ctx, panel, row, last);
    const std::int32_t confirm = menu_choice(rdram, ctx, pad);
    if (confirm != 0) {
        panel.editor().set(0);
        if (confirm < 0) {
            panel.value(row).set(panel.value_before_edit().get());
        }
        panel.set_callback(address::select_settings_row);
    }
    if (panel.animation() != SettingsPanel::no_window) {
        animate_and_draw(rdram, ctx);
    }
}

// Resets the shown record's halfwords 3..9 to the series' defaults at once; halfwords 0..2 stay.
GAME_FUNCTION(reset_player_settings) {
    (void)ctx;
    const auto panel = self<SettingsPanel>(rdram);
    const std::uint32_t player = panel.player().get();
    const auto set_halfword = [&](std::int32_t index, std::int16_t value) {
        panel.value(index + 1).set(value);
        player_setting(rdram, player, index).set(value);
    };
    reset_settings_to_defaults(rdram, series_defaults_801C136C, set_halfword);
    panel.finish_choice().set(1);
    panel.set_callback(address::select_settings_row);
}

// The players are done: the root closes the screen, the shown record is stored and the panel
// stays drawn until the screen goes.
GAME_FUNCTION(finish_settings_panel) {
    const auto panel = self<SettingsPanel>(rdram);
    const SettingsScreen screen = parent_of<SettingsScreen>(panel);
    screen.state().set(static_cast<std::int16_t>(screen.state().get() | SettingsScreen::done));
    call(rdram, ctx, address::store_player_settings, std::uint32_t{panel.player().get()});
    panel.set_callback(address::hold_settings_panel);
    call(rdram, ctx, address::hold_settings_panel);
}

// Keeps the finished panel drawn.
GAME_FUNCTION(hold_settings_panel) {
    const auto panel = self<SettingsPanel>(rdram);
    call(rdram, ctx, address::draw_settings_panel, std::uint32_t(panel.cursor().get()),
         std::uint32_t{panel.player().get()});
}

// Sets the cursor bar up, showing no row yet.
GAME_FUNCTION(init_settings_cursor_bar) {
    const auto bar = self(rdram);
    call(rdram, ctx, address::init_sprite_object, bar_descriptor_801C13BC);
    bar.set_shown(ScreenSprite::nothing_shown);
    bar.set_callback(address::step_settings_cursor_bar);
}

// The cursor bar takes the picture of the panel's cursor row; some rows have none.
GAME_FUNCTION(step_settings_cursor_bar) {
    const auto bar = self(rdram);
    const auto row = static_cast<std::uint16_t>(panel_of(bar).cursor().get());
    if (row != bar.shown()) {
        bar.set_shown(row);
        bar.start_animation(halfword_at(rdram, bar_pictures_801C13D0, row));
    }
    if (bar.animation() != SettingsPanel::no_window) {
        animate_and_draw(rdram, ctx);
    }
}

// Sets the panel's frame up.
GAME_FUNCTION(init_settings_panel_frame) {
    const auto frame = self(rdram);
    call(rdram, ctx, address::init_sprite_object, bar_descriptor_801C13BC);
    frame.set_layer(0);
    frame.start_animation(frame_picture);
    frame.set_callback(address::step_settings_panel_frame);
}

// Animates the frame and draws it.
GAME_FUNCTION(step_settings_panel_frame) { animate_and_draw(rdram, ctx); }

// Sets the player tag up, showing no player yet.
GAME_FUNCTION(init_settings_player_tag) {
    const auto tag = self<SettingsPanel>(rdram);
    tag.player().set(0xFFFF);
    call(rdram, ctx, address::init_sprite_object, player_tag_descriptor_801C13E8);
    tag.set_callback(address::step_settings_player_tag);
}

// The tag names the player whose record the panel shows.
GAME_FUNCTION(step_settings_player_tag) {
    const auto tag = self<SettingsPanel>(rdram);
    const std::uint16_t player = panel_of(tag).player().get();
    if (player != tag.player().get()) {
        tag.player().set(player);
        tag.start_animation(static_cast<std::uint16_t>(first_player_tag + player));
    }
    animate_and_draw(rdram, ctx);
}

// Sets up the marker of the edited row.
GAME_FUNCTION(init_settings_edit_marker) {
    const auto marker = self(rdram);
    call(rdram, ctx, address::init_sprite_object, edit_marker_descriptor_801C13FC);
    marker.set_alpha(128);
    marker.start_animation(static_cast<std::uint16_t>(first_edit_marker + panel_of(marker).cursor().get()));
    marker.set_callback(address::step_settings_edit_marker);
}

// The marker goes once the editor has closed.
GAME_FUNCTION(step_settings_edit_marker) {
    const auto marker = self(rdram);
    if (panel_of(marker).editor().get() != SettingsPanel::editor_open) {
        marker.set_callback(address::kill_current_object);
    }
    animate_and_draw(rdram, ctx);
}
