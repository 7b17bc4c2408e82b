#pragma once

// The game's save requests: a request record whose address goes to the save request queue; the
// controller thread runs one per cycle through `dispatch_save_request` and leaves 0 or the
// negated error in the record's code halfword.

#include <cstdint>

#include "game/function.h"
#include "game/globals.h"

namespace game {

// A request record (36 bytes).
class SaveRequest : public RecordView {
public:
    using RecordView::RecordView;
    static constexpr std::uint32_t size = 36;
    std::int16_t code() const { return get<std::int16_t>(0x00); }
    void set_code(std::int16_t code) const { set<std::int16_t>(0x00, code); }
    std::int16_t player() const { return get<std::int16_t>(0x02); }
    void set_player(std::int16_t player) const { set<std::int16_t>(0x02, player); }
    static constexpr std::uint32_t free_bytes = 0x04;
    static constexpr std::uint32_t max_notes = 0x08;
    static constexpr std::uint32_t notes_in_use = 0x0C;
    static constexpr std::uint32_t note = 0x10;
    std::int32_t note_number() const { return get<std::int32_t>(note); }
    std::int32_t offset() const { return get<std::int32_t>(0x14); }
    std::int32_t count() const { return get<std::int32_t>(0x18); }
    std::uint32_t buffer() const { return get<std::uint32_t>(0x1C); }
    std::uint32_t descriptor() const { return get<std::uint32_t>(0x20); }
    void set_descriptor(std::uint32_t descriptor) const { set<std::uint32_t>(0x20, descriptor); }
};

// A note descriptor in the console's note-state layout.
struct NoteDescriptor {
    static constexpr std::uint32_t size = 0x00;
    static constexpr std::uint32_t game_code = 0x04;
    static constexpr std::uint32_t company_code = 0x08;
    static constexpr std::uint32_t extension = 0x0A;
    static constexpr std::uint32_t name = 0x0E;
};

inline constexpr GlobalU32 mounted_pak_u32_800EABA0{0x800EABA0};
inline constexpr std::uint32_t note_states_800EABA8 = 0x800EABA8;  // 16 × 32 bytes
inline constexpr GlobalArray<std::int32_t> note_results_s32_800EADA8{0x800EADA8, 16};
inline constexpr std::uint32_t eeprom_slot_buffer_800EAB20 = 0x800EAB20;  // 32 words
inline constexpr std::uint32_t eeprom_header_copy_800668C0 = 0x800668C0;

// Every note the game creates is three pages long; its reads and writes stay inside one.
inline constexpr std::int32_t game_note_bytes = 768;

// The EEPROM probe's answers.
inline constexpr std::uint32_t eeprom_4kbit = 1;
inline constexpr std::uint32_t eeprom_16kbit = 2;

// The note list screen: one object whose step state at +0x120 is its request record, +0x144 a
// halfword it clears and +0x146 its cursor over the 16 note entries.
inline constexpr std::uint32_t note_screen_request = 0x120;
inline constexpr std::uint32_t note_screen_cursor = 0x146;
inline constexpr std::uint32_t note_picture_descriptor_800668F0 = 0x800668F0;
inline constexpr std::int8_t note_screen_done = -9;

// The port's hook in the dispatcher; tests put a recorder in place.
struct SaveHooks {
    void (*save_request)(std::uint8_t* rdram, std::uint32_t request);
};
SaveHooks& save_hooks();
SaveHooks default_save_hooks();

}  // namespace game

GAME_FUNCTION(dispatch_save_request);
GAME_FUNCTION(eeprom_format);
GAME_FUNCTION(eeprom_check_header);
GAME_FUNCTION(eeprom_load_slot);
GAME_FUNCTION(eeprom_save_slot);
GAME_FUNCTION(eeprom_clear_slot_pair);
GAME_FUNCTION(eeprom_write_header);
GAME_FUNCTION(pak_request_free_space);
GAME_FUNCTION(pak_request_list_notes);
GAME_FUNCTION(pak_request_delete_note);
GAME_FUNCTION(pak_request_find_note);
GAME_FUNCTION(pak_request_create_note);
GAME_FUNCTION(pak_request_read_note);
GAME_FUNCTION(pak_request_write_note);
GAME_FUNCTION(pak_request_repair_id);
GAME_FUNCTION(pak_request_rumble_init);
GAME_FUNCTION(note_screen_picture_step);
GAME_FUNCTION(note_screen_picture_init);
GAME_FUNCTION(note_screen_start);
GAME_FUNCTION(note_screen_request_list);
GAME_FUNCTION(note_screen_wait_list);
GAME_FUNCTION(draw_note_list);
GAME_FUNCTION(note_screen_browse);
GAME_FUNCTION(note_screen_confirm_delete);
GAME_FUNCTION(note_screen_wait_delete);
GAME_FUNCTION(note_screen_wait_relist);
GAME_FUNCTION(note_screen_close);
GAME_FUNCTION(note_screen_finish);
