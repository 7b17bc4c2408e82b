// The controller-pak save screen, in address order: the series in progress goes into one of the
// note's four slots under a four-letter name from the name entry; the note is created by the
// first save, the series part of the image is written, and the flow scans again so that the
// screen comes back with the stored slot. Beside it the menu, record cursor and failure text
// that the three pak screens share.

#include <algorithm>
#include <array>

#include "game/loader.h"
#include "pak_screens.h"

namespace {

using namespace game;
using namespace game::front_end;

constexpr std::array<std::int16_t, 2> save_menu_items = {PakController::save_item, PakController::exit_item};
constexpr std::uint32_t failure_texts_801C1450 = 0x801C1450;
// While the name entry runs, the pak screen's sprites (id group 6) stand still.
constexpr std::uint16_t pak_screen_group = 0x40;
constexpr std::uint32_t series_bytes = 0x200;

constexpr Member save_screen_objects[] = {
    {address::init_pak_first_item_panel, 0x6003}, {address::init_pak_exit_item_panel, 0x6004},
    {address::init_pak_slot_row_0, 0x6011},       {address::init_pak_slot_row_1, 0x6012},
    {address::init_pak_slot_row_2, 0x6013},       {address::init_pak_slot_row_3, 0x6014},
};

std::uint32_t read_name(const std::uint8_t* rdram, std::uint32_t address) {
    std::uint32_t word = 0;
    for (std::uint32_t i = 0; i < 4; ++i) {
        word = (word << 8) | load<std::uint8_t>(rdram, address + i);
    }
    return word;
}
void write_name(std::uint8_t* rdram, std::uint32_t address, std::uint32_t word) {
    for (std::uint32_t i = 0; i < 4; ++i) {
        store<std::uint8_t>(rdram, address + i, static_cast<std::uint8_t>(word >> (24 - 8 * i)));
    }
}

// A create or write failed (or, once written, the scan follows): the pak screen's sprites move
// again and every screen object goes.
void clear_pak_screen(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    paused_groups_u16_800E87E2.set(rdram, 0);
    kill_ids(rdram, ctx, pak_screen_ids_low, pak_ids_high);
}

}  // namespace

namespace game::front_end {

std::int32_t run_pak_menu(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::span<const std::int16_t> items,
                          const PakMenuSteps& steps) {
    const PakController controller = pak_controller(rdram);
    const auto last = static_cast<std::int16_t>(items.size() - 1);
    call(rdram, ctx, address::play_menu_sound_for_input, controller.menu_cursor().address(),
         static_cast<std::uint32_t>(last), controller.pad());
    const std::int16_t item =
        items[static_cast<std::size_t>(std::clamp(controller.menu_cursor().get(), std::int16_t{0}, last))];
    controller.item().set(item);
    const std::int32_t answer = menu_choice(rdram, ctx, controller.pad());
    if (answer == 0) {
        return 0;
    }
    if (item == PakController::exit_item) {
        controller.set_callback(steps.leave);
    } else if (answer == 1) {
        controller.record_cursor().set(0);
        controller.set_callback(item == PakController::save_item ? steps.save_cursor : steps.load_cursor);
    } else {
        // B on an item jumps to the exit item.
        controller.menu_cursor().set(last);
        controller.item().set(PakController::exit_item);
    }
    return answer;
}

void run_pak_record_cursor(std::uint8_t* rdram, vantor::RegisterContext* ctx, bool usable_only, std::uint32_t confirm,
                           std::uint32_t menu) {
    const PakController controller = pak_controller(rdram);
    call(rdram, ctx, address::play_menu_sound_for_input, controller.record_cursor().address(), 3u, controller.pad());
    const std::int32_t answer = menu_choice(rdram, ctx, controller.pad());
    if (answer == 1 && (!usable_only || pak_record_usable(rdram, controller.record_cursor().get()))) {
        controller.choice().set(0);
        controller.set_callback(confirm);
    } else if (answer == -1) {
        controller.record_cursor().set(PakController::no_record);
        controller.set_callback(menu);
    }
}

void run_pak_failure_text(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t texts,
                          std::uint32_t rescan) {
    const PakController controller = pak_controller(rdram);
    const std::uint32_t text = load<std::uint32_t>(rdram, texts + 4u * language_u16_80093790.get(rdram));
    queue_copied_text(rdram, ctx, text, 64, 142, 7, 3);
    if (fade_is(rdram, fade_idle) && menu_choice(rdram, ctx, controller.pad()) != 0) {
        controller.set_callback(rescan);
    }
}

void start_pak_failure_text(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t step) {
    fast_fade_in(rdram, ctx);
    prerace_state_s16_800E8882.set(rdram, 0);
    pak_controller(rdram).set_callback(step);
    call(rdram, ctx, step);
}

}  // namespace game::front_end

// The save screen: its objects, the menu on its first item, no slot chosen; it fades in.
GAME_FUNCTION(start_pak_save_screen) {
    start_pak_screen(rdram, ctx, PakController::save_screen, save_screen_objects, address::pak_save_wait_fade);
}

// Input waits for the fade-in.
GAME_FUNCTION(pak_save_wait_fade) {
    (void)ctx;
    wait_fade_then(rdram, address::run_pak_save_menu);
}

// The save and exit items.
GAME_FUNCTION(run_pak_save_menu) {
    run_pak_menu(
        rdram, ctx, save_menu_items,
        {address::run_pak_save_slot_cursor, address::run_pak_save_slot_cursor, address::leave_pak_save_screen});
}

// Any slot may take the series, empty or not.
GAME_FUNCTION(run_pak_save_slot_cursor) {
    run_pak_record_cursor(rdram, ctx, false, address::confirm_pak_save_slot, address::run_pak_save_menu);
}

// Save here? The answer starts on no.
GAME_FUNCTION(confirm_pak_save_slot) {
    const PakController controller = pak_controller(rdram);
    const std::int32_t answer = ask_yes_no(rdram, ctx, controller, save_question_entry);
    if (answer == 1) {
        controller.set_callback(address::start_pak_save_name_entry);
    } else if (answer == 0) {
        controller.set_callback(address::run_pak_save_slot_cursor);
    }
}

// The name entry, offered the slot's old name when it holds a usable series.
GAME_FUNCTION(start_pak_save_name_entry) {
    const PakController controller = pak_controller(rdram);
    const std::int16_t slot = controller.record_cursor().get();
    controller.set_wait(pak_record_usable(rdram, slot)
                            ? static_cast<std::int32_t>(read_name(rdram, pak_slot(rdram, slot).name()))
                            : PakController::no_name);
    paused_groups_u16_800E87E2.set(rdram, pak_screen_group);
    create_child(rdram, ctx, address::start_name_entry_screen, name_entry_ids_low);
    controller.set_callback(address::store_pak_save_slot);
}

// Once the name is there, the slot takes the series and the image goes to the pak (all of it
// when the note is still to be created).
GAME_FUNCTION(store_pak_save_slot) {
    const PakController controller = pak_controller(rdram);
    prerace_state_s16_800E8882.set(rdram, -1);
    if (controller.wait() == PakController::no_name) {
        return;
    }
    const PakSeriesSlot slot = pak_slot(rdram, controller.record_cursor().get());
    slot.car().set(player_model_u16_800E8850[0].get(rdram));
    slot.next_race().set(static_cast<std::uint16_t>(event_number_s16_800E886A.get(rdram)));
    slot.kind().set(static_cast<std::uint16_t>(game_sub_mode_s16_800E884E.get(rdram) | PakSeriesSlot::stored_kind));
    slot.variant().set(variant_marker_u16_800E886E.get(rdram));
    write_name(rdram, slot.name(), static_cast<std::uint32_t>(controller.wait()));
    const std::uint32_t packed_sum = call(rdram, ctx, address::pack_pak_slot_data, slot.data(), 0u);
    slot.checksum().set(static_cast<std::uint16_t>(packed_sum + slot_header_sum(slot)));
    kill_ids(rdram, ctx, name_entry_ids_low, name_entry_ids_high);
    const bool create = pak_note_missing_u16_801CB420.get(rdram) != 0;
    controller.request().set_transfer(pak_note_image_801CB120, 0,
                                      static_cast<std::int32_t>(create ? pak_note_bytes : series_bytes));
    controller.set_callback(create ? address::send_pak_create_note_request : address::send_pak_write_slots_request);
}

// Creates the game's note.
GAME_FUNCTION(send_pak_create_note_request) {
    send_pak_request(rdram, ctx, pak_controller(rdram), PakRequest::create, address::handle_pak_create_note_result);
}

// Created: the whole image is written; failed: the failure text.
GAME_FUNCTION(handle_pak_create_note_result) {
    on_pak_answer(rdram, [&](bool created) {
        if (created) {
            pak_controller(rdram).set_callback(address::send_pak_write_slots_request);
        } else {
            clear_pak_screen(rdram, ctx);
            pak_controller(rdram).set_callback(address::start_pak_save_failure_message);
        }
    });
}

// Writes the image.
GAME_FUNCTION(send_pak_write_slots_request) {
    send_pak_request(rdram, ctx, pak_controller(rdram), PakRequest::write, address::handle_pak_write_slots_result);
}

// Written: the pak is scanned again; failed: the failure text.
GAME_FUNCTION(handle_pak_write_slots_result) {
    on_pak_answer(rdram, [&](bool written) {
        clear_pak_screen(rdram, ctx);
        pak_controller(rdram).set_callback(written ? address::send_pak_save_find_request
                                                   : address::start_pak_save_failure_message);
    });
}

// The failure text fades in; the mode menu will ask to save again before it is left.
GAME_FUNCTION(start_pak_save_failure_message) {
    start_pak_failure_text(rdram, ctx, address::run_pak_save_failure_message);
}

// The failure text until A or B, then the scan again.
GAME_FUNCTION(run_pak_save_failure_message) {
    run_pak_failure_text(rdram, ctx, failure_texts_801C1450, address::send_pak_save_find_request);
}

// The exit item: the screen fades out.
GAME_FUNCTION(leave_pak_save_screen) { fade_out_then(rdram, ctx, address::finish_pak_save_screen); }

// Once covered, the visit ends with the cancel answer.
GAME_FUNCTION(finish_pak_save_screen) { finish_pak_visit(rdram, ctx, false); }
