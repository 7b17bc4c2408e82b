// A second layout of the settings panel, in address order: one panel object per player, both
// working at once, each editing its player's setting record and marking its player ready on row
// 0 (a bit in its parent's state). The values are drawn as one-character texts in rows. The
// overlay creates no such panel; a creator sets the fields of SplitPanel up and clears the
// parent's 0xFF once input may begin.
//
// Kept as the game has it: row 2 is drawn from the record's first halfword but edited in the
// halfword before it, which is neither drawn nor stored; rows 3..10 draw and edit the record's
// halfwords 0..7, so row 3 shows the same value as row 2.

#include "front_end.h"
#include "game/input.h"

namespace {

using namespace game;
using namespace game::front_end;

class SplitPanel : public ScreenSprite {
public:
    using ScreenSprite::ScreenSprite;

    // The player's ready bit, 1 or 2; the pad and the record are this minus 1.
    Field<std::uint16_t> ready_bit() const { return field<std::uint16_t>(0x22); }
    // The halfword behind row `row` (2..10), and the record's halfword i.
    Field<std::int16_t> row_value(std::int32_t row) const {
        return field<std::int16_t>(0x11C + 2 * static_cast<std::uint32_t>(row));
    }
    Field<std::int16_t> record_value(std::int32_t i) const {
        return field<std::int16_t>(0x122 + 2 * static_cast<std::uint32_t>(i));
    }
    Field<std::int16_t> cursor() const { return field<std::int16_t>(0x140); }
    // 9 or 10, also the last row index; 9 draws one more text below row 10.
    Field<std::uint16_t> layout() const { return field<std::uint16_t>(0x142); }
    std::int32_t last_row() const { return layout().get() & 0xFF; }
    std::uint32_t pad() const { return ready_bit().get() - 1u; }
};

constexpr std::int32_t record_halfwords = 10;
constexpr std::uint32_t not_taking_input = 0xFF;
constexpr std::uint16_t a_or_b = 0xC000;
constexpr std::uint32_t font = 13;
constexpr std::uint32_t plain_palette = 2;

constexpr std::uint32_t choice_texts_801C1114 = 0x801C1114;
// Word (row - 2) holds the last choice of row `row` in its low byte.
constexpr std::uint32_t last_choices_801C11A0 = 0x801C11A0;
constexpr std::uint32_t header_texts[] = {0x801C11C8, 0x801C11CC};
constexpr std::uint32_t row2_first_801C11D0 = 0x801C11D0;
constexpr std::uint32_t row2_second_801C11D4 = 0x801C11D4;
constexpr std::uint32_t tenth_values_801C11D8 = 0x801C11D8;
constexpr std::uint32_t series_defaults_801C11EC = 0x801C11EC;

std::int32_t last_choice(const std::uint8_t* rdram, std::int32_t row) {
    return static_cast<std::int32_t>(
        load<std::uint32_t>(rdram, last_choices_801C11A0 + 4 * static_cast<std::uint32_t>(row - 2)) & 0xFF);
}

bool pressed_a_or_b(const std::uint8_t* rdram, const SplitPanel& panel) {
    return (pad_pressed_u16_800F1410[panel.pad()].get(rdram) & a_or_b) != 0;
}

void draw(std::uint8_t* rdram, vantor::RegisterContext* ctx, const SplitPanel& panel, std::uint32_t lit,
          std::uint32_t dim) {
    call(rdram, ctx, address::draw_split_settings_panel, panel.pad(), lit, dim);
}

}  // namespace

// Draws the choices 0..last of one value row, the chosen one in the pad's palette.
GAME_FUNCTION(draw_settings_choice_row) {
    const auto [pad, last, value, x, y, brightness] =
        arguments<std::uint32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::uint32_t>(rdram, ctx);
    for (std::int32_t i = 0; i <= last; ++i) {
        const std::uint32_t text =
            load<std::uint32_t>(rdram, choice_texts_801C1114 + 4 * static_cast<std::uint32_t>(i));
        queue_shaded_text(rdram, ctx, text, x + 8 * i, y, font, i == value ? 3 + pad : plain_palette, brightness);
    }
}

// Draws a pad's panel: the row under the cursor with the first brightness, the others with the
// second.
GAME_FUNCTION(draw_split_settings_panel) {
    const auto [pad, lit, dim] = arguments<std::uint32_t, std::uint32_t, std::uint32_t>(rdram, ctx);
    const auto panel = self<SplitPanel>(rdram);
    const std::int16_t cursor = panel.cursor().get();
    const auto brightness = [&](std::int32_t row) { return cursor == row ? lit : dim; };
    const bool nine_rows = panel.layout().get() == 9;
    const double x = panel.x();
    const auto left = static_cast<std::int32_t>(x + 37.0);
    const std::int32_t top = nine_rows ? 54 : 62;
    const std::uint32_t highlight = 3 + pad;

    const std::int32_t header_x = left + (panel.ready_bit().get() == 2 ? 8 : 0);
    for (std::int32_t row = 0; row < 2; ++row) {
        queue_shaded_text(rdram, ctx, header_texts[row], header_x, top + 16 * row, font, highlight, brightness(row));
    }
    const bool first = panel.record_value(0).get() == 0;
    queue_shaded_text(rdram, ctx, row2_first_801C11D0, left - 8, top + 32, font, first ? highlight : plain_palette,
                      brightness(2));
    queue_shaded_text(rdram, ctx, row2_second_801C11D4, left + 24, top + 32, font, first ? plain_palette : highlight,
                      brightness(2));
    std::int32_t y = top + 32;
    for (std::int32_t row = 3; row <= 10; ++row) {
        y += 16;
        call(rdram, ctx, address::draw_settings_choice_row, pad, static_cast<std::uint32_t>(last_choice(rdram, row)),
             static_cast<std::int32_t>(panel.row_value(row).get()), left, y, brightness(row));
    }
    if (nine_rows) {
        const std::uint32_t text = tenth_values_801C11D8 + 2 * static_cast<std::uint32_t>(panel.record_value(9).get());
        queue_shaded_text(rdram, ctx, text, static_cast<std::int32_t>(x + 24.0), y + 20, font, plain_palette,
                          brightness(10));
    }
}

// Edits a player's panel: rows and values with the player's pad; A or B on row 0 makes the player
// ready, A on row 1 resets, and A or B elsewhere goes back to row 0.
GAME_FUNCTION(edit_split_settings_panel) {
    const auto panel = self<SplitPanel>(rdram);
    const std::uint32_t pad = panel.pad();
    call(rdram, ctx, address::play_menu_sound_for_input, panel.cursor().address(),
         static_cast<std::uint32_t>(panel.last_row()), pad);
    const std::int16_t row = panel.cursor().get();
    if (row >= 2 && row <= 10) {
        call(rdram, ctx, address::move_menu_cursor_horizontally, panel.row_value(row).address(),
             static_cast<std::uint32_t>(last_choice(rdram, row)), pad);
    }
    draw(rdram, ctx, panel, 255, 128);
    const SettingsScreen parent = parent_of<SettingsScreen>(panel);
    const auto ready_bits = static_cast<std::uint16_t>(parent.state().get());
    if (ready_bits != not_taking_input && pressed_a_or_b(rdram, panel)) {
        const bool a = (pad_pressed_u16_800F1410[pad].get(rdram) & pad_a) != 0;
        if (row == 0) {
            for (std::int32_t i = 0; i < record_halfwords; ++i) {
                player_setting(rdram, pad, i).set(panel.record_value(i).get());
            }
            parent.state().set(static_cast<std::int16_t>(ready_bits | panel.ready_bit().get()));
            panel.set_callback(address::wait_split_settings_ready);
        } else if (row == 1 && a) {
            panel.set_callback(address::reset_split_settings);
        } else {
            panel.cursor().set(0);
        }
        play_menu_sound(rdram, ctx, MenuSound::confirm);
    }
    animate_and_draw(rdram, ctx);
}

// A ready player's panel, dimmed; A or B makes the player edit again.
GAME_FUNCTION(wait_split_settings_ready) {
    const auto panel = self<SplitPanel>(rdram);
    draw(rdram, ctx, panel, 64, 32);
    const SettingsScreen parent = parent_of<SettingsScreen>(panel);
    const auto ready_bits = static_cast<std::uint16_t>(parent.state().get());
    if (ready_bits != 0 && pressed_a_or_b(rdram, panel)) {
        parent.state().set(static_cast<std::int16_t>(ready_bits & ~panel.ready_bit().get()));
        panel.set_callback(address::edit_split_settings_panel);
    }
    animate_and_draw(rdram, ctx);
}

// Resets the player's record halfwords 3..9 to the series' defaults, in the record and on the
// panel.
GAME_FUNCTION(reset_split_settings) {
    const auto panel = self<SplitPanel>(rdram);
    const std::uint32_t pad = panel.pad();
    const auto set_value = [&](std::int32_t i, std::int16_t value) {
        panel.record_value(i).set(value);
        player_setting(rdram, pad, i).set(value);
    };
    reset_settings_to_defaults(rdram, series_defaults_801C11EC, set_value);
    panel.set_callback(address::edit_split_settings_panel);
    animate_and_draw(rdram, ctx);
}
