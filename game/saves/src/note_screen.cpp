// The note list screen, in address order: a boot-time screen that lists the notes on the pak of
// the player who held START at power-on and deletes the ones the player confirms.

#include "game/addresses.h"
#include "game/call.h"
#include "game/flow.h"
#include "game/graphics.h"
#include "game/input.h"
#include "game/loader.h"
#include "game/objects.h"
#include "game/saves.h"
#include "game/scheduler.h"

namespace game {

namespace {

// Runs the note list screen as a chain of callbacks on one game object, where a step does its work
// and then names its successor. A list request leads to browsing, browsing to a confirm step and
// back, and a confirmed deletion to a fresh list; closing removes the picture and reports the end.
// The steps share a request record and a cursor inside the object. The record's code is both order
// and answer: positive while the request is out, then 0 for success or negative for an error, and
// the waiting steps poll it.
constexpr GlobalU8 start_player_byte_u8_800E8885{0x800E8885};
constexpr std::uint32_t background_left_80094150 = 0x80094150;
constexpr std::uint32_t background_right_80094168 = 0x80094168;
constexpr std::uint32_t hint_delete_80094180 = 0x80094180;
constexpr std::uint32_t hint_back_80094198 = 0x80094198;
constexpr std::uint32_t confirm_question_800941B0 = 0x800941B0;
constexpr std::uint32_t confirm_keys_800941C8 = 0x800941C8;
constexpr std::uint32_t deleting_800941E0 = 0x800941E0;
constexpr std::uint32_t row_number_format_800AA400 = 0x800AA400;
constexpr std::uint32_t note_pages_format_800AA408 = 0x800AA408;
// Indexed by the display set together with the x positions below, so both need an entry for each
// of the sets 0 to 2.
constexpr std::uint32_t free_pages_formats[] = {0x800AA40C, 0x800AA420, 0x800AA434};
constexpr std::int32_t free_pages_x[] = {96, 96, 88};
constexpr std::uint32_t note_rows = 16;
constexpr std::uint16_t button_a = 0x8000;
constexpr std::uint16_t button_b = 0x4000;
constexpr std::uint16_t button_start = 0x1000;
constexpr std::uint16_t picture_kind = 8;
constexpr std::uint32_t picture_object_id = 17;
constexpr std::uint32_t last_picture_object_id = 31;
constexpr std::int16_t list_notes = 11;
constexpr std::int16_t delete_note = 12;

GameObject current(std::uint8_t* rdram) { return {rdram, current_object_u32_800DB5D0.get(rdram)}; }
// The 36-byte record fills +0x120 to +0x143, right below the halfword at +0x144. It is part of the
// screen object, so the object has to live as long as a request is out.
SaveRequest screen_request(const GameObject& screen) {
    return {screen.rdram(), screen.address() + note_screen_request};
}
std::int16_t cursor_of(const GameObject& screen) {
    return load<std::int16_t>(screen.rdram(), screen.address() + note_screen_cursor);
}
// The display set (0..2) picks the pictures and text formats.
std::uint32_t display_set(const std::uint8_t* rdram) { return language_u16_80093790.get(rdram); }
// Odd half-seconds of the retrace count make the selected row blink.
bool blink_phase(const std::uint8_t* rdram) { return (retrace_count_u32_800F1318.get(rdram) & 2) != 0; }
// The mask keeps the index within the four pads: a player number of -1 would read pad 3.
std::uint16_t pressed_by_player(const std::uint8_t* rdram) {
    return pad_pressed_u16_800F1410[static_cast<std::uint32_t>(boot_start_player_s16_800E8884.get(rdram)) & 3].get(
        rdram);
}
// The range test comes first and keeps the index inside the 16 results. A result of 0 means that
// the list request could read the state of this entry.
bool note_present(const std::uint8_t* rdram, std::uint32_t note) {
    return note < note_rows && note_results_s32_800EADA8[note].get(rdram) == 0;
}

// A picture of a table indexed by the display set: 8-byte entries, the picture word first.
void queue_picture(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t table, std::int32_t x,
                   std::int32_t y, std::uint32_t fifth) {
    const std::uint32_t picture = load<std::uint32_t>(rdram, table + 8 * display_set(rdram));
    call(rdram, ctx, address::queue_2d_element, picture, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
         picture_kind, fifth);
}
// The x position is a signed halfword behind the picture word of the same 8-byte entry: for set 2
// it lies at table + 20.
std::int32_t table_x(const std::uint8_t* rdram, std::uint32_t table) {
    return load<std::int16_t>(rdram, table + 8 * display_set(rdram) + 4);
}

// The queue carries only the record's address, so the code and the other fields a request needs
// must be in place before the send. From then on the positive code marks the request as open,
// until the controller thread overwrites it with the answer.
void post_request(std::uint8_t* rdram, vantor::RegisterContext* ctx, const SaveRequest& request, std::int16_t code) {
    request.set_code(code);
    call(rdram, ctx, address::os_send_message, save_request_queue_800F1330, request.address(), 1u);
}

}  // namespace

}  // namespace game

// The screen's picture: a sprite that animates and draws itself every frame.
GAME_FUNCTION(note_screen_picture_step) {
    using namespace game;
    call(rdram, ctx, address::update_sprite_animation, 1u);
    call(rdram, ctx, address::queue_object_draw);
}

// Sets the picture up from its sprite descriptor.
GAME_FUNCTION(note_screen_picture_init) {
    using namespace game;
    call(rdram, ctx, address::init_sprite_object, note_picture_descriptor_800668F0);
    const GameObject picture = current(rdram);
    store<std::uint8_t>(rdram, picture.address() + 0x118, load<std::uint8_t>(rdram, picture.address() + 0x118) | 0x80);
    store<std::uint8_t>(rdram, picture.address() + 0x85, 64);
    store<std::int16_t>(rdram, picture.address() + 0x76, 116);
    picture.set_callback(address::note_screen_picture_step);
}

// Covers the screen, starts the picture and asks for the note list.
GAME_FUNCTION(note_screen_start) {
    using namespace game;
    call(rdram, ctx, address::set_fade_level, 255u, 255u, 255u, 255u);
    call(rdram, ctx, address::create_game_object, address::note_screen_picture_init, picture_object_id, 0u);
    current(rdram).set_callback(address::note_screen_request_list);
}

// Lists the notes on the pak of the player who held START.
GAME_FUNCTION(note_screen_request_list) {
    using namespace game;
    const GameObject screen = current(rdram);
    const SaveRequest request = screen_request(screen);
    request.set_player(boot_start_player_s16_800E8884.get(rdram));
    post_request(rdram, ctx, request, list_notes);
    screen.set_callback(address::note_screen_wait_list);
}

// Waits for the list; a pak that cannot be listed closes the screen.
GAME_FUNCTION(note_screen_wait_list) {
    using namespace game;
    (void)ctx;
    const GameObject screen = current(rdram);
    const std::int16_t code = screen_request(screen).code();
    if (code > 0) {
        return;
    }
    if (code < 0) {
        screen.set_callback(address::note_screen_close);
        return;
    }
    // Only the first list, or one asked for again after an error, comes through here. The list
    // after a successful deletion goes straight to browsing, so the cursor keeps its row.
    fade_state_s16_8015FC0C.set(rdram, 0);
    store<std::int16_t>(rdram, screen.address() + 0x144, 0);
    store<std::int16_t>(rdram, screen.address() + note_screen_cursor, 0);
    screen.set_callback(address::note_screen_browse);
}

// Draws the 16 note rows and the free space; a0 is the cursor, or its one's complement to make
// that row blink.
GAME_FUNCTION(draw_note_list) {
    using namespace game;
    const auto selection = static_cast<std::int32_t>(argument(rdram, ctx, 0));
    // The complement is used instead of a minus sign so that row 0 can blink too: ~0 is -1, while
    // -0 is still 0. Row 3 arrives as -4, and ~(-4) is 3 again.
    const bool blinking = selection < 0;
    const std::int32_t row = blinking ? ~selection : selection;
    const SaveRequest request = screen_request(current(rdram));
    // The text is built on the console's stack because the print and draw calls take console
    // addresses. From 0x18 to 0x58 there are 64 bytes; the longest note title takes 16 + 1 + 4 + 1
    // = 22.
    StackFrame frame{ctx, 0x58};
    const std::uint32_t text = frame.address(0x18);

    queue_picture(rdram, ctx, background_left_80094150, table_x(rdram, background_left_80094150), 24, 3);
    queue_picture(rdram, ctx, background_right_80094168, table_x(rdram, background_right_80094168), 24, 3);
    for (std::uint32_t i = 0; i < note_rows; ++i) {
        // Row 0 is drawn at 34 and row 15 at 184, which puts the free space line, at 194, one step
        // below the last row.
        const std::uint32_t y = 34 + 10 * i;
        std::uint32_t highlight = 0;
        if (static_cast<std::int32_t>(i) == row) {
            highlight = !blinking ? 6 : blink_phase(rdram) ? 1 : 0;
        }
        call(rdram, ctx, address::game_sprintf, text, row_number_format_800AA400, i + 1);
        call(rdram, ctx, address::queue_text, text, 56u, y, 0u, highlight);
        if (!note_present(rdram, i)) {
            continue;
        }
        const std::uint32_t state = note_states_800EABA8 + 32 * i;
        std::uint32_t length = 0;
        // A name that uses all 16 bytes has no ending zero, so the count ends the loop as well.
        // Afterwards `length` is the place where the text goes on.
        for (; length < 16; ++length) {
            const std::uint8_t c = load<std::uint8_t>(rdram, state + NoteDescriptor::name + length);
            if (c == 0) {
                break;
            }
            store<std::uint8_t>(rdram, text + length, c);
        }
        // The name AB with the extension C becomes AB<C; without an extension the mark is left out
        // too.
        if (load<std::uint8_t>(rdram, state + NoteDescriptor::extension) != 0) {
            store<std::uint8_t>(rdram, text + length++, '<');
            for (std::uint32_t k = 0; k < 4; ++k) {
                const std::uint8_t c = load<std::uint8_t>(rdram, state + NoteDescriptor::extension + k);
                if (c == 0) {
                    break;
                }
                store<std::uint8_t>(rdram, text + length++, c);
            }
        }
        store<std::uint8_t>(rdram, text + length, 0);
        call(rdram, ctx, address::queue_text, text, 88u, y, 2u, highlight);
        // Sizes are kept in bytes and a page has 256 of them: a note of 768 bytes shows as 3
        // pages.
        call(rdram, ctx, address::game_sprintf, text, note_pages_format_800AA408,
             load<std::uint32_t>(rdram, state + NoteDescriptor::size) / 256);
        call(rdram, ctx, address::queue_text, text, 248u, y, 0u, highlight);
    }
    const std::uint32_t set = display_set(rdram);
    if (set < 3) {
        const auto free_bytes = load<std::int32_t>(rdram, request.address() + SaveRequest::free_bytes);
        call(rdram, ctx, address::game_sprintf, text, free_pages_formats[set],
             static_cast<std::uint32_t>(free_bytes / 256));
        call(rdram, ctx, address::queue_text, text, static_cast<std::uint32_t>(free_pages_x[set]), 194u, 0u, 0u);
    }
}

// Moves the cursor; A on a present note asks to delete it, B or START leaves.
GAME_FUNCTION(note_screen_browse) {
    using namespace game;
    const GameObject screen = current(rdram);
    // The call gets the cursor's address, with 15 as the last row, so the cursor is read only
    // after it. The player is the low byte of the big-endian halfword at 0x800E8884.
    call(rdram, ctx, address::play_menu_sound_for_input, screen.address() + note_screen_cursor, 15u,
         start_player_byte_u8_800E8885.get(rdram));
    const std::int16_t cursor = cursor_of(screen);
    call(rdram, ctx, address::draw_note_list, static_cast<std::uint32_t>(cursor));
    if (load<std::int32_t>(rdram, screen.address() + note_screen_request + SaveRequest::notes_in_use) > 0) {
        queue_picture(rdram, ctx, hint_delete_80094180, 56, 204, 0);
        queue_picture(rdram, ctx, hint_back_80094198, 88, 214, 0);
    }
    const std::uint16_t pressed = pressed_by_player(rdram);
    if ((pressed & button_a) != 0 && cursor >= 0 && note_present(rdram, static_cast<std::uint32_t>(cursor))) {
        screen.set_callback(address::note_screen_confirm_delete);
    }
    // Tested after A, so when A comes together with B or START the later callback stands and the
    // screen closes.
    if ((pressed & (button_b | button_start)) != 0) {
        screen.set_callback(address::note_screen_close);
    }
}

// Asks again before deleting: A goes back, B deletes the note under the cursor.
GAME_FUNCTION(note_screen_confirm_delete) {
    using namespace game;
    const GameObject screen = current(rdram);
    const std::int16_t cursor = cursor_of(screen);
    call(rdram, ctx, address::draw_note_list, ~static_cast<std::uint32_t>(static_cast<std::int32_t>(cursor)));
    queue_picture(rdram, ctx, confirm_question_800941B0, 88, 204, blink_phase(rdram) ? 0 : 1);
    queue_picture(rdram, ctx, confirm_keys_800941C8, 88, 214, 0);
    const std::uint16_t pressed = pressed_by_player(rdram);
    if ((pressed & button_a) != 0) {
        screen.set_callback(address::note_screen_browse);
    }
    if ((pressed & button_b) != 0) {
        const SaveRequest request = screen_request(screen);
        // A listed note state has the layout of a descriptor, so its address serves without a
        // copy: cursor 2 gives 0x800EABE8. The mask keeps the entry within 0 to 15. The player is
        // not set again, since the deletion works on the pak that the list request mounted.
        request.set_descriptor(note_states_800EABA8 + 32 * (static_cast<std::uint32_t>(cursor) & 0xF));
        post_request(rdram, ctx, request, delete_note);
        screen.set_callback(address::note_screen_wait_delete);
    }
}

// Waits for the deletion, then lists the notes again.
GAME_FUNCTION(note_screen_wait_delete) {
    using namespace game;
    const GameObject screen = current(rdram);
    call(rdram, ctx, address::draw_note_list,
         ~static_cast<std::uint32_t>(static_cast<std::int32_t>(cursor_of(screen))));
    queue_picture(rdram, ctx, deleting_800941E0, table_x(rdram, deleting_800941E0), 204, 0);
    const SaveRequest request = screen_request(screen);
    if (request.code() > 0) {
        return;
    }
    // After a failed deletion the screen starts over with a full list request. The wait that
    // follows puts the cursor back on row 0, or closes the screen if the listing fails as well.
    if (request.code() < 0) {
        screen.set_callback(address::note_screen_request_list);
        return;
    }
    // The entries in memory still describe the deleted note until a list request refills them. The
    // record still holds the player that the first request put there.
    post_request(rdram, ctx, request, list_notes);
    screen.set_callback(address::note_screen_wait_relist);
}

// Waits for the new list.
GAME_FUNCTION(note_screen_wait_relist) {
    using namespace game;
    (void)ctx;
    const GameObject screen = current(rdram);
    const std::int16_t code = screen_request(screen).code();
    // A positive code matches neither branch, so the callback stays and this step runs again. The
    // list is not drawn while its entries are being refilled.
    if (code == 0) {
        screen.set_callback(address::note_screen_browse);
    } else if (code < 0) {
        screen.set_callback(address::note_screen_request_list);
    }
}

// Removes the picture.
GAME_FUNCTION(note_screen_close) {
    using namespace game;
    // The range starts at the id under which the start step created the picture. The screen object
    // itself goes on, as it still has to run the finish step.
    call(rdram, ctx, address::queue_object_kill_range, picture_object_id, last_picture_object_id);
    current(rdram).set_callback(address::note_screen_finish);
}

// Tells the flow the screen is done and ends it.
GAME_FUNCTION(note_screen_finish) {
    using namespace game;
    (void)ctx;
    screen_result_s8_800E8835.set(rdram, note_screen_done);
    fade_state_s16_8015FC0C.set(rdram, 0);
    // The object is ended by its next callback and not by a direct call, so this step finishes
    // while the object still exists.
    current(rdram).set_callback(address::kill_current_object);
}
