// The controller-pak settings screen, in address order: a player's car and eleven setting values
// go into one of the note's four settings records and come back from one. A save writes only the
// settings part of the note (all of it when the note is created) and scans again; a load leaves
// the screen. In game mode 4 with two pads START switches to the other player's pak.

#include <array>

#include "game/loader.h"
#include "pak_screens.h"

namespace {

using namespace game;
using namespace game::front_end;

constexpr std::array<std::int16_t, 3> setup_menu_items = {PakController::save_item, PakController::load_item,
                                                          PakController::exit_item};
constexpr std::uint32_t failure_texts_801C146C = 0x801C146C;
constexpr std::int32_t settings_bytes = 0x100;
constexpr std::int32_t settings_offset = 0x200;

constexpr Member setup_screen_objects[] = {
    {address::init_pak_first_item_panel, 0x6004}, {address::init_pak_second_item_panel, 0x6005},
    {address::init_pak_exit_item_panel, 0x6006},  {address::init_pak_setup_row_0, 0x6011},
    {address::init_pak_setup_row_1, 0x6012},      {address::init_pak_setup_row_2, 0x6013},
    {address::init_pak_setup_row_3, 0x6014},
};

PakSettingsRecord chosen_record(std::uint8_t* rdram, const PakController& controller) {
    return pak_setup(rdram, controller.record_cursor().get());
}

// The screen goes and the pak is scanned again once the fade-out covers it.
void rescan_when_covered(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    if (fade_is(rdram, fade_covered)) {
        kill_ids(rdram, ctx, pak_screen_ids_low, pak_ids_high);
        pak_controller(rdram).set_callback(address::send_pak_setup_find_request);
    }
}

// A create or write failed: the screen goes at once for the failure text.
void fail(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    kill_ids(rdram, ctx, pak_screen_ids_low, pak_ids_high);
    pak_controller(rdram).set_callback(address::start_pak_setup_failure_message);
}

}  // namespace

// The settings screen: its objects, the menu on its first item, no record chosen; it fades in.
GAME_FUNCTION(start_pak_setup_screen) {
    pak_controller(rdram).shown_car().set(0);
    start_pak_screen(rdram, ctx, PakController::settings_screen, setup_screen_objects, address::pak_setup_wait_fade);
}

// Input waits for the fade-in.
GAME_FUNCTION(pak_setup_wait_fade) {
    (void)ctx;
    wait_fade_then(rdram, address::run_pak_setup_menu);
}

// The save, load and exit items over the player's own car and settings; START switches player.
GAME_FUNCTION(run_pak_setup_menu) {
    const PakController controller = pak_controller(rdram);
    const std::uint32_t player = controller.pad();
    controller.shown_car().set(player_model_u16_800E8850[player].get(rdram));
    for (std::uint32_t i = 0; i < pak_settings_view_u16_801CB430.count; ++i) {
        pak_settings_view_u16_801CB430[i].set(
            rdram, static_cast<std::uint16_t>(player_setting(rdram, player, static_cast<std::int32_t>(i)).get()));
    }
    const std::int32_t answer = run_pak_menu(
        rdram, ctx, setup_menu_items,
        {address::run_pak_setup_save_cursor, address::run_pak_setup_load_cursor, address::leave_pak_setup_screen});
    if (answer == 0 && call(rdram, ctx, address::run_pak_port_switch_hint) == 1) {
        controller.player().set(static_cast<std::int16_t>(controller.player().get() ^ 1));
        controller.set_callback(address::leave_pak_setup_screen_for_port);
    }
}

// The screen fades out before the other player's pak is scanned.
GAME_FUNCTION(leave_pak_setup_screen_for_port) { fade_out_then(rdram, ctx, address::rescan_pak_setup_port); }

// Once covered, the scan runs on the player's pak.
GAME_FUNCTION(rescan_pak_setup_port) { rescan_when_covered(rdram, ctx); }

// Any record may take the settings.
GAME_FUNCTION(run_pak_setup_save_cursor) {
    run_pak_record_cursor(rdram, ctx, false, address::confirm_pak_setup_save, address::run_pak_setup_menu);
}

// Save here? Yes fills the record and writes the image (all of it when the note is created).
GAME_FUNCTION(confirm_pak_setup_save) {
    const PakController controller = pak_controller(rdram);
    const std::int32_t answer = ask_yes_no(rdram, ctx, controller, save_question_entry);
    if (answer == 0) {
        controller.set_callback(address::run_pak_setup_save_cursor);
        return;
    }
    if (answer != 1) {
        return;
    }
    const PakSettingsRecord record = chosen_record(rdram, controller);
    record.car().set(player_model_u16_800E8850[controller.pad()].get(rdram));
    const std::uint32_t sum = call(rdram, ctx, address::pack_pak_setup_data, record.data(), controller.pad());
    record.checksum().set(static_cast<std::uint16_t>(record.car().get() + sum));
    kill_ids(rdram, ctx, name_entry_ids_low, name_entry_ids_high);
    if (pak_note_missing_u16_801CB420.get(rdram) != 0) {
        controller.request().set_transfer(pak_note_image_801CB120, 0, static_cast<std::int32_t>(pak_note_bytes));
        controller.set_callback(address::send_pak_setup_create_request);
    } else {
        controller.request().set_transfer(pak_settings_records_801CB320, settings_offset, settings_bytes);
        controller.set_callback(address::send_pak_setup_write_request);
    }
}

// Creates the game's note.
GAME_FUNCTION(send_pak_setup_create_request) {
    send_pak_request(rdram, ctx, pak_controller(rdram), PakRequest::create, address::handle_pak_setup_create_result);
}

// Created: the whole image is written; failed: the failure text.
GAME_FUNCTION(handle_pak_setup_create_result) {
    on_pak_answer(rdram, [&](bool created) {
        if (created) {
            pak_controller(rdram).set_callback(address::send_pak_setup_write_request);
        } else {
            fail(rdram, ctx);
        }
    });
}

// Writes the image.
GAME_FUNCTION(send_pak_setup_write_request) {
    send_pak_request(rdram, ctx, pak_controller(rdram), PakRequest::write, address::handle_pak_setup_write_result);
}

// Written: the screen fades out for the scan; failed: the failure text.
GAME_FUNCTION(handle_pak_setup_write_result) {
    on_pak_answer(rdram, [&](bool written) {
        if (written) {
            fast_fade_out(rdram, ctx);
            pak_controller(rdram).set_callback(address::rescan_pak_setup_after_write);
        } else {
            fail(rdram, ctx);
        }
    });
}

// Once covered, the scan shows the written record.
GAME_FUNCTION(rescan_pak_setup_after_write) { rescan_when_covered(rdram, ctx); }

// The failure text fades in; the mode menu will ask to save again before it is left.
GAME_FUNCTION(start_pak_setup_failure_message) {
    start_pak_failure_text(rdram, ctx, address::run_pak_setup_failure_message);
}

// The failure text until A or B, then the scan again.
GAME_FUNCTION(run_pak_setup_failure_message) {
    run_pak_failure_text(rdram, ctx, failure_texts_801C146C, address::send_pak_setup_find_request);
}

// Only a usable record opens the question.
GAME_FUNCTION(run_pak_setup_load_cursor) {
    run_pak_record_cursor(rdram, ctx, true, address::confirm_pak_setup_load, address::run_pak_setup_menu);
}

// Load these settings? Yes takes the record's car and values and leaves.
GAME_FUNCTION(confirm_pak_setup_load) {
    const PakController controller = pak_controller(rdram);
    const std::int32_t answer = ask_yes_no(rdram, ctx, controller, load_question_entry);
    if (answer == 0) {
        controller.set_callback(address::run_pak_setup_load_cursor);
    } else if (answer == 1) {
        const PakSettingsRecord record = chosen_record(rdram, controller);
        player_model_u16_800E8850[controller.pad()].set(rdram, record.car().get());
        call(rdram, ctx, address::unpack_pak_setup_data, record.data(), controller.pad());
        controller.set_callback(address::leave_pak_setup_screen);
    }
}

// The screen fades out.
GAME_FUNCTION(leave_pak_setup_screen) { fade_out_then(rdram, ctx, address::finish_pak_setup_screen); }

// Once covered, the visit ends with the cancel answer.
GAME_FUNCTION(finish_pak_setup_screen) { finish_pak_visit(rdram, ctx, false); }
