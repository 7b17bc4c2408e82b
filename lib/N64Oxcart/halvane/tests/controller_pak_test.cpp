// Controller-pak notes over the per-port image files.

#include "halvane/controller_pak.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "controller_pak_state.h"
#include "testsupport/rdram.h"
#include "testsupport/temp_dir.h"
#include "vantor/app_folder.h"
#include "vantor/save.h"

namespace {

namespace pak = halvane::pak;
using testsupport::read_file;

// The addresses are spaced so that what the calls read and write does not overlap: name takes 16
// bytes, extension 4, and the stack words used by call lie above everything else.
constexpr std::uint32_t record = 0x80100000;
constexpr std::uint32_t result = 0x80100100;
constexpr std::uint32_t result2 = 0x80100104;
constexpr std::uint32_t name = 0x80100200;
constexpr std::uint32_t extension = 0x80100220;
constexpr std::uint32_t buffer = 0x80101000;
constexpr std::uint32_t state = 0x80100300;
constexpr std::uint32_t stack = 0x80200000;
constexpr std::uint32_t company = 0x3459;
constexpr std::uint32_t game_code = 0x4E564B45;

// Reads a big-endian halfword of the image. The casts through uint8_t matter, because a plain char
// of 0x80 or more may be negative and would smear its sign over the high byte.
std::uint16_t image_u16(const std::string& image, std::size_t offset) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(image[offset]) << 8 |
                                      static_cast<std::uint8_t>(image[offset + 1]));
}

class PakTest : public testsupport::RdramTest {
protected:
    void SetUp() override {
        vantor::set_app_folder(folder.path());
        vantor::set_save_file_path({}, "pak.game");
        // Images stay loaded in the process after an init, so one left by an earlier test would
        // hide the files of this test's new folder.
        pak::unload_all_images();
        vantor::reset_register_context(ctx);
        ctx.r29 = static_cast<std::int32_t>(stack);
        rdram.write_bytes(name, "RACE DATA\0\0\0\0\0\0\0", 16);
        rdram.write_bytes(extension, "A\0\0\0", 4);
    }
    void TearDown() override { pak::unload_all_images(); }

    std::filesystem::path image_file(int number = 1) const {
        return folder / "saves" / ("controller_pak_" + std::to_string(number) + ".mpk");
    }

    // Calls a function the way MIPS code would: the first four arguments go in r4 to r7, the
    // others in words on the stack from offset 0x10. For allocate the fifth to seventh arguments,
    // extension, length and result, therefore land at 0x10, 0x14 and 0x18 above the stack pointer.
    std::int32_t call(vantor::GameFunction* function, std::initializer_list<std::uint32_t> args) {
        std::uint32_t n = 0;
        for (const std::uint32_t value : args) {
            if (n < 4) {
                vantor::gpr(ctx, 4 + n) = static_cast<std::int32_t>(value);
            } else {
                rdram.write_u32(stack + 0x10 + 4 * (n - 4), value);
            }
            ++n;
        }
        // A value that no test expects, so a function that never sets its result cannot pass for a
        // success, which is 0.
        ctx.r2 = 77;
        function(rdram.base(), &ctx);
        return static_cast<std::int32_t>(ctx.r2);
    }
    // The first argument is not a pak address but a value the call stores in the record at offset
    // 4, where the first test looks for it.
    std::int32_t init(std::uint32_t port = 0) { return call(osPfsInitPak_vantor, {0x80300000, record, port}); }
    std::int32_t allocate(std::int32_t length, std::uint32_t game = game_code) {
        return call(osPfsAllocateFile_vantor,
                    {record, company, game, name, extension, static_cast<std::uint32_t>(length), result});
    }
    // Mode 0 copies from the note to buffer and mode 1 from buffer to the note. Offset and count
    // are signed here so that tests can pass negative ones.
    std::int32_t read_write(std::uint32_t mode, std::int32_t offset, std::int32_t count, std::uint32_t note = 0) {
        return call(osPfsReadWriteFile_vantor, {record, note, mode, static_cast<std::uint32_t>(offset),
                                                static_cast<std::uint32_t>(count), buffer});
    }
    // Overwrites the word at result, so a test that wants the note number left there by allocate
    // has to read it first.
    std::uint32_t free_bytes() {
        EXPECT_EQ(call(osPfsFreeBlocks_vantor, {record, result}), 0);
        return rdram.read_u32(result);
    }

    testsupport::TempDir folder;
    vantor::RegisterContext ctx;
};

TEST_F(PakTest, first_init_formats_and_writes_the_image) {
    ASSERT_EQ(init(), 0);
    EXPECT_EQ(rdram.read_u32(record + 0x00), 1u);
    EXPECT_EQ(rdram.read_u32(record + 0x04), 0x80300000u);
    EXPECT_EQ(rdram.read_u32(record + 0x08), 0u);
    // From here on the record describes the layout: 16 notes, then three positions in blocks of 32
    // bytes. Block 8 is offset 0x100, block 16 is 0x200 and block 24 is 0x300, the offsets the
    // tests use for the page table, its copy and the notes. The 5 is the first page open to notes.
    EXPECT_EQ(rdram.read_u32(record + 0x50), 16u);
    EXPECT_EQ(rdram.read_u32(record + 0x54), 8u);
    EXPECT_EQ(rdram.read_u32(record + 0x58), 16u);
    EXPECT_EQ(rdram.read_u32(record + 0x5C), 24u);
    EXPECT_EQ(rdram.read_u32(record + 0x60), 5u);
    EXPECT_EQ(rdram.read_u8(record + 0x64), 1u);
    EXPECT_EQ(rdram.read_u8(record + 0x65), 0u);

    const std::string image = read_file(image_file());
    ASSERT_EQ(image.size(), 32768u);
    // Checksum byte of the page table: the 123 free entries hold 3 apiece, which adds up to 369 or
    // 0x171, and the low byte of that is 0x71.
    EXPECT_EQ(static_cast<std::uint8_t>(image[0x101]), 0x71);
    // Entry of page 5, at 0x100 + 2 * 5. The value 3 marks a free page.
    EXPECT_EQ(image_u16(image, 0x10A), 0x0003);
    EXPECT_EQ(image.substr(0x100, 0x100), image.substr(0x200, 0x100));
    // The 32-byte block at 0x20 is stored four times; its first copy is compared with itself here,
    // the other three with it.
    for (const std::size_t block : {0x20u, 0x60u, 0x80u, 0xC0u}) {
        EXPECT_EQ(image.substr(block, 32), image.substr(0x20, 32));
    }
    // The block ends in two checksums over its first 14 halfwords: their sum at 0x1C and the sum
    // of their complements at 0x1E. The totals are kept in 32 bits and cut to 16 at the
    // comparison.
    std::uint32_t sum = 0, inverted = 0;
    for (std::size_t i = 0; i < 0x1C; i += 2) {
        sum += image_u16(image, 0x20 + i);
        inverted += ~image_u16(image, 0x20 + i) & 0xFFFFu;
    }
    EXPECT_EQ(image_u16(image, 0x20 + 0x1C), sum & 0xFFFF);
    EXPECT_EQ(image_u16(image, 0x20 + 0x1E), inverted & 0xFFFF);

    // 128 pages less the 5 reserved ones leave 123, and 123 * 256 is 31488.
    EXPECT_EQ(free_bytes(), 31488u);
    EXPECT_EQ(call(osPfsNumFiles_vantor, {record, result, result2}), 0);
    EXPECT_EQ(rdram.read_u32(result), 16u);
    EXPECT_EQ(rdram.read_u32(result2), 0u);
}

TEST_F(PakTest, ports_outside_0_to_3_have_no_pak) {
    EXPECT_EQ(init(4), 1);
    EXPECT_EQ(init(0xFFFFFFFF), 1);
    // The later calls take the port from the record, so a bad port is planted there directly. The
    // free-space query then reports no pak, while the repair call still returns 0.
    rdram.write_u32(record + 8, 7);
    EXPECT_EQ(call(osPfsFreeBlocks_vantor, {record, result}), 1);
    EXPECT_EQ(call(osPfsRepairId_vantor, {record}), 0);
    EXPECT_FALSE(std::filesystem::exists(folder / "saves"));
}

TEST_F(PakTest, allocating_links_pages_and_the_note_can_be_found) {
    ASSERT_EQ(init(), 0);
    // 300 bytes round up to two pages. Page 5 links to page 6, and page 6 holds 1, the end of the
    // chain, which leaves 121 of 123 pages free.
    ASSERT_EQ(allocate(300), 0);
    EXPECT_EQ(rdram.read_u32(result), 0u);
    const std::string image = read_file(image_file());
    EXPECT_EQ(image_u16(image, 0x100 + 2 * 5), 0x0006);
    EXPECT_EQ(image_u16(image, 0x100 + 2 * 6), 0x0001);
    EXPECT_EQ(image.substr(0x100, 0x100), image.substr(0x200, 0x100));
    EXPECT_EQ(free_bytes(), 121u * 256);

    // The note found is number 0, so the word is first set to something else to show that the
    // search writes it.
    rdram.write_u32(result, 99);
    EXPECT_EQ(call(osPfsFindFile_vantor, {record, company, game_code, name, extension, result}), 0);
    EXPECT_EQ(rdram.read_u32(result), 0u);
    EXPECT_EQ(call(osPfsFindFile_vantor, {record, company, game_code + 1, name, extension, result}), 5);

    EXPECT_EQ(call(osPfsFileState_vantor, {record, 0, state}), 0);
    // The size reported is that of the pages taken, 2 * 256, not the 300 bytes asked for.
    EXPECT_EQ(rdram.read_u32(state), 512u);
    EXPECT_EQ(rdram.read_u32(state + 4), game_code);
    EXPECT_EQ(rdram.read_u16(state + 8), company);
    EXPECT_EQ(rdram.read_bytes(state + 0x0A, 4), rdram.read_bytes(extension, 4));
    EXPECT_EQ(rdram.read_bytes(state + 0x0E, 16), rdram.read_bytes(name, 16));
    // Note 1 is within the table but unused, and 0x10 is one past the last of the 16 notes; both
    // give the same error.
    EXPECT_EQ(call(osPfsFileState_vantor, {record, 1, state}), 5);
    EXPECT_EQ(call(osPfsFileState_vantor, {record, 0x10, state}), 5);
}

TEST_F(PakTest, allocation_refusals) {
    ASSERT_EQ(init(), 0);
    EXPECT_EQ(allocate(0), 5);
    EXPECT_EQ(allocate(100, 0), 5);
    ASSERT_EQ(allocate(100), 0);
    EXPECT_EQ(allocate(100), 9) << "same company, game code, name and extension";
    EXPECT_EQ(allocate(123 * 256, game_code + 100), 7) << "larger than the 122 free pages";
    // Fifteen more notes of one page fill the table of 16. Since 107 pages are still free, the
    // refusal that follows comes from the lack of a note, not of space.
    for (std::uint32_t game = 1; game < 16; ++game) {
        ASSERT_EQ(allocate(1, game_code + game), 0);
    }
    EXPECT_EQ(allocate(1, game_code + 16), 8);
}

TEST_F(PakTest, reads_and_writes_stay_inside_the_note_and_follow_its_chain) {
    ASSERT_EQ(init(), 0);
    ASSERT_EQ(allocate(10, game_code + 1), 0);  // takes page 5, so the next note is not contiguous below it
    ASSERT_EQ(allocate(700), 0);                // pages 6, 7, 8
    ASSERT_EQ(call(osPfsDeleteFile_vantor, {record, company, game_code + 1, name, extension}), 0);
    // The deleted note had number 0, and deleting it does not renumber this one.
    const std::uint32_t note = 1;

    rdram.write_bytes(buffer, "xyz", 3);
    // Offset 254 with 3 bytes crosses a page border: two bytes end page 6 and the third starts
    // page 7, as the image shows below.
    EXPECT_EQ(read_write(1, 254, 3, note), 0);
    EXPECT_EQ(read_write(0, 254, 3, note), 0);
    EXPECT_EQ(rdram.read_string(buffer).substr(0, 3), "xyz");
    const std::string image = read_file(image_file());
    EXPECT_EQ(image.substr(6 * 256 + 254, 2), "xy");
    EXPECT_EQ(image.substr(7 * 256, 1), "z");

    struct Case {
        std::int32_t offset, count;
        std::int32_t result;
    };
    // The note's limit is its three pages, 768 bytes, not the 700 requested. So 766 + 2 just fits
    // and 766 + 3 does not, an empty transfer at 768 is accepted, and the pair of 0x7FFFFFFF would
    // overflow a signed 32-bit sum.
    for (const Case c : {Case{766, 2, 0}, Case{766, 3, 5}, Case{0, 769, 5}, Case{-1, 1, 5}, Case{0, -1, 5},
                         Case{0x7FFFFFFF, 0x7FFFFFFF, 5}, Case{768, 0, 0}}) {
        EXPECT_EQ(read_write(0, c.offset, c.count, note), c.result) << c.offset << " + " << c.count;
    }
    EXPECT_EQ(read_write(0, 0, 1, 0), 5) << "deleted note";
    EXPECT_EQ(read_write(0, 0, 1, 0x11), 5);
}

TEST_F(PakTest, deleting_frees_pages_and_keeps_their_bytes) {
    ASSERT_EQ(init(), 0);
    ASSERT_EQ(allocate(300), 0);
    rdram.write_bytes(buffer, "kept", 4);
    // Offset 256 is the first byte of the note's second page, page 6, where the bytes are looked
    // for after the deletion.
    ASSERT_EQ(read_write(1, 256, 4), 0);
    ASSERT_EQ(call(osPfsDeleteFile_vantor, {record, company, game_code, name, extension}), 0);
    EXPECT_EQ(call(osPfsDeleteFile_vantor, {record, company, game_code, name, extension}), 5);

    EXPECT_EQ(free_bytes(), 31488u);
    const std::string image = read_file(image_file());
    // The note's 32-byte entry is cleared and the page checksum returns to its value for 123 free
    // pages, but the data pages are left as they were.
    EXPECT_EQ(image.substr(0x300, 32), std::string(32, '\0'));
    EXPECT_EQ(image.substr(6 * 256, 4), "kept");
    EXPECT_EQ(static_cast<std::uint8_t>(image[0x101]), 0x71);
}

TEST_F(PakTest, images_load_once_and_longer_files_give_their_first_32k) {
    std::string image = std::string(32768, '\0');
    image[0x300] = 0x12;  // a note in use: game code 0x12000000
    image[0x305] = 0x01;
    // Port 1 uses file number 2. The 0x55 bytes lie past the first 32768 and must not keep the
    // image from loading.
    folder.write_file("saves/controller_pak_2.mpk", image + std::string(40000 - 32768, '\x55'));
    ASSERT_EQ(init(1), 0);
    EXPECT_EQ(call(osPfsNumFiles_vantor, {record, result, result2}), 0);
    EXPECT_EQ(rdram.read_u32(result2), 1u);

    std::filesystem::remove(image_file(2));
    EXPECT_EQ(init(1), 0);
    EXPECT_FALSE(std::filesystem::exists(image_file(2))) << "the loaded image is not read or written again";
}

TEST_F(PakTest, a_truncated_image_falls_back_to_its_backup) {
    ASSERT_EQ(init(), 0);
    ASSERT_EQ(allocate(300), 0);
    const std::string good = read_file(image_file());
    // Written rather than copied: libstdc++ 12 on Windows takes any two files of a drive for one
    // and refuses to copy over the backup.
    folder.write_file("saves/controller_pak_1.mpk.bak", good);
    std::filesystem::resize_file(image_file(), 1000);
    // Without this the next init would go on using the image in memory and never meet the
    // truncated file.
    pak::unload_all_images();

    testing::internal::CaptureStderr();
    ASSERT_EQ(init(), 0);
    // Ends the capture and drops the text; this test checks the files, not the wording.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(call(osPfsFindFile_vantor, {record, company, game_code, name, extension, result}), 0);
    EXPECT_EQ(read_file(image_file()), good);
    EXPECT_EQ(read_file(folder / "saves" / "controller_pak_1.mpk.bak"), good);
    EXPECT_EQ(read_file(folder / "saves" / "controller_pak_1.mpk.broken1").size(), 1000u);
}

TEST_F(PakTest, a_broken_image_without_backup_is_kept_aside_before_formatting) {
    folder.write_file("saves/controller_pak_1.mpk", std::string(1000, 'n'));
    testing::internal::CaptureStderr();
    ASSERT_EQ(init(), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("controller_pak_1.mpk.broken1"), std::string::npos);
    EXPECT_EQ(free_bytes(), 31488u);
    EXPECT_EQ(read_file(folder / "saves" / "controller_pak_1.mpk.broken1"), std::string(1000, 'n'));
    EXPECT_EQ(read_file(image_file()).size(), 32768u);
}

TEST_F(PakTest, a_failed_image_write_is_reported_and_keeps_the_previous_file) {
    ASSERT_EQ(init(), 0);
    const std::string before = read_file(image_file());
    // A directory under the temporary file's name makes the write fail before the real image is
    // touched.
    std::filesystem::create_directories(folder / "saves" / "controller_pak_1.mpk.temp");
    testing::internal::CaptureStderr();
    EXPECT_EQ(allocate(300), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Failed to write the controller pak image"),
              std::string::npos);
    EXPECT_EQ(read_file(image_file()), before);
    EXPECT_EQ(free_bytes(), 121u * 256) << "the image in memory stays valid";
}

}  // namespace
