// The controller-pak screens over the game's real save requests and the runtime's controller-pak
// images in a temporary folder: a series saved by the save screen is on disk, and the load screen
// brings it back.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controller_pak_state.h"
#include "game/saves.h"
#include "game/serial.h"
#include "halvane/controller_pak.h"
#include "pak_screens_fixture.h"
#include "testsupport/temp_dir.h"
#include "vantor/app_folder.h"
#include "vantor/save.h"

namespace {

using namespace front_end_test;
namespace address = game::address;

constexpr std::uint32_t note_descriptor = 0x800E88B0;

class PakRoundTrip : public PakScreenTest {
protected:
    PakRoundTrip() {
        vantor::set_app_folder(folder.path());
        vantor::set_save_file_path({}, "saves.game");
        // Drops images left in memory by an earlier test, so that the pak is opened from this
        // test's folder.
        halvane::pak::unload_all_images();
        // A hook that does nothing takes the place of the default one for the length of the test.
        game::save_hooks() = {[](std::uint8_t*, std::uint32_t) {}};
        const std::pair<std::uint32_t, vantor::GameFunction*> real[] = {
            {address::lock_si, lock_si},
            {address::unlock_si, unlock_si},
            {address::init_si_lock, init_si_lock},
            {address::mount_pak, mount_pak},
            {address::dispatch_save_request, dispatch_save_request},
            {address::pak_request_find_note, pak_request_find_note},
            {address::pak_request_create_note, pak_request_create_note},
            {address::pak_request_read_note, pak_request_read_note},
            {address::pak_request_write_note, pak_request_write_note},
            {address::pak_request_rumble_init, pak_request_rumble_init},
            {address::os_pfs_init_pak, osPfsInitPak_vantor},
            {address::os_pfs_free_blocks, osPfsFreeBlocks_vantor},
            {address::os_pfs_find_file, osPfsFindFile_vantor},
            {address::os_pfs_allocate_file, osPfsAllocateFile_vantor},
            {address::os_pfs_read_write_file, osPfsReadWriteFile_vantor},
        };
        // Game code calls these routines by address, so binding the addresses is enough to route
        // the whole chain from dispatcher to pak functions.
        for (const auto& [at, function] : real) {
            rig.bind(at, function);
        }
        // Creates a queue at 0x800F1368 with room for one message at 0x800F1380; the next line
        // stores the queue's address where the game keeps its pointer to it.
        call(address::os_create_message_queue, {0x800F1368, 0x800F1380, 1});
        rdram.write_u32(0x8019C58C, 0x800F1368);
        // A note is identified by game code, company code, extension and name, so these fields
        // must stay the same between saving and loading or the note would not be found again.
        rdram.write_u32(note_descriptor + 4, game::pak_game_code);
        rdram.write_u16(note_descriptor + 8, game::pak_company_code);
        rdram.write_bytes(note_descriptor + 0xA, "\0\0\0\0", 4);
        // The name field is 16 bytes wide: seven letters and nine zeros. The length is passed
        // explicitly because the text contains zero bytes.
        rdram.write_bytes(note_descriptor + 0xE, "VELORIX\0\0\0\0\0\0\0\0\0", 16);
        // The controller thread runs the request through the game's dispatcher.
        rig.answer_save_request = [this](std::uint32_t record, std::int16_t) {
            return static_cast<std::int16_t>(call(address::dispatch_save_request, {record}));
        };
    }
    // Runs before the members are destroyed, so the images are unloaded while the temporary folder
    // still exists.
    ~PakRoundTrip() override {
        halvane::pak::unload_all_images();
        game::save_hooks() = game::default_save_hooks();
    }

    testsupport::TempDir folder;
};

// Saves a series, checks the file on disk, overwrites the globals with other values, loads the
// slot and compares. Without the overwriting step, a load that did nothing would pass.
TEST_F(PakRoundTrip, a_series_saved_to_slot_2_is_on_the_pak_and_loads_back_with_its_points) {
    const Series saved;
    write_series(saved);
    entered_name = name_word("ABCD");
    start(address::start_pak_save_flow);
    reach(address::run_pak_save_menu);
    choose_record_and_confirm(address::run_pak_save_slot_cursor, address::confirm_pak_save_slot, 2);
    reach(address::run_pak_save_menu);
    EXPECT_EQ(rdram.read_u16(0x801CB420), 0u);

    // The pak image on disk holds the note's three pages as the screen wrote them.
    const std::string disk = testsupport::read_file(folder / "saves" / "controller_pak_1.mpk");
    // Each 256-byte page is searched for anywhere in the file, so the test doesn't depend on where
    // the pak's file system places the note.
    for (std::uint32_t page = 0; page < 3; ++page) {
        const std::vector<std::uint8_t> bytes = rdram.read_bytes(pak_image + 256 * page, 256);
        EXPECT_NE(disk.find(std::string(bytes.begin(), bytes.end())), std::string::npos) << "page " << page;
    }
    // The record at offset 240 keeps its name 10 bytes in, as four plain characters.
    const std::vector<std::uint8_t> name = rdram.read_bytes(pak_image + 240 + 0x0A, 4);
    EXPECT_EQ(std::string(name.begin(), name.end()), "ABCD");
    press(button::down);
    press(button::a);
    // run_until() gives a negative number when its frames run out, so this also fails if the menu
    // never answers.
    ASSERT_GE(rig.run_until([&] { return answer() != 0; }), 0);
    EXPECT_EQ(answer(), -5);
    rig.run_frame();

    // Other globals, with values above a byte where the slot keeps only the low byte.
    write_series({.car = 2, .next_race = 1, .sub_mode = 0, .variant = 9, .first_setting = 5});
    // Eight entrants with eight places each, one byte per place.
    for (std::uint32_t i = 0; i < 64; ++i) {
        rdram.write_u8(series_places + i, 7);
    }
    for (std::uint32_t i = 0; i < 8; ++i) {
        // The low byte is zero and the high byte is not: a load that wrote the low byte alone
        // would leave 0x0101 for the first entrant instead of 1.
        game::entrant_model_u16_800E8858[i].set(rdram.base(), 0x0100);
        game::series_points_u16_8015FD08[i].set(rdram.base(), 999);
    }
    start(address::start_pak_load_flow, 0x6000, 2);
    reach(address::run_pak_load_menu);
    // The setting of 300, stored as 44, passes the check.
    EXPECT_EQ(rdram.read_bytes(0x801CB428, 4), (std::vector<std::uint8_t>{1, 1, 0, 1}));
    choose_record_and_confirm(address::run_pak_load_slot_cursor, address::confirm_pak_load_slot, 2);
    ASSERT_GE(rig.run_until([&] { return answer() != 0; }), 0);
    EXPECT_EQ(answer(), 2);

    std::uint8_t* base = rdram.base();
    EXPECT_EQ(game::player_model_u16_800E8850[0].get(base), saved.car);
    EXPECT_EQ(game::event_number_s16_800E886A.get(base), saved.next_race);
    // Loading sets bit 0x80 on top of the saved sub-mode.
    EXPECT_EQ(game::game_sub_mode_s16_800E884E.get(base), saved.sub_mode | 0x80);
    EXPECT_EQ(game::variant_marker_u16_800E886E.get(base), saved.variant);
    EXPECT_EQ(game::game_mode_s16_800E884C.get(base), 1);
    EXPECT_EQ(game::time_limit_left_s32_8015FC40.get(base), 0x00B71B00);
    // A slot keeps one byte of this setting, so 300 comes back as 300 - 256 = 44.
    EXPECT_EQ(rdram.read_u16(setting_record(0)), 44u);
    EXPECT_EQ(rdram.read_u16(setting_record(0) + 2), 2u);
    for (std::uint32_t p = 0; p < 8; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(game::entrant_model_u16_800E8858[p].get(base), 1 + p);
        EXPECT_EQ(game::participant_order_s16_8015FC78[p].get(base), static_cast<std::int16_t>(7 - p));
        // The place at index 5 lies beyond the three races run, yet it must come back too.
        EXPECT_EQ(rdram.read_u8(series_places + 8 * p + 5), (p + 5) % 8);
        // Three races run: the points of their places.
        std::uint16_t points = 0;
        // The place of entrant p in race r is (p + r) % 8, so entrant 7 collects the points for
        // places 7, 0 and 1.
        for (std::uint32_t r = 0; r < 3; ++r) {
            points = static_cast<std::uint16_t>(points + pak_points_by_place[(p + r) % 8]);
        }
        EXPECT_EQ(game::series_points_u16_8015FD08[p].get(base), points);
    }
    for (std::uint32_t i = 0; i < 4; ++i) {
        // Four halfwords from 20 and four bytes from 40, hence the different strides.
        EXPECT_EQ(rdram.read_u16(0x8015FD80 + 2 * i), 20 + i);
        EXPECT_EQ(rdram.read_u8(game::race_conditions_8015FD68 + i), 40 + i);
    }
}

}  // namespace
