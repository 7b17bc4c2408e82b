// The scans that begin every controller-pak visit, in address order: the record checks, and the
// three flows (series save, series load, player settings) as one family of steps that differ only
// in their rows of the table below. A scan finds the game's note, reads the part of it that the
// flow shows, checks its four records and shows the flow's screen; a missing note gives a blank
// image where the flow may create one, and every pak problem ends in a message screen.

#include <array>

#include "pak_screens.h"

namespace {

using namespace game;
using namespace game::front_end;

// A flow's steps, its read of the note (where its four records land), its screen, and the check
// of its records.
struct PakFlow {
    std::uint32_t find;
    std::uint32_t find_answer;
    std::uint32_t probe;
    std::uint32_t probe_answer;
    std::uint32_t validate;
    // 0: a missing note cannot be created here (message 4).
    std::uint32_t blank_note;
    std::uint32_t screen;
    std::uint32_t records;
    std::int32_t read_offset;
    std::int32_t read_count;
    // The series flows always use player 0's pak; the settings flow keeps the player it has.
    bool player_0;
    // The settings flow's message screen can go back to the scan (on the other player's pak).
    bool message_returns;
    std::uint32_t record_size;
    std::uint32_t check;
    bool (*usable)(std::uint8_t* rdram, std::uint32_t record);
};

// A record that passes its checksum may still hold values that index the screens' tables past
// their ends (cars 1..14, races 0..8, places 0..7): it is kept as it is and offered as unusable.
constexpr std::uint16_t last_car = 14;
constexpr std::uint16_t last_next_race = 8;
constexpr std::uint8_t last_place = 7;
constexpr std::uint32_t place_bytes_offset = 12;
constexpr std::uint32_t place_bytes = 64;

bool car_in_range(std::uint16_t car) { return car >= 1 && car <= last_car; }

bool slot_usable(std::uint8_t* rdram, std::uint32_t address) {
    const PakSeriesSlot slot{rdram, address};
    if (!car_in_range(slot.car().get()) || slot.next_race().get() > last_next_race) {
        return false;
    }
    for (std::uint32_t i = 0; i < place_bytes; ++i) {
        if (load<std::uint8_t>(rdram, slot.data() + place_bytes_offset + i) > last_place) {
            return false;
        }
    }
    return true;
}

bool setup_usable(std::uint8_t* rdram, std::uint32_t address) {
    return car_in_range(load<std::uint16_t>(rdram, address));
}

constexpr PakFlow save_flow{
    .find = address::send_pak_save_find_request,
    .find_answer = address::handle_pak_save_find_result,
    .probe = address::send_pak_save_probe_request,
    .probe_answer = address::handle_pak_save_probe_result,
    .validate = address::check_pak_slots_for_save,
    .blank_note = address::set_up_blank_pak_note_for_save,
    .screen = address::start_pak_save_screen,
    .records = pak_note_image_801CB120,
    .read_offset = 0,
    .read_count = 0x200,
    .player_0 = true,
    .message_returns = false,
    .record_size = PakSeriesSlot::size,
    .check = address::check_pak_slot_record,
    .usable = slot_usable,
};
constexpr PakFlow load_flow{
    .find = address::send_pak_load_find_request,
    .find_answer = address::handle_pak_load_find_result,
    .probe = address::send_pak_load_probe_request,
    .probe_answer = address::handle_pak_load_probe_result,
    .validate = address::check_pak_slots_for_load,
    .blank_note = 0,
    .screen = address::start_pak_load_screen,
    .records = pak_note_image_801CB120,
    .read_offset = 0,
    .read_count = 0x200,
    .player_0 = true,
    .message_returns = false,
    .record_size = PakSeriesSlot::size,
    .check = address::check_pak_slot_record,
    .usable = slot_usable,
};
constexpr PakFlow setup_flow{
    .find = address::send_pak_setup_find_request,
    .find_answer = address::handle_pak_setup_find_result,
    .probe = address::send_pak_setup_probe_request,
    .probe_answer = address::handle_pak_setup_probe_result,
    .validate = address::check_pak_setups,
    .blank_note = address::set_up_blank_pak_note_for_setups,
    .screen = address::start_pak_setup_screen,
    .records = pak_settings_records_801CB320,
    .read_offset = 0x200,
    .read_count = 0x100,
    .player_0 = false,
    .message_returns = true,
    .record_size = PakSettingsRecord::size,
    .check = address::check_pak_setup_record,
    .usable = setup_usable,
};

// The controller thread's answers.
constexpr std::int16_t no_pak = -1;
constexpr std::int16_t new_pak = -2;
constexpr std::int16_t no_note = -5;
constexpr std::int16_t not_a_controller_pak = -10;
// The message codes.
constexpr std::int16_t message_no_pak = 3;
constexpr std::int16_t message_nothing_saved = 4;
constexpr std::int16_t message_no_room = 5;
constexpr std::int16_t message_failure = 7;
constexpr std::int16_t message_rumble_pak = 8;
constexpr std::int32_t note_table_size = 16;

void show_message(std::uint8_t* rdram, vantor::RegisterContext* ctx, const PakFlow& flow, std::int16_t code) {
    const PakController controller = pak_controller(rdram);
    controller.screen_kind().set(code);
    if (flow.message_returns) {
        call(rdram, ctx, address::set_object_step, address::start_pak_message_screen,
             address::leave_pak_setup_screen_for_port);
    } else {
        controller.set_callback(address::start_pak_message_screen);
    }
}

// The pak of the request: the series flows name player 0's each time.
void address_pak(const PakFlow& flow, const PakController& controller) {
    if (flow.player_0) {
        controller.request().set_player(0);
    }
    controller.request().set_descriptor(pak_file_identity_800E88B0);
}

// The settings flow's find keeps the player and descriptor that its entry or a switch left.
void send_find(std::uint8_t* rdram, vantor::RegisterContext* ctx, const PakFlow& flow) {
    const PakController controller = pak_controller(rdram);
    if (flow.player_0) {
        address_pak(flow, controller);
    }
    send_pak_request(rdram, ctx, controller, PakRequest::find, flow.find_answer);
}

void send_probe(std::uint8_t* rdram, vantor::RegisterContext* ctx, const PakFlow& flow) {
    const PakController controller = pak_controller(rdram);
    address_pak(flow, controller);
    send_pak_request(rdram, ctx, controller, PakRequest::probe, flow.probe_answer);
}

// The answers that the find and the probe share: a newly inserted pak is looked at again, no pak
// and any other failure are messages.
void handle_failure(std::uint8_t* rdram, vantor::RegisterContext* ctx, const PakFlow& flow, std::int16_t answer) {
    if (answer == new_pak) {
        pak_controller(rdram).set_callback(flow.find);
    } else {
        show_message(rdram, ctx, flow, answer == no_pak ? message_no_pak : message_failure);
    }
}

void handle_find(std::uint8_t* rdram, vantor::RegisterContext* ctx, const PakFlow& flow) {
    const PakController controller = pak_controller(rdram);
    const PakRequest request = controller.request();
    if (request.pending()) {
        return;
    }
    const std::int16_t answer = request.code();
    if (answer == 0) {
        request.set_transfer(flow.records, flow.read_offset, flow.read_count);
        send_pak_request(rdram, ctx, controller, PakRequest::read, flow.validate);
    } else if (answer == not_a_controller_pak) {
        controller.set_callback(flow.probe);
    } else if (answer == no_note && flow.blank_note == 0) {
        show_message(rdram, ctx, flow, message_nothing_saved);
    } else if (answer == no_note && (request.free_bytes_left() < static_cast<std::int32_t>(pak_note_bytes) ||
                                     request.notes_used() >= note_table_size)) {
        show_message(rdram, ctx, flow, message_no_room);
    } else if (answer == no_note) {
        controller.set_callback(flow.blank_note);
    } else {
        handle_failure(rdram, ctx, flow, answer);
    }
}

void handle_probe(std::uint8_t* rdram, vantor::RegisterContext* ctx, const PakFlow& flow) {
    const PakRequest request = pak_controller(rdram).request();
    if (request.pending()) {
        return;
    }
    if (request.code() == 0) {
        show_message(rdram, ctx, flow, message_rumble_pak);
    } else {
        handle_failure(rdram, ctx, flow, request.code());
    }
}

// After the read: each record is empty, checked (a damaged one is wiped) and, when it passes,
// looked at for values the screens cannot show; then the flow's screen.
void validate(std::uint8_t* rdram, vantor::RegisterContext* ctx, const PakFlow& flow) {
    const PakController controller = pak_controller(rdram);
    const PakRequest request = controller.request();
    if (request.pending()) {
        return;
    }
    if (request.code() < 0) {
        controller.set_callback(flow.find);
        return;
    }
    for (std::uint32_t i = 0; i < pak_record_flags_u8_801CB428.count; ++i) {
        const std::uint32_t record = flow.records + flow.record_size * i;
        std::uint8_t flag = 1;
        if (load<std::uint16_t>(rdram, record) != PakSeriesSlot::empty) {
            flag = static_cast<std::uint8_t>(call(rdram, ctx, flow.check, record));
            if (flag == 0 && !flow.usable(rdram, record)) {
                flag = 1;
            }
        }
        pak_record_flags_u8_801CB428[i].set(rdram, flag);
    }
    pak_note_missing_u16_801CB420.set(rdram, 0);
    controller.set_callback(flow.screen);
}

// No note yet, and room to create it: four empty records on the screen, nothing written until a
// save.
void set_up_blank_note(std::uint8_t* rdram, const PakFlow& flow) {
    for (std::uint32_t i = 0; i < pak_record_flags_u8_801CB428.count; ++i) {
        pak_record_flags_u8_801CB428[i].set(rdram, 1);
    }
    for (std::uint32_t offset = 0; offset < pak_note_bytes; offset += 4) {
        store<std::uint32_t>(rdram, pak_note_image_801CB120 + offset, 0xFFFFFFFF);
    }
    pak_note_missing_u16_801CB420.set(rdram, 1);
    pak_controller(rdram).set_callback(flow.screen);
}

std::uint16_t byte_sum(const std::uint8_t* rdram, std::uint32_t first, std::uint32_t count) {
    std::uint16_t sum = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        sum = static_cast<std::uint16_t>(sum + load<std::uint8_t>(rdram, first + i));
    }
    return sum;
}

constexpr std::uint32_t slot_data_offset = 0x10;
constexpr std::uint32_t slot_checksum_offset = 0x08;

}  // namespace

// Checks a series slot (a0) against its checksum; a damaged one is wiped empty. v0 = 1 when wiped.
GAME_FUNCTION(check_pak_slot_record) {
    const PakSeriesSlot slot{rdram, argument(rdram, ctx, 0)};
    const auto sum =
        static_cast<std::uint16_t>(byte_sum(rdram, slot.data(), PakSeriesSlot::data_bytes) + slot_header_sum(slot));
    if (sum == slot.checksum().get()) {
        set_result(ctx, 0);
        return;
    }
    for (const std::uint32_t offset : slot_header_halfwords) {
        store<std::uint16_t>(rdram, slot.address() + offset, PakSeriesSlot::empty);
    }
    // The data's whole halfwords; its last byte and the two unused bytes keep their values.
    for (std::uint32_t offset = slot_data_offset; offset < slot_data_offset + PakSeriesSlot::data_bytes - 1;
         offset += 2) {
        store<std::uint16_t>(rdram, slot.address() + offset, PakSeriesSlot::empty);
    }
    store<std::uint16_t>(rdram, slot.address() + slot_checksum_offset, 0);
    set_result(ctx, 1);
}

// The series save flow starts with the scan.
GAME_FUNCTION(start_pak_save_flow) {
    (void)ctx;
    pak_controller(rdram).set_callback(address::send_pak_save_find_request);
}

// Asks for the game's note on player 0's pak.
GAME_FUNCTION(send_pak_save_find_request) { send_find(rdram, ctx, save_flow); }

// The note found: its series part is read; missing: a blank image where there is room.
GAME_FUNCTION(handle_pak_save_find_result) { handle_find(rdram, ctx, save_flow); }

// Probes for a rumble pak where no controller pak answered.
GAME_FUNCTION(send_pak_save_probe_request) { send_probe(rdram, ctx, save_flow); }

// The probe's answer.
GAME_FUNCTION(handle_pak_save_probe_result) { handle_probe(rdram, ctx, save_flow); }

// Checks the read slots, then the save screen.
GAME_FUNCTION(check_pak_slots_for_save) { validate(rdram, ctx, save_flow); }

// A blank image for a note still to be created, then the save screen.
GAME_FUNCTION(set_up_blank_pak_note_for_save) {
    (void)ctx;
    set_up_blank_note(rdram, save_flow);
}

// The series load flow starts with the scan, in game mode 1.
GAME_FUNCTION(start_pak_load_flow) {
    (void)ctx;
    game_mode_s16_800E884C.set(rdram, 1);
    pak_controller(rdram).set_callback(address::send_pak_load_find_request);
}

// Asks for the game's note on player 0's pak.
GAME_FUNCTION(send_pak_load_find_request) { send_find(rdram, ctx, load_flow); }

// The note found: its series part is read; missing: nothing to load.
GAME_FUNCTION(handle_pak_load_find_result) { handle_find(rdram, ctx, load_flow); }

// Probes for a rumble pak where no controller pak answered.
GAME_FUNCTION(send_pak_load_probe_request) { send_probe(rdram, ctx, load_flow); }

// The probe's answer.
GAME_FUNCTION(handle_pak_load_probe_result) { handle_probe(rdram, ctx, load_flow); }

// Checks the read slots, then the load screen.
GAME_FUNCTION(check_pak_slots_for_load) { validate(rdram, ctx, load_flow); }

// Checks a settings record (a0) against its checksum; a damaged one is wiped empty. v0 = 1 when
// wiped.
GAME_FUNCTION(check_pak_setup_record) {
    const PakSettingsRecord record{rdram, argument(rdram, ctx, 0)};
    const auto sum =
        static_cast<std::uint16_t>(record.car().get() + byte_sum(rdram, record.data(), PakSettingsRecord::values));
    if (sum == record.checksum().get()) {
        set_result(ctx, 0);
        return;
    }
    record.car().set(PakSettingsRecord::empty);
    for (std::uint32_t i = 0; i < PakSettingsRecord::values; ++i) {
        store<std::uint8_t>(rdram, record.data() + i, 0xFF);
    }
    record.checksum().set(0);
    set_result(ctx, 1);
}

// The settings flow starts with the scan of player 0's pak.
GAME_FUNCTION(start_pak_setup_flow) {
    (void)ctx;
    const PakController controller = pak_controller(rdram);
    controller.request().set_player(0);
    controller.request().set_descriptor(pak_file_identity_800E88B0);
    controller.set_callback(address::send_pak_setup_find_request);
}

// Asks for the game's note on the chosen player's pak.
GAME_FUNCTION(send_pak_setup_find_request) { send_find(rdram, ctx, setup_flow); }

// The note found: its settings part is read; missing: a blank image where there is room.
GAME_FUNCTION(handle_pak_setup_find_result) { handle_find(rdram, ctx, setup_flow); }

// Probes for a rumble pak where no controller pak answered.
GAME_FUNCTION(send_pak_setup_probe_request) { send_probe(rdram, ctx, setup_flow); }

// The probe's answer.
GAME_FUNCTION(handle_pak_setup_probe_result) { handle_probe(rdram, ctx, setup_flow); }

// Checks the read settings records, then the settings screen.
GAME_FUNCTION(check_pak_setups) { validate(rdram, ctx, setup_flow); }

// A blank image for a note still to be created, then the settings screen.
GAME_FUNCTION(set_up_blank_pak_note_for_setups) {
    (void)ctx;
    set_up_blank_note(rdram, setup_flow);
}
