// Save and pak requests served by the controller thread, with the runtime's controller-pak
// emulation on a temporary pak folder.

#include "game/saves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "controller_pak_state.h"
#include "game/addresses.h"
#include "game/flow.h"
#include "game/input.h"
#include "game/objects.h"
#include "game/serial.h"
#include "game/system_library.h"
#include "halvane/controller_pak.h"
#include "testsupport/game_harness.h"
#include "testsupport/temp_dir.h"
#include "vantor/app_folder.h"
#include "vantor/save.h"

namespace {

using game::SaveRequest;

// Drives the game's save code as the console would: a test fills a request record in emulated
// memory, posts its address to the controller thread's queue, runs that thread until it blocks,
// then reads the results back from the same record. SaveRequests builds this set-up afresh for a
// test, with fakes for the EEPROM and pad calls and the runtime's own functions for the pak.
// NoteListScreen adds the note list screen on top, calling its current step and then the
// controller thread as one frame. The fakes log into variables at namespace scope, which the
// fixture constructors clear, so a test sees just its own calls.
constexpr std::uint32_t request_record = 0x80200000;
constexpr std::uint32_t data_buffer = 0x80201000;
constexpr std::uint32_t identity = 0x800E88B0;

// Kept outside the fixture because the bound fakes are plain functions with no test object to
// reach. 1 stands for a 512-byte EEPROM, 2 for a 2048-byte one and 0 for none.
std::uint32_t eeprom_kind = 1;
testsupport::CallLog eeprom_reads;
std::vector<std::uint32_t> hooked_requests;

void do_nothing(std::uint8_t*, vantor::RegisterContext*) {}
void fake_eeprom_detect(std::uint8_t*, vantor::RegisterContext* ctx) {
    // r2 is the MIPS return-value register, so this is what the game sees as the detect call's
    // result.
    ctx->r2 = static_cast<std::int32_t>(eeprom_kind);
}
// Reports success but leaves the destination buffer as it was, so tests can check which blocks are
// asked for, not what they contain.
void fake_eeprom_long_read(std::uint8_t*, vantor::RegisterContext* ctx) {
    eeprom_reads.record(ctx);
    ctx->r2 = 0;
}

// Order matters in the constructor: folders and hooks are set first, then the game's memory is
// cleared, then functions are bound, and last the queues and the note descriptor are written into
// the cleared memory.
class SaveRequests : public testsupport::GameCodeTest {
protected:
    testsupport::FakeConsoleOs os{rdram};
    testsupport::TempDir folder;

    SaveRequests() {
        vantor::set_app_folder(folder.path());
        vantor::set_save_file_path({}, "saves.game");
        // Pak images outlive a single test, so one loaded earlier must be dropped here or its
        // notes would show up in this test's new folder.
        halvane::pak::unload_all_images();
        eeprom_kind = 1;
        eeprom_reads = {};
        hooked_requests.clear();
        // The hook gets the address of the request record, not its code. The lambda needs no
        // capture because the log is at namespace scope.
        game::save_hooks() = {[](std::uint8_t*, std::uint32_t request) { hooked_requests.push_back(request); }};
        game::input_hooks() = game::default_input_hooks();
        // The boot clears this memory.
        std::memset(rdram.base() + (0x800C6D20 - 0x80000000), 0, 0x801A2520 - 0x800C6D20);
        // The request handlers and the thread are the code under test. Pad reads do nothing and
        // EEPROM access is faked, while the osPfs calls reach the runtime's emulation and so work
        // on a real pak file in the temporary folder.
        bind({
            {game::address::controller_thread_main, controller_thread_main},
            {game::address::add_scheduler_client, do_nothing},
            {game::address::os_controller_read_start, do_nothing},
            {game::address::os_controller_read_get, do_nothing},
            {game::address::lock_si, lock_si},
            {game::address::unlock_si, unlock_si},
            {game::address::init_si_lock, init_si_lock},
            {game::address::mount_pak, mount_pak},
            {game::address::post_rumble_motor, post_rumble_motor},
            {game::address::dispatch_save_request, dispatch_save_request},
            {game::address::eeprom_format, eeprom_format},
            {game::address::eeprom_check_header, eeprom_check_header},
            {game::address::eeprom_load_slot, eeprom_load_slot},
            {game::address::eeprom_save_slot, eeprom_save_slot},
            {game::address::eeprom_clear_slot_pair, eeprom_clear_slot_pair},
            {game::address::eeprom_write_header, eeprom_write_header},
            {game::address::pak_request_free_space, pak_request_free_space},
            {game::address::pak_request_list_notes, pak_request_list_notes},
            {game::address::pak_request_delete_note, pak_request_delete_note},
            {game::address::pak_request_find_note, pak_request_find_note},
            {game::address::pak_request_create_note, pak_request_create_note},
            {game::address::pak_request_read_note, pak_request_read_note},
            {game::address::pak_request_write_note, pak_request_write_note},
            {game::address::pak_request_repair_id, pak_request_repair_id},
            {game::address::pak_request_rumble_init, pak_request_rumble_init},
            {game::address::os_eeprom_detect, fake_eeprom_detect},
            {game::address::os_eeprom_long_read, fake_eeprom_long_read},
            {game::address::os_pfs_init_pak, osPfsInitPak_vantor},
            {game::address::os_pfs_free_blocks, osPfsFreeBlocks_vantor},
            {game::address::os_pfs_file_state, osPfsFileState_vantor},
            {game::address::os_pfs_delete_file, osPfsDeleteFile_vantor},
            {game::address::os_pfs_find_file, osPfsFindFile_vantor},
            {game::address::os_pfs_allocate_file, osPfsAllocateFile_vantor},
            {game::address::os_pfs_read_write_file, osPfsReadWriteFile_vantor},
        });
        // Both queues lie inside the memory cleared above, so they can only be created after it.
        // The request queue holds eight messages and the SI queue one.
        call(game::address::os_create_message_queue, {0x800F1330, 0x800F1348, 8});
        call(game::address::os_create_message_queue, {0x800F1368, 0x800F1380, 1});
        rdram.write_u32(0x8019C58C, 0x800F1368);  // the SI queue given to the rumble set-up
        // The game's note descriptor.
        rdram.write_u32(identity + 4, game::pak_game_code);
        // Together with the game code, the four-byte extension at +0xA and the 16-byte name at
        // +0xE, this identifies a note. A test that changes the extension therefore gets a
        // different note.
        rdram.write_u16(identity + 8, game::pak_company_code);
        rdram.write_bytes(identity + 0xA, "\0\0\0\0", 4);
        rdram.write_bytes(identity + 0xE, "VELORIX\0\0\0\0\0\0\0\0\0", 16);
    }
    // The images are unloaded while the temporary folder still exists, since members are destroyed
    // after this body has run.
    ~SaveRequests() override { halvane::pak::unload_all_images(); }

    // Posts the request and runs the controller thread until it has served it; returns +0x00.
    std::int16_t serve(std::int16_t code, std::uint32_t record = request_record) {
        // The result replaces the code in the same halfword, so the code has to be written again
        // for every request. The fields from +0x04 to +0x1C are left alone here, which lets a note
        // number from one request serve the next.
        rdram.write_u16(record, static_cast<std::uint16_t>(code));
        rdram.write_u16(record + 2, 0);
        rdram.write_u32(record + 0x20, identity);
        // Posted before the thread runs, so the request is already waiting when the thread looks
        // at its queue.
        os.post(0x800F1330, record);
        run_controller_cycle();
        return rdram.read_s16(record);
    }
    // One cycle of the controller thread: a pad read, then at most one request.
    void run_controller_cycle() {
        int cycles = 0;
        // Called when the thread waits on an empty queue, and plays whoever would have sent the
        // message. Nothing is posted to the request queue, and other queues get one wake-up per
        // run, so the thread finally blocks with no message to come and the run ends.
        os.on_block = [&](std::uint32_t queue) {
            if (queue == 0x800F1368) {
                // An SI transfer completes at once, however often the thread waits for one.
                os.post(queue, 0);
            } else if (queue == 0x8019A348) {
                // Without this the thread would wait for ever on a lock that no running thread
                // could give back.
                os.post(queue, 0);  // the token that the previous run ended holding
            } else if (queue != 0x800F1330 && cycles++ < 1) {
                // The count belongs to this run, so the first such wait is answered and the second
                // is not. That limits the thread to one pass.
                os.post(queue, 1);
            }
        };
        os.run_thread({0, 6, game::address::controller_thread_main, 0, 0x80300000, 90, true});
    }
    SaveRequest request() { return {rdram.base(), request_record}; }
};

TEST_F(SaveRequests, codes_without_a_handler_and_eeprom_requests_complete_with_0) {
    // The first five codes have no handler; 1 to 5 are EEPROM requests.
    for (const std::int16_t code : {7, 8, 9, 19, -3, 1, 2, 3, 4, 5}) {
        EXPECT_EQ(serve(code), 0) << code;
    }
    // Five codes without a handler plus five EEPROM requests make 10, so the hook runs even when
    // there is nothing to dispatch to.
    EXPECT_EQ(hooked_requests.size(), 10u);
    EXPECT_TRUE(eeprom_reads.calls.empty());  // a 4-Kbit EEPROM: nothing transferred
}

TEST_F(SaveRequests, listing_an_empty_pak_reports_its_free_space_and_16_free_entries) {
    // No mount request comes first, so listing has to mount the pak by itself, which also creates
    // the image file checked at the end.
    EXPECT_EQ(serve(11), 0);
    // 31488 bytes are 123 free pages of 256 bytes.
    EXPECT_EQ(rdram.read_s32(request_record + 0x04), 31488);
    EXPECT_EQ(rdram.read_s32(request_record + 0x08), 16);
    EXPECT_EQ(rdram.read_s32(request_record + 0x0C), 0);
    for (std::uint32_t note = 0; note < 16; ++note) {
        // The game keeps one state word per directory entry, and 5 is what an entry without a note
        // leaves there.
        EXPECT_EQ(rdram.read_s32(0x800EADA8 + 4 * note), 5) << note;
    }
    EXPECT_TRUE(std::filesystem::exists(folder / "saves" / "controller_pak_1.mpk"));
}

TEST_F(SaveRequests, the_games_note_is_created_found_written_read_and_deleted) {
    // Although the search fails, it leaves the pak mounted, and the creation that follows depends
    // on that.
    EXPECT_EQ(serve(13), -5);  // mounted, but no note yet
    EXPECT_EQ(serve(14), 0);
    const std::int32_t note = rdram.read_s32(request_record + 0x10);
    EXPECT_EQ(serve(14), -9);  // it exists
    // Spoils the note number left by the creation, so the comparison below passes only if the
    // search wrote it again.
    rdram.write_u32(request_record + 0x10, 0xFFFFFFFF);
    EXPECT_EQ(serve(13), 0);
    EXPECT_EQ(rdram.read_s32(request_record + 0x10), note);
    EXPECT_EQ(rdram.read_s32(request_record + 0x0C), 1);
    // The note takes 768 bytes, which is three pages, leaving 30720.
    EXPECT_EQ(rdram.read_s32(request_record + 0x04), 31488 - 768);

    rdram.write_bytes(data_buffer, "lap record", 10);
    // 758 + 10 = 768, so this transfer ends exactly on the note's last byte.
    rdram.write_u32(request_record + 0x14, 758);
    rdram.write_u32(request_record + 0x18, 10);
    rdram.write_u32(request_record + 0x1C, data_buffer);
    EXPECT_EQ(serve(16), 0);
    // Overwrites the source text so that a match after reading can only come from the pak.
    rdram.write_bytes(data_buffer, "----------", 10);
    rdram.write_u32(request_record + 0x10, static_cast<std::uint32_t>(note));
    EXPECT_EQ(serve(15), 0);
    EXPECT_EQ(rdram.read_bytes(data_buffer, 10),
              (std::vector<std::uint8_t>{'l', 'a', 'p', ' ', 'r', 'e', 'c', 'o', 'r', 'd'}));

    EXPECT_EQ(serve(12), 0);
    EXPECT_EQ(serve(11), 0);
    EXPECT_EQ(rdram.read_s32(request_record + 0x0C), 0);
}

TEST_F(SaveRequests, creating_a_note_fails_with_pak_full_when_two_pages_are_left) {
    // Mounts the pak, which the direct allocation below needs because it takes its pak handle from
    // the game's memory.
    EXPECT_EQ(serve(10), 0);
    // Another game's note takes all but two pages.
    constexpr std::uint32_t other = 0x80202000;
    rdram.write_bytes(other, "OTHER\0\0\0\0\0\0\0\0\0\0\0", 16);
    // Calls the runtime directly, since a request would create the game's own note. The extension
    // pointer, other + 12, falls on zero bytes in the name's tail, and the note number goes to
    // other + 0x20, clear of the name.
    call(osPfsAllocateFile_vantor,
         {rdram.read_u32(0x800EABA0), 0x3031, 0x4F544852, other, other + 12, 121 * 256, other + 0x20});
    EXPECT_EQ(serve(10), 0);
    // 31488 - 121 * 256 = 512, two pages, while the game's note needs three. The second mount
    // request refreshes this figure.
    EXPECT_EQ(rdram.read_s32(request_record + 0x04), 512);
    EXPECT_EQ(serve(14), -7);
}

TEST_F(SaveRequests, requests_on_the_last_mounted_pak_before_any_mount_report_no_pak) {
    // The constructor cleared the game's record of a mounted pak, and these codes do not mount one
    // themselves. They must therefore follow a request that does, such as 10, 11 or 13.
    for (const std::int16_t code : {12, 14, 15, 18}) {
        EXPECT_EQ(serve(code), -1) << code;
    }
    EXPECT_EQ(serve(17), 0);  // the id repair touches no pak record
}

TEST_F(SaveRequests, note_transfers_outside_the_games_note_or_console_memory_are_refused) {
    EXPECT_EQ(serve(10), 0);
    // Besides making the 768-byte note, this leaves its number at +0x10, which the reads below
    // reuse.
    EXPECT_EQ(serve(14), 0);
    struct Case {
        std::int32_t offset, count;
        std::uint32_t buffer;
        std::int16_t expected;
    };
    // The first case reads the whole note and must succeed. 767 + 2 = 769 is one byte too far, and
    // 16 bytes from 0x807FFFF8 would end at 0x80800008, beyond the 8 MB that end at 0x80800000.
    const Case cases[] = {
        {0, 768, data_buffer, 0}, {767, 2, data_buffer, -5},                           // past the note's end
        {-1, 4, data_buffer, -5}, {0, -4, data_buffer, -5},  {0, 16, 0x807FFFF8, -5},  // past the end of console memory
        {0, 16, 0x00001000, -5},                                                       // not a console memory address
    };
    for (const Case& c : cases) {
        rdram.write_u32(request_record + 0x14, static_cast<std::uint32_t>(c.offset));
        rdram.write_u32(request_record + 0x18, static_cast<std::uint32_t>(c.count));
        rdram.write_u32(request_record + 0x1C, c.buffer);
        EXPECT_EQ(serve(15), c.expected) << c.offset << "+" << c.count << " at " << std::hex << c.buffer;
    }
}

TEST_F(SaveRequests, the_eeprom_format_reads_only_blocks_inside_the_save_memory) {
    struct Case {
        std::uint32_t kind;
        std::vector<std::uint32_t> blocks;
    };
    // EEPROM addresses count 8-byte blocks and slots start 16 blocks, or 128 bytes, apart. With
    // 512 bytes the last slot starts at block 48 and ends at 48 * 8 + 120 = 504. With 2048 bytes
    // there are twelve slots and a further read at block 240.
    const Case cases[] = {
        {0, {}},
        {1, {0, 16, 32, 48}},  // 512 bytes: slot 4 would begin at the end
        {2, {0, 16, 32, 48, 64, 80, 96, 112, 128, 144, 160, 176, 240}},
    };
    for (const Case& c : cases) {
        eeprom_kind = c.kind;
        // The log must start empty for each kind, or the block list would still hold the previous
        // kind's reads.
        eeprom_reads = {};
        EXPECT_EQ(serve(6), 0);
        std::vector<std::uint32_t> blocks;
        for (const auto& read : eeprom_reads.calls) {
            blocks.push_back(read[1]);
            // Slots are read as 120 bytes and the area at block 240 as 16, ending at 240 * 8 + 16
            // = 1936.
            const std::uint32_t bytes = read[1] == 240 ? 16 : 120;
            EXPECT_EQ(read[3], bytes);
            EXPECT_LE(read[1] * 8 + read[3], c.kind == 2 ? 2048u : 512u);
        }
        EXPECT_EQ(blocks, c.blocks) << "EEPROM kind " << c.kind;
    }
}

std::vector<std::string> texts;
// Holds its value from frame to frame until the test changes it, so the cursor stays on the chosen
// row.
std::int16_t wanted_cursor = 0;
testsupport::CallLog created, kill_ranges;

// Takes the text's address from r4 and its position from r5 and r6, and stores them as one string
// such as "FREE 117@96,194", so that a check covers both wording and place.
void record_text(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    std::string text;
    for (auto address = static_cast<std::uint32_t>(ctx->r4); vantor::read_u8(rdram, address) != 0; ++address) {
        text += static_cast<char>(vantor::read_u8(rdram, address));
    }
    texts.push_back(text + "@" + std::to_string(ctx->r5) + "," + std::to_string(ctx->r6));
}
void record_created(std::uint8_t*, vantor::RegisterContext* ctx) { created.record(ctx); }
void record_kill_range(std::uint8_t*, vantor::RegisterContext* ctx) { kill_ranges.record(ctx); }
// Stands in for the overlay's cursor routine: puts the cursor where the test wants it.
void move_cursor(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    // r4 holds the address of the screen's cursor, which the step reads back after the call.
    vantor::write_u16(rdram, static_cast<std::uint32_t>(ctx->r4), static_cast<std::uint16_t>(wanted_cursor));
}

// The first word of the screen's record holds the address of its current step. A step moves the
// screen on by storing another address there, so tests follow its progress by comparing that word
// with the step addresses.
class NoteListScreen : public SaveRequests {
protected:
    static constexpr std::uint32_t screen = 0x80210000;

    NoteListScreen() {
        texts.clear();
        created = kill_ranges = {};
        bind({
            {game::address::note_screen_start, note_screen_start},
            {game::address::note_screen_request_list, note_screen_request_list},
            {game::address::note_screen_wait_list, note_screen_wait_list},
            {game::address::draw_note_list, draw_note_list},
            {game::address::note_screen_browse, note_screen_browse},
            {game::address::note_screen_confirm_delete, note_screen_confirm_delete},
            {game::address::note_screen_wait_delete, note_screen_wait_delete},
            {game::address::note_screen_wait_relist, note_screen_wait_relist},
            {game::address::note_screen_close, note_screen_close},
            {game::address::note_screen_finish, note_screen_finish},
            {game::address::set_fade_level, do_nothing},
            {game::address::create_game_object, record_created},
            {game::address::queue_object_kill_range, record_kill_range},
            {game::address::queue_text, record_text},
            {game::address::queue_2d_element, do_nothing},
            {game::address::game_sprintf, game_sprintf},
            {game::address::play_menu_sound_for_input, move_cursor},
        });
        // The screen's format strings are read from the game's memory by the real game_sprintf, so
        // they have to be put there first.
        rdram.write_bytes(0x800AA400, "%d\0\0", 4);
        rdram.write_bytes(0x800AA408, "%dP\0", 4);
        rdram.write_bytes(0x800AA40C, "FREE %d\0", 9);
        rdram.write_u16(0x80093790, 0);
        rdram.write_u16(0x800E8884, 0);
        rdram.write_u32(0x800DB5D0, screen);
        rdram.write_u32(screen, game::address::note_screen_start);
    }

    // One frame: the screen's step with `pressed` as the player's new buttons, then the
    // controller thread's cycle.
    void frame(std::uint16_t pressed = 0) {
        // The buttons are written before the step runs and default to none, so a press lasts for
        // one frame.
        rdram.write_u16(0x800F1410, pressed);
        texts.clear();
        call(rdram.read_u32(screen));
        // Running the controller thread after the step means a request posted in this frame is
        // finished before the next frame's waiting step looks at it.
        run_controller_cycle();
    }
    std::vector<std::string> note_names() const {
        std::vector<std::string> names;
        for (const std::string& text : texts) {
            // Names are drawn at x = 88, which separates them from the row numbers, sizes and
            // free-space line.
            if (text.find("@88,") != std::string::npos) {
                names.push_back(text.substr(0, text.find('@')));
            }
        }
        return names;
    }
};

TEST_F(NoteListScreen, a_confirmed_deletion_returns_to_the_list_with_one_note_fewer) {
    EXPECT_EQ(serve(10), 0);
    EXPECT_EQ(serve(14), 0);
    // With a different extension the second creation makes a new note instead of failing with -9
    // as a duplicate.
    rdram.write_bytes(identity + 0xA, "B\0\0\0", 4);
    EXPECT_EQ(serve(14), 0);

    frame();  // start: picture created
    // An assertion that stops the test, because the next line indexes the first entry.
    ASSERT_EQ(created.calls.size(), 1u);
    EXPECT_EQ(created.calls[0][1], 17u);
    frame();  // list requested and served
    frame();  // listed
    frame();  // browsing
    EXPECT_EQ(note_names(), (std::vector<std::string>{"VELORIX", "VELORIX<B"}));
    // Two notes of three pages leave 123 - 6 = 117 pages.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "FREE 117@96,194"), texts.end());

    // The two notes fill rows 0 and 1, so row 5 has nothing to delete and the screen must stay in
    // its browsing step.
    wanted_cursor = 5;  // an empty row: A does nothing
    frame(0x8000);
    EXPECT_EQ(rdram.read_u32(screen), game::address::note_screen_browse);
    wanted_cursor = 1;
    frame(0x8000);
    EXPECT_EQ(rdram.read_u32(screen), game::address::note_screen_confirm_delete);
    frame(0x4000);  // B confirms: deletion posted and served
    frame();        // deleted: the list is asked for again and served
    frame();        // listed
    frame();
    EXPECT_EQ(rdram.read_u32(screen), game::address::note_screen_browse);
    // The first note is the one left, which shows that the deletion followed the cursor on row 1.
    EXPECT_EQ(note_names(), (std::vector<std::string>{"VELORIX"}));

    frame(0x1000);  // START leaves
    frame();        // the picture is removed
    frame();
    EXPECT_EQ(rdram.read_s8(0x800E8835), -9);
    // The screen ends by making the object-removal routine its next step.
    EXPECT_EQ(rdram.read_u32(screen), game::address::kill_current_object);
    ASSERT_EQ(kill_ranges.calls.size(), 1u);
    EXPECT_EQ(kill_ranges.calls[0][1], 31u);
}

}  // namespace
