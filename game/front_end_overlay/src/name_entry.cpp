// The name entry of a new record (and of a pak save slot), in address order: up to three letters
// picked on a letter grid with the first pad, shown in the slot display above it, then a short
// wait, the fade, and the four name bytes handed to the creating object through its word +0x1C
// (-1 while it waits). Beside it the notice that lists the new records.

#include "front_end.h"
#include "game/boot.h"
#include "game/input.h"

namespace {

using namespace game;
using namespace game::front_end;

// The name-entry object (also the grid cursor's sprite): the cursor's cell, the letters committed
// (4 once finished) and the name buffer, whose byte after the letters is the letter under the
// cursor; its wait word times the confirmation.
class NameEntry : public ScreenSprite {
public:
    using ScreenSprite::ScreenSprite;
    static constexpr std::int16_t finished = 4;
    Field<std::int16_t> column() const { return field<std::int16_t>(0x120); }
    Field<std::int16_t> row() const { return field<std::int16_t>(0x122); }
    Field<std::int16_t> length() const { return field<std::int16_t>(0x124); }
    std::uint32_t name() const { return address() + 0x128; }
    Field<std::uint32_t> name_word() const { return field<std::uint32_t>(0x128); }
    Field<std::uint8_t> name_byte(std::int32_t index) const {
        return field<std::uint8_t>(0x128 + static_cast<std::uint32_t>(index));
    }
};

// The object that created the entry waits while its word holds this.
constexpr std::int32_t no_name_yet = -1;

// The grid's layout, which the screen's start writes into the overlay's memory.
inline constexpr GlobalS16 name_grid_last_column_s16_801CB460{0x801CB460};
inline constexpr GlobalS16 name_grid_last_row_s16_801CB462{0x801CB462};
inline constexpr GlobalS16 name_grid_left_s16_801CB464{0x801CB464};
inline constexpr GlobalS16 name_grid_top_s16_801CB466{0x801CB466};
constexpr std::int32_t cell_width = 22;
constexpr std::int32_t cell_height = 26;
// Four rows of eleven letters per language.
constexpr std::uint32_t grid_letters_801C9040 = 0x801C9040;
constexpr std::uint32_t empty_name_format_801CB0B8 = 0x801CB0B8;
constexpr std::uint32_t cursor_descriptor_801C902C = 0x801C902C;
constexpr std::uint16_t cursor_animation = 229;
constexpr std::int32_t confirm_time = 30000;

bool on_end_key(const std::uint8_t* rdram, const NameEntry& entry) {
    return entry.column().get() == name_grid_last_column_s16_801CB460.get(rdram) &&
           entry.row().get() == name_grid_last_row_s16_801CB462.get(rdram);
}

void place_on_cell(const std::uint8_t* rdram, const NameEntry& entry) {
    entry.set_x(entry.column().get() * cell_width + name_grid_left_s16_801CB464.get(rdram));
    entry.set_y(name_grid_top_s16_801CB466.get(rdram) - entry.row().get() * cell_height);
}

std::uint8_t letter_under_cursor(const std::uint8_t* rdram, const NameEntry& entry) {
    return load<std::uint8_t>(rdram, grid_letters_801C9040 + 44u * language_u16_80093790.get(rdram) +
                                         11u * static_cast<std::uint32_t>(entry.row().get()) +
                                         static_cast<std::uint32_t>(entry.column().get()));
}

// The screen's sprites: descriptor, animation, and one layer up.
struct EntrySprite {
    std::uint32_t descriptor;
    std::uint16_t animation;
    bool raised = false;
};
constexpr EntrySprite title_sprite{0x801C8FDC, 276};
constexpr EntrySprite panel_sprite{0x801C8FF0, 122};
constexpr EntrySprite panel_top_sprite{0x801C8FF0, 374, true};
constexpr EntrySprite letters_sprite{0x801C9018, 121};

void init_entry_sprite(std::uint8_t* rdram, vantor::RegisterContext* ctx, const EntrySprite& spec) {
    const ScreenSprite sprite = start_sprite(rdram, ctx, spec.descriptor, spec.animation, address::name_entry_sprite_step);
    if (spec.raised) {
        sprite.set_layer(static_cast<std::uint16_t>(sprite.layer() + 1));
    }
}

constexpr Member screen_sprites[] = {
    {address::init_main_item_sprite, 0x5001}, {address::init_name_entry_title, 0x5002},
    {address::init_name_entry_panel, 0x5010}, {address::init_name_entry_panel_top, 0x5011},
    {address::init_name_entry_letters, 0x5012},
};

// The slot display: the name as entered, with the glyph of an empty slot where it ends.
constexpr std::uint32_t slot_descriptor_801C90C4 = 0x801C90C4;
constexpr std::uint8_t empty_slot_glyph = 103;  // + the language
std::uint32_t display_text(const GameObject& cursor) { return cursor.address() + 0x120; }

// The new records' lines: the record flags in the order listed; of the last three only the first
// set is listed.
struct NoticeLine {
    std::uint16_t flag;
    std::uint32_t text;
};
constexpr NoticeLine every_record[] = {{0x0004, 54}, {0x0100, 55}, {0x0400, 56}};
constexpr NoticeLine first_record[] = {{0x0008, 57}, {0x0200, 58}, {0x0800, 59}};

void queue_notice_line(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t text, std::int32_t& y) {
    const LanguageElement line = localised(rdram, text);
    queue_element(rdram, ctx, line.element(), line.x(), y, 8, 3);
    y += 8;
}

}  // namespace

// Draws a sprite of the name-entry screen.
GAME_FUNCTION(name_entry_sprite_step) { animate_and_draw(rdram, ctx); }

// The screen's title.
GAME_FUNCTION(init_name_entry_title) { init_entry_sprite(rdram, ctx, title_sprite); }

// The letter grid's panel.
GAME_FUNCTION(init_name_entry_panel) { init_entry_sprite(rdram, ctx, panel_sprite); }

// The panel's top, one layer higher.
GAME_FUNCTION(init_name_entry_panel_top) { init_entry_sprite(rdram, ctx, panel_top_sprite); }

// The letter grid.
GAME_FUNCTION(init_name_entry_letters) { init_entry_sprite(rdram, ctx, letters_sprite); }

// Opens the name entry: its sprites, the grid of the language, the name to start from (empty, or
// the creator's), the cursor and the slot display, fading in.
GAME_FUNCTION(start_name_entry_screen) {
    for (const Member& member : screen_sprites) {
        create_unparented(rdram, ctx, member.step, member.id);
    }
    const bool first_language = language_u16_80093790.get(rdram) == 0;
    name_grid_last_column_s16_801CB460.set(rdram, first_language ? 9 : 10);
    name_grid_last_row_s16_801CB462.set(rdram, 3);
    name_grid_left_s16_801CB464.set(rdram, first_language ? 45 : 34);
    name_grid_top_s16_801CB466.set(rdram, 112);

    const auto entry = self<NameEntry>(rdram);
    const auto creator = parent_of<GameObject>(entry);
    if (creator.wait() == no_name_yet) {
        entry.length().set(0);
        call(rdram, ctx, address::game_sprintf, entry.name(), empty_name_format_801CB0B8);
        entry.column().set(0);
        entry.row().set(0);
    } else {
        const auto name = static_cast<std::uint32_t>(creator.wait());
        std::int16_t length = 0;
        while (length < 4 && ((name >> (24 - 8 * length)) & 0xFF) != 0) {
            ++length;
        }
        entry.length().set(length);
        entry.name_word().set(name);
        creator.set_wait(no_name_yet);
        entry.column().set(9);
        entry.row().set(3);
    }
    call(rdram, ctx, address::init_sprite_object, cursor_descriptor_801C902C);
    place_on_cell(rdram, entry);
    entry.start_animation(cursor_animation);
    create_child(rdram, ctx, address::init_name_entry_cursor, 0x5020);
    fade_in(rdram, ctx);
    entry.set_callback(address::name_entry_wait_fade);
}

// Shows the cursor until the fade-in has ended.
GAME_FUNCTION(name_entry_wait_fade) {
    animate_and_draw(rdram, ctx);
    if (fade_is(rdram, fade_idle)) {
        self<GameObject>(rdram).set_callback(address::run_name_entry);
    }
}

// Moves the cursor over the grid; A takes the letter under it (on the end key it finishes the
// name), B takes the last letter back. After three letters only the end key is left.
GAME_FUNCTION(run_name_entry) {
    const auto entry = self<NameEntry>(rdram);
    call(rdram, ctx, address::move_menu_cursor_horizontally_first_pad, entry.column().address(),
         static_cast<std::uint32_t>(name_grid_last_column_s16_801CB460.get(rdram) & 0xFF));
    call(rdram, ctx, address::play_menu_sound_for_input_first_pad, entry.row().address(),
         static_cast<std::uint32_t>(name_grid_last_row_s16_801CB462.get(rdram) & 0xFF));
    const std::int32_t choice = menu_choice(rdram, ctx, 0);
    std::int16_t length = entry.length().get();
    if (choice < 0) {
        entry.name_byte(length).set(0);
        length = static_cast<std::int16_t>(length > 0 ? length - 1 : 0);
    } else if (choice > 0) {
        length = on_end_key(rdram, entry) ? NameEntry::finished : static_cast<std::int16_t>(length + 1);
        // A name handed in with four letters would count on past the buffer: four or more is a
        // finished name.
        if (length >= NameEntry::finished) {
            length = NameEntry::finished;
            entry.set_wait(confirm_time);
            entry.set_callback(address::name_entry_confirm_wait);
        }
    }
    entry.length().set(length);
    if (length >= 3) {
        entry.column().set(name_grid_last_column_s16_801CB460.get(rdram));
        entry.row().set(name_grid_last_row_s16_801CB462.get(rdram));
    }
    place_on_cell(rdram, entry);
    entry.name_byte(length).set(letter_under_cursor(rdram, entry));
    animate_and_draw(rdram, ctx);
}

// Shows the finished name for a while (about three seconds, or until A), then fades out.
GAME_FUNCTION(name_entry_confirm_wait) {
    const auto entry = self<NameEntry>(rdram);
    entry.set_wait(entry.wait() - frame_time_s16_800DB24A.get(rdram));
    if (entry.wait() > 0 && (pad_pressed_u16_800F1410[0].get(rdram) & pad_a) == 0) {
        return;
    }
    fade_out(rdram, ctx);
    entry.set_callback(address::name_entry_release_flow);
}

// Once the fade covers the screen, hands the four name bytes to the creating object.
GAME_FUNCTION(name_entry_release_flow) {
    (void)ctx;
    if (!fade_is(rdram, fade_covered)) {
        return;
    }
    const auto entry = self<NameEntry>(rdram);
    parent_of<GameObject>(entry).set_wait(static_cast<std::int32_t>(entry.name_word().get()));
    entry.set_callback(address::name_entry_idle_step);
}

// The finished entry waits for its creator to remove it.
GAME_FUNCTION(name_entry_idle_step) {
    (void)rdram;
    (void)ctx;
}

// The slot display's underline sprite.
GAME_FUNCTION(init_name_entry_cursor) {
    start_sprite(rdram, ctx, slot_descriptor_801C90C4, cursor_animation, address::name_entry_cursor_step);
}

// Shows the name as entered (blinking once finished) and underlines the next slot.
GAME_FUNCTION(name_entry_cursor_step) {
    const auto cursor = self(rdram);
    const auto entry = parent_of<NameEntry>(cursor);
    const std::int16_t length = entry.length().get();
    const std::uint16_t language = language_u16_80093790.get(rdram);
    std::uint32_t at = display_text(cursor);
    for (std::int32_t i = 0; i <= length; ++i) {
        const std::uint8_t letter = entry.name_byte(i).get();
        if (letter == 0) {
            store<std::uint8_t>(rdram, at++,
                                static_cast<std::uint8_t>(empty_slot_glyph + (language <= 2 ? language : 0)));
            break;
        }
        store<std::uint8_t>(rdram, at++, letter);
    }
    store<std::uint8_t>(rdram, at, 0);
    const bool blink = length >= NameEntry::finished && (retrace_count_u32_800F1318.get(rdram) & 4) != 0;
    queue_element(rdram, ctx, display_text(cursor), 216, 62, 6, blink ? 8 : 5);
    if (length < NameEntry::finished) {
        cursor.set_x(208.0 + 16.0 * length);
        animate_and_draw(rdram, ctx);
    }
}

// The new-record notice waits two frames before it shows.
GAME_FUNCTION(start_new_record_notice) {
    (void)ctx;
    self<GameObject>(rdram).set_callback(address::new_record_notice_delay);
}

// The notice's second frame.
GAME_FUNCTION(new_record_notice_delay) {
    (void)ctx;
    self<GameObject>(rdram).set_callback(address::draw_new_record_notice);
}

// Lists the new records, one line each from y 52 down.
GAME_FUNCTION(draw_new_record_notice) {
    const std::uint16_t flags = record_flags_u16_8015FD1C.get(rdram);
    std::int32_t y = 52;
    for (const NoticeLine& line : every_record) {
        if ((flags & line.flag) != 0) {
            queue_notice_line(rdram, ctx, line.text, y);
        }
    }
    for (const NoticeLine& line : first_record) {
        if ((flags & line.flag) != 0) {
            queue_notice_line(rdram, ctx, line.text, y);
            break;
        }
    }
}

// A hint with the object's two texts (no step shows it).
GAME_FUNCTION(draw_name_entry_hint) {
    const auto hint = self<GameObject>(rdram);
    const LanguageElement text = localised(rdram, 60);
    queue_element(rdram, ctx, text.element(), text.x(), text.y(), 8, 3);
    queue_element(rdram, ctx, hint.address() + 0x12C, 32, 72, 0, 0);
    queue_element(rdram, ctx, hint.address() + 0x120, 88, 64, 7, 3);
}
