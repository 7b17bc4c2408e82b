// The player option grid of the stop zone: three rows of five choices and a row that picks an
// entry of a list, drawn in the player's part of the screen. The pad moves between rows and
// choices; A stores the choices in the player's setting record and ends the grid.

#include "presentation_steps.h"

#include "game/flow.h"
#include "game/input.h"
#include "game/race.h"

namespace {

using namespace game;
using namespace game::presentation;

constexpr std::uint16_t pad_a = 0x8000;
constexpr std::uint16_t pad_up = 0x0800;
constexpr std::uint16_t pad_down = 0x0400;
constexpr std::uint16_t pad_left = 0x0200;
constexpr std::uint16_t pad_right = 0x0100;
constexpr std::uint32_t caption_font = 0;
constexpr std::uint32_t choice_font = 13;
constexpr std::int32_t grid_x = 140;
constexpr std::int32_t list_x = 128;
constexpr std::int32_t row_height = 24;
constexpr std::uint32_t cursor_brightness = 255;
constexpr std::uint32_t other_brightness = 128;
// The list holds ten entries; a stored list value wraps to 0 past them.
constexpr std::int16_t list_entries = 10;

// The pad index counts from 0, so callers pass the player number minus 1; player 1 gets the record
// at the start of the table.
CarSpecification setting_record(std::uint8_t* rdram, std::uint32_t pad) {
    return {rdram, pit_setups_8015FDC8 + CarSpecification::size * pad};
}

// The stored choices of rows 0 to 2.
Field<std::uint16_t> stored_choice(const CarSpecification& record, std::int16_t row) {
    // Callers pass 0 to 2. The default branch serves row 2, so any other row would silently reach
    // the rear load code too.
    switch (row) {
    case 0:
        return record.tyre_model();
    case 1:
        return record.front_load_code();
    default:
        return record.rear_load_code();
    }
}

void queue_shaded(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t text, std::int32_t x, std::int32_t y,
                  std::uint32_t font, std::uint32_t palette, std::uint32_t brightness) {
    call(rdram, ctx, address::queue_2d_element_alpha, text, x, y, font, palette, brightness);
}

void move_cursor(const OptionGrid& grid, std::uint16_t pressed) {
    const std::int16_t row = grid.cursor_row().get();
    // Up wins when up and down are pressed together. Both directions wrap between row 0 and the
    // list row.
    if ((pressed & pad_up) != 0) {
        grid.cursor_row().set(row == 0 ? OptionGrid::list_row : static_cast<std::int16_t>(row - 1));
    } else if ((pressed & pad_down) != 0) {
        grid.cursor_row().set(row == OptionGrid::list_row ? 0 : static_cast<std::int16_t>(row + 1));
    }
    // The row is read again after the move, so left or right pressed in the same frame changes the
    // row just reached.
    const std::int16_t cursor = grid.cursor_row().get();
    const std::int16_t last = cursor == OptionGrid::list_row ? grid.list_last().get() : OptionGrid::last_column;
    // At car level 10 the list's last choice is 0: a single entry, with nothing to step to.
    if (cursor == OptionGrid::list_row && last == 0) {
        return;
    }
    const Field<std::int16_t> choice = grid.choice(cursor);
    // Right and left are tested separately, so within the range pressing both cancels out: from
    // the last choice, right wraps to 0 and left wraps back to the last.
    if ((pressed & pad_right) != 0) {
        // The comparison with >= also brings a choice loaded above the range back to 0.
        choice.set(choice.get() >= last ? 0 : static_cast<std::int16_t>(choice.get() + 1));
    }
    if ((pressed & pad_left) != 0) {
        choice.set(choice.get() <= 0 ? last : static_cast<std::int16_t>(choice.get() - 1));
    }
}

void draw(std::uint8_t* rdram, vantor::RegisterContext* ctx, const OptionGrid& grid) {
    std::int32_t y = screen(grid.top().get());
    const std::int16_t cursor = grid.cursor_row().get();
    // Brightness shows which row the cursor is on, while the palette below shows the chosen column
    // in each row, so choices stay readable in the dimmed rows.
    const auto brightness = [&](std::int16_t row) { return row == cursor ? cursor_brightness : other_brightness; };
    for (std::int16_t row = 0; row < OptionGrid::column_rows; ++row) {
        const Caption row_caption =
            caption(rdram, option_row_captions_u8_8008F20C[static_cast<std::uint32_t>(row)].get(rdram));
        queue_shaded(rdram, ctx, row_caption.text().get(), grid_x, y - 2, caption_font, 0, brightness(row));
        for (std::int16_t column = 0; column <= OptionGrid::last_column; ++column) {
            const std::uint32_t palette = column == grid.choice(row).get() ? 3 : 2;
            queue_shaded(rdram, ctx, option_column_texts_u32_8008F1F8[static_cast<std::uint32_t>(column)].get(rdram),
                         grid_x + 8 * column, y + 8, choice_font, palette, brightness(row));
        }
        y += row_height;
    }
    // By now y has moved down by three row heights, 72, which puts the list under the column rows.
    const Caption list_caption = caption(rdram, option_row_captions_u8_8008F20C[OptionGrid::list_row].get(rdram));
    queue_shaded(rdram, ctx, list_caption.text().get(), list_caption.x().get(), y - 2, caption_font, 0,
                 brightness(OptionGrid::list_row));
    // The choice counts from the first entry offered at the car's level. At level 3 the first
    // entry is 2 and choices 0 to 7 show entries 2 to 9.
    const auto entry = static_cast<std::uint32_t>(grid.first_list_entry().get() + grid.choice(OptionGrid::list_row).get());
    queue_shaded(rdram, ctx, option_list_texts_u32_8008F1D0[entry].get(rdram), list_x, y + 8, choice_font, 2,
                 brightness(OptionGrid::list_row));
}

// A confirm stores the choices; the setting state tells which rows changed.
void confirm(std::uint8_t* rdram, const OptionGrid& grid, std::uint32_t pad) {
    const CarSpecification record = setting_record(rdram, pad);
    const Global<std::int16_t> state = pit_requests_s16_8015FD50[pad];
    stored_choice(record, 0).set(static_cast<std::uint16_t>(grid.choice(0).get()));
    // At level 0 the base is 1, so this runs from 1 to 10; at higher levels it starts at 0.
    auto settings = static_cast<std::int16_t>(grid.choice(OptionGrid::list_row).get() + grid.list_base().get());
    const std::int16_t level = grid.car_level().get();
    // At level 0, choice 0 gives 1 and choice 9 gives 10, which wraps to 0. At level 3, choices 0
    // and 1 both store 4, and only the setting state tells them apart (0 and 1); choice 7 gives 10
    // and wraps to 0.
    std::int16_t list_value = settings == 0 ? static_cast<std::int16_t>(level + 1) : static_cast<std::int16_t>(settings + level);
    if (list_value >= list_entries) {
        list_value = 0;
    }
    record.fuel_class().set(static_cast<std::uint16_t>(list_value));
    // Indexed by row. Row 0 is stored above without a changed bit, so its entry only fills the
    // place.
    constexpr std::int16_t changed_bits[] = {0, setting_state::row_1_changed, setting_state::row_2_changed};
    for (std::int16_t row = 1; row < OptionGrid::column_rows; ++row) {
        const auto chosen = static_cast<std::uint16_t>(grid.choice(row).get());
        // The comparison must come before the store, which overwrites the old value it needs.
        if (stored_choice(record, row).get() != chosen) {
            settings = static_cast<std::int16_t>(settings | changed_bits[row]);
            stored_choice(record, row).set(chosen);
        }
    }
    // One word carries the list number, the changed bits and the confirmed bit. It is written
    // after the record, so the choices are in place once the state says confirmed.
    state.set(rdram, static_cast<std::int16_t>(settings | setting_state::confirmed));
    end_object(grid);
}

}  // namespace

// Fills the grid from the player's setting record and the car's level.
GAME_FUNCTION(init_player_option_grid) {
    (void)ctx;
    const OptionGrid grid = self<OptionGrid>(rdram);
    // The grid must be a child of the race player, whose own parent is the car read below for the
    // level.
    const RacePlayer player = make_parent_current<RacePlayer>(grid);
    const std::uint16_t number = player.player().get();
    grid.player().set(number);
    if (number == 1) {
        grid.top().set(game_mode_s16_800E884C.get(rdram) == 4 ? 24.0 : 96.0);
    } else {
        grid.top().set(128.0);
    }
    const CarSpecification record = setting_record(rdram, number - 1u);
    for (std::int16_t row = 0; row < OptionGrid::column_rows; ++row) {
        // The grid opens on the choices stored last, while the list row starts again at its first
        // entry.
        grid.choice(row).set(static_cast<std::int16_t>(stored_choice(record, row).get()));
    }
    grid.choice(OptionGrid::list_row).set(0);
    const std::uint8_t level = CarObject{rdram, player.parent()}.fuel_gauge_step().get();
    grid.car_level().set(level);
    if (level == 0) {
        grid.list_last().set(9);
        grid.first_list_entry().set(0);
        grid.list_base().set(1);
    } else {
        // The last choice lands on entry 9 at any level from 1 to 10: (level - 1) + (10 - level) =
        // 9.
        grid.list_last().set(static_cast<std::int16_t>(10 - level));
        grid.first_list_entry().set(static_cast<std::int16_t>(level - 1));
        grid.list_base().set(0);
    }
    grid.cursor_row().set(0);
    grid.set_callback(address::step_player_option_grid);
}

// Moves the cursor by the player's pad, draws the grid and confirms on A; a setting state made
// negative from outside ends the grid without storing.
GAME_FUNCTION(step_player_option_grid) {
    const OptionGrid grid = self<OptionGrid>(rdram);
    const std::uint32_t pad = grid.player().get() - 1u;
    const std::uint16_t pressed = pad_pressed_u16_800F1410[pad].get(rdram);
    // Moving before drawing shows the new choice in the same frame, and a confirm stores what was
    // just drawn.
    move_cursor(grid, pressed);
    draw(rdram, ctx, grid);
    // A is tested first, so a press in the frame where the state is negative still stores the
    // choices and replaces that state.
    if ((pressed & pad_a) == 0) {
        if (pit_requests_s16_8015FD50[pad].get(rdram) < 0) {
            end_object(grid);
        }
        return;
    }
    confirm(rdram, grid, pad);
}
