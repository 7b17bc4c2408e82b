// The save request dispatcher and its handlers, in address order.

#include "game/saves.h"

#include "enhancements/game_hooks.h"
#include "game/addresses.h"
#include "game/call.h"
#include "game/flow.h"
#include "game/input.h"
#include "game/serial.h"
#include "halvane/controller_pak.h"

namespace game {

namespace {

constexpr std::uint32_t rdram_start = 0x80000000u;
constexpr std::uint32_t rdram_end = 0x80800000u;
constexpr std::uint32_t eeprom_block_bytes = 8;
constexpr std::uint32_t eeprom_no_response = 8;
constexpr std::uint32_t format_slots = 12;
constexpr std::uint32_t format_slot_blocks = 16;
constexpr std::uint32_t format_slot_bytes = 120;
constexpr std::uint32_t format_header_block = 240;
constexpr std::uint32_t format_header_bytes = 16;
constexpr std::uint32_t pak_invalid_argument = 5;

std::uint32_t eeprom_probe(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    call(rdram, ctx, address::lock_si);
    const std::uint32_t kind = call(rdram, ctx, address::os_eeprom_detect, si_queue_800F1368);
    call(rdram, ctx, address::unlock_si);
    return kind;
}

std::uint32_t eeprom_long_read(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t block,
                               std::uint32_t buffer, std::uint32_t bytes) {
    call(rdram, ctx, address::lock_si);
    const std::uint32_t answer =
        call(rdram, ctx, address::os_eeprom_long_read, si_queue_800F1368, block, buffer, bytes);
    call(rdram, ctx, address::unlock_si);
    return answer;
}

std::uint32_t eeprom_bytes(std::uint32_t kind) {
    return kind == eeprom_16kbit ? 2048u : kind == eeprom_4kbit ? 512u : 0u;
}

// The EEPROM requests 1 to 5 transfer only after the probe reports a 16-Kbit EEPROM. The save
// memory registered for this game is the 4-Kbit one, so they end after the probe; the 16-Kbit
// record paths are not part of this program.
void eeprom_request(std::uint8_t* rdram, vantor::RegisterContext* ctx) { eeprom_probe(rdram, ctx); }

SaveRequest request_of(std::uint8_t* rdram, vantor::RegisterContext* ctx) { return {rdram, argument(rdram, ctx, 0)}; }

// Mounts the request's player's pak; non-zero is the request's result.
std::uint32_t mount(std::uint8_t* rdram, vantor::RegisterContext* ctx, const SaveRequest& request) {
    return call(rdram, ctx, address::mount_pak, static_cast<std::uint32_t>(request.player()),
                mounted_pak_u32_800EABA0.address);
}

std::uint32_t pak(const std::uint8_t* rdram) { return mounted_pak_u32_800EABA0.get(rdram); }

// Fills the request's free bytes, and its note counts, from the mounted pak.
std::uint32_t report_free_bytes(std::uint8_t* rdram, vantor::RegisterContext* ctx, const SaveRequest& request) {
    return call(rdram, ctx, address::os_pfs_free_blocks, pak(rdram), request.address() + SaveRequest::free_bytes);
}
std::uint32_t report_note_counts(std::uint8_t* rdram, vantor::RegisterContext* ctx, const SaveRequest& request) {
    return call(rdram, ctx, osPfsNumFiles_vantor, pak(rdram), request.address() + SaveRequest::max_notes,
                request.address() + SaveRequest::notes_in_use);
}

// The requests that use the last mounted pak without mounting: before any mount there is no
// pak record to give the pak calls.
bool nothing_mounted(const std::uint8_t* rdram) { return pak(rdram) == 0; }
constexpr std::uint32_t pak_none = 1;

// The descriptor's codes, name and extension, as the note calls take them.
struct NoteName {
    std::uint32_t company;
    std::uint32_t game;
    std::uint32_t name;
    std::uint32_t extension;
};
NoteName note_name(const std::uint8_t* rdram, std::uint32_t descriptor) {
    return {load<std::uint16_t>(rdram, descriptor + NoteDescriptor::company_code),
            load<std::uint32_t>(rdram, descriptor + NoteDescriptor::game_code), descriptor + NoteDescriptor::name,
            descriptor + NoteDescriptor::extension};
}

// A note transfer stays inside one of the game's notes and inside console memory.
bool transfer_in_bounds(const SaveRequest& request) {
    const std::int64_t offset = request.offset(), count = request.count();
    const std::int64_t buffer = request.buffer();
    return offset >= 0 && count >= 0 && offset + count <= game_note_bytes && buffer >= rdram_start &&
           buffer + count <= rdram_end;
}

std::uint32_t read_write_note(std::uint8_t* rdram, vantor::RegisterContext* ctx, const SaveRequest& request,
                              std::uint32_t mode) {
    if (nothing_mounted(rdram)) {
        return pak_none;
    }
    if (!transfer_in_bounds(request)) {
        return pak_invalid_argument;
    }
    return call(rdram, ctx, address::os_pfs_read_write_file, pak(rdram),
                static_cast<std::uint32_t>(request.note_number()), mode, static_cast<std::uint32_t>(request.offset()),
                static_cast<std::uint32_t>(request.count()), request.buffer());
}

void port_save_request_hook(std::uint8_t* rdram, std::uint32_t request) { vantor::save_request_hook(rdram, request); }

}  // namespace

SaveHooks default_save_hooks() { return SaveHooks{.save_request = port_save_request_hook}; }
SaveHooks& save_hooks() {
    static SaveHooks hooks = default_save_hooks();
    return hooks;
}

}  // namespace game

// Runs one save or pak request; EEPROM requests always report 0.
GAME_FUNCTION(dispatch_save_request) {
    using namespace game;
    const SaveRequest request = request_of(rdram, ctx);
    save_hooks().save_request(rdram, request.address());
    const auto slot = static_cast<std::uint32_t>(record_slot_s16_800E886C.get(rdram));
    std::uint32_t outcome = 0;
    switch (request.code()) {
        case 1:
            call(rdram, ctx, address::eeprom_check_header);
            break;
        case 2:
            call(rdram, ctx, address::eeprom_clear_slot_pair, slot);
            break;
        case 3:
            call(rdram, ctx, address::eeprom_load_slot, slot);
            break;
        case 4:
            call(rdram, ctx, address::eeprom_save_slot, slot);
            break;
        case 5:
            call(rdram, ctx, address::eeprom_write_header);
            break;
        case 6:
            call(rdram, ctx, address::eeprom_format);
            break;
        case 10:
            outcome = call(rdram, ctx, address::pak_request_free_space, request.address());
            break;
        case 11:
            outcome = call(rdram, ctx, address::pak_request_list_notes, request.address());
            break;
        case 12:
            outcome = call(rdram, ctx, address::pak_request_delete_note, request.address());
            break;
        case 13:
            outcome = call(rdram, ctx, address::pak_request_find_note, request.address());
            break;
        case 14:
            outcome = call(rdram, ctx, address::pak_request_create_note, request.address());
            break;
        case 15:
            outcome = call(rdram, ctx, address::pak_request_read_note, request.address());
            break;
        case 16:
            outcome = call(rdram, ctx, address::pak_request_write_note, request.address());
            break;
        case 17:
            outcome = call(rdram, ctx, address::pak_request_repair_id, request.address());
            break;
        case 18:
            outcome = call(rdram, ctx, address::pak_request_rumble_init, request.address());
            break;
        default:
            break;
    }
    set_result(ctx, static_cast<std::uint32_t>(static_cast<std::int16_t>(outcome)));
}

// Reads the EEPROM's slots and header block without a probe of its own result; every read stays
// inside the save memory that the EEPROM probe reports.
GAME_FUNCTION(eeprom_format) {
    using namespace game;
    for (std::uint32_t word = 0; word < 32; ++word) {
        store<std::uint32_t>(rdram, eeprom_slot_buffer_800EAB20 + 4 * word, 0);
    }
    const std::uint32_t capacity = eeprom_bytes(eeprom_probe(rdram, ctx));
    const auto fits = [capacity](std::uint32_t block, std::uint32_t bytes) {
        return block * eeprom_block_bytes + bytes <= capacity;
    };
    for (std::uint32_t k = 0; k < format_slots; ++k) {
        const std::uint32_t block = format_slot_blocks * k;
        if (!fits(block, format_slot_bytes)) {
            return;
        }
        if (eeprom_long_read(rdram, ctx, block, eeprom_slot_buffer_800EAB20, format_slot_bytes) == eeprom_no_response) {
            return;
        }
    }
    if (fits(format_header_block, format_header_bytes)) {
        eeprom_long_read(rdram, ctx, format_header_block, eeprom_header_copy_800668C0, format_header_bytes);
    }
}

// Request 1: the save header check.
GAME_FUNCTION(eeprom_check_header) { game::eeprom_request(rdram, ctx); }
// Request 3: loads record slot a0.
GAME_FUNCTION(eeprom_load_slot) { game::eeprom_request(rdram, ctx); }
// Request 4: saves record slot a0.
GAME_FUNCTION(eeprom_save_slot) { game::eeprom_request(rdram, ctx); }
// Request 2: clears the slot pair of a0.
GAME_FUNCTION(eeprom_clear_slot_pair) { game::eeprom_request(rdram, ctx); }
// Request 5: writes the save header.
GAME_FUNCTION(eeprom_write_header) { game::eeprom_request(rdram, ctx); }

// Request 10: mounts the pak and reports its free bytes.
GAME_FUNCTION(pak_request_free_space) {
    using namespace game;
    const SaveRequest request = request_of(rdram, ctx);
    std::uint32_t outcome = mount(rdram, ctx, request);
    if (outcome == 0) {
        outcome = report_free_bytes(rdram, ctx, request);
    }
    set_result(ctx, outcome);
}

// Request 11: mounts the pak and lists its 16 note entries with the note counts and free bytes.
GAME_FUNCTION(pak_request_list_notes) {
    using namespace game;
    const SaveRequest request = request_of(rdram, ctx);
    std::uint32_t outcome = mount(rdram, ctx, request);
    if (outcome == 0) {
        outcome = report_note_counts(rdram, ctx, request);
        if (outcome == 0) {
            for (std::uint32_t note = 0; note < 16; ++note) {
                const std::uint32_t state =
                    call(rdram, ctx, address::os_pfs_file_state, pak(rdram), note, note_states_800EABA8 + 32 * note);
                note_results_s32_800EADA8[note].set(rdram, static_cast<std::int32_t>(state));
            }
            outcome = report_free_bytes(rdram, ctx, request);
        }
    }
    set_result(ctx, outcome);
}

// Request 12: deletes the note that the descriptor names.
GAME_FUNCTION(pak_request_delete_note) {
    using namespace game;
    const SaveRequest request = request_of(rdram, ctx);
    if (nothing_mounted(rdram)) {
        set_result(ctx, pak_none);
        return;
    }
    const NoteName note = note_name(rdram, request.descriptor());
    set_result(ctx, call(rdram, ctx, address::os_pfs_delete_file, pak(rdram), note.company, note.game, note.name,
                         note.extension));
}

// Request 13: mounts the pak, reports free bytes and note counts and finds the descriptor's note.
GAME_FUNCTION(pak_request_find_note) {
    using namespace game;
    const SaveRequest request = request_of(rdram, ctx);
    std::uint32_t outcome = mount(rdram, ctx, request);
    if (outcome == 0) {
        outcome = report_free_bytes(rdram, ctx, request);
    }
    if (outcome == 0) {
        outcome = report_note_counts(rdram, ctx, request);
    }
    if (outcome == 0) {
        const NoteName note = note_name(rdram, request.descriptor());
        outcome = call(rdram, ctx, address::os_pfs_find_file, pak(rdram), note.company, note.game, note.name,
                       note.extension, request.address() + SaveRequest::note);
    }
    set_result(ctx, outcome);
}

// Request 14: allocates the game's three-page note for the descriptor.
GAME_FUNCTION(pak_request_create_note) {
    using namespace game;
    const SaveRequest request = request_of(rdram, ctx);
    if (nothing_mounted(rdram)) {
        set_result(ctx, pak_none);
        return;
    }
    const NoteName note = note_name(rdram, request.descriptor());
    set_result(
        ctx, call(rdram, ctx, address::os_pfs_allocate_file, pak(rdram), note.company, note.game, note.name,
                  note.extension, static_cast<std::uint32_t>(game_note_bytes), request.address() + SaveRequest::note));
}

// Request 15: reads from a note into the request's buffer.
GAME_FUNCTION(pak_request_read_note) {
    using namespace game;
    set_result(ctx, read_write_note(rdram, ctx, request_of(rdram, ctx), 0));
}

// Request 16: mounts the pak and writes the request's buffer into a note.
GAME_FUNCTION(pak_request_write_note) {
    using namespace game;
    const SaveRequest request = request_of(rdram, ctx);
    std::uint32_t outcome = mount(rdram, ctx, request);
    if (outcome == 0) {
        outcome = read_write_note(rdram, ctx, request, 1);
    }
    set_result(ctx, outcome);
}

// Request 17: repairs the mounted pak's id.
GAME_FUNCTION(pak_request_repair_id) {
    using namespace game;
    set_result(ctx, call(rdram, ctx, osPfsRepairId_vantor, pak(rdram)));
}

// Request 18: sets up the rumble pak on the request's player's port.
GAME_FUNCTION(pak_request_rumble_init) {
    using namespace game;
    const SaveRequest request = request_of(rdram, ctx);
    if (nothing_mounted(rdram)) {
        set_result(ctx, pak_none);
        return;
    }
    const auto port = static_cast<std::uint32_t>(
        static_cast<std::int32_t>(player_port_s16_800F1398[static_cast<std::uint32_t>(request.player())].get(rdram)));
    set_result(ctx, call(rdram, ctx, address::os_rumble_init, si_queue_800F1368, pak(rdram), port));
}
