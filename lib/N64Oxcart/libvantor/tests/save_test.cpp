// The save buffer, its file and the save thread that folds write requests into file writes.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <vector>
#include <thread>

#include "file_faults.h"
#include "save_state.h"
#include "storage_fixture.h"
#include "vantor/file_io.h"

namespace {

using storage_test::SavingTest;
using testsupport::read_file;

// Where the tests place the bytes to be saved and, in most reads, receive them back.
constexpr std::uint32_t data_address = 0x80100000;

// Save type 1 has 512 bytes. The 8 bytes go to offset 8 * 3 = 24 and end at 32, which leaves 24
// zero bytes before them and 480 after.
TEST_F(SavingTest, first_write_on_a_fresh_folder_creates_a_file_of_the_save_size) {
    start_saving(1);
    // Sampled before the request is made, so that a very quick write cannot be missed by the wait
    // for before + 1.
    const std::uint64_t before = vantor::save_file_write_count();
    rdram.write_bytes(data_address, "ABCDEFGH", 8);
    ASSERT_TRUE(vantor::save_write(rdram.base(), data_address, 8 * 3, 8));
    ASSERT_TRUE(wait_for(vantor::save_file_write_count, before + 1));
    stop_saving();

    const std::string contents = read_file(save_file());
    ASSERT_EQ(contents.size(), 512u);
    EXPECT_EQ(contents.substr(24, 8), "ABCDEFGH");
    EXPECT_EQ(contents.substr(0, 24), std::string(24, '\0'));
    EXPECT_EQ(contents.substr(32), std::string(480, '\0'));
}

// With one write for up to 129 requests, the 200 requests of the burst split into 129 and 71,
// hence two writes.
TEST_F(SavingTest, a_burst_of_requests_gives_one_file_write_per_129_of_them) {
    start_saving(1);
    // The burst comes while the thread is held in a first write, so that how a busy machine
    // schedules the two threads cannot split it into more cycles.
    std::promise<void> writing;
    // The test sets this promise to let the held save thread go on; the thread waits on the shared
    // future made from it.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> held{false};
    // Takes the hook away on every way out, a failed ASSERT included. It is declared after the
    // promises and the flag that the hook refers to, so it is destroyed before them.
    struct FaultRemoved {
        ~FaultRemoved() { vantor::set_file_fault({}); }
    } fault_removed;
    vantor::set_file_fault([&](vantor::FileStep) {
        // exchange returns the old value, so just the first file step signals and waits. Later
        // steps pass straight through; a second set_value on the promise would throw.
        if (!held.exchange(true)) {
            writing.set_value();
            released.wait();
        }
        // False lets the step go ahead: the hook is there to delay the write, not to make it fail.
        return false;
    });
    vantor::save_write(rdram.base(), data_address, 0, 1);
    // From here the save thread is known to sit inside the first write, so the count taken next is
    // stable.
    ASSERT_EQ(writing.get_future().wait_for(testsupport::event_deadline), std::future_status::ready);

    const std::uint64_t before = vantor::save_file_write_count();
    // Every request covers the same byte, with the values 0 to 199 in turn, so the file must end
    // up with 199.
    for (int i = 0; i < 200; ++i) {
        rdram.write_u8(data_address, static_cast<std::uint8_t>(i));
        vantor::save_write(rdram.base(), data_address, 0, 1);
    }
    release.set_value();
    ASSERT_TRUE(wait_for(vantor::save_file_write_count, before + 2));
    stop_saving();
    // The wait above proves at least two writes; this check, made after the thread has stopped,
    // rules out a third.
    EXPECT_EQ(vantor::save_file_write_count() - before, 2u);
    EXPECT_EQ(static_cast<std::uint8_t>(read_file(save_file())[0]), 199);
}

TEST_F(SavingTest, the_last_write_before_quitting_reaches_the_disk) {
    start_saving(1);
    rdram.write_bytes(data_address, "last", 4);
    vantor::exit_flag = true;  // quit already requested when the write comes in
    vantor::save_write(rdram.base(), data_address, 100, 4);
    // No counter is waited for: stop_saving alone has to see the request through, since the file
    // is read right after it.
    stop_saving();
    EXPECT_EQ(read_file(save_file()).substr(100, 4), "last");
}

// A range is inside when offset + count is at most 512, so 509 + 3 fits, 510 + 3 does not, and an
// empty range may start at 512 but not at 513. The last two cases wrap in 32 bits, 0xFFFFFFFF + 2
// to 1 and 8 + 0xFFFFFFFC to 4, and would pass a check on the plain sum.
TEST_F(SavingTest, ranges_outside_the_buffer_move_nothing) {
    start_saving(1);
    rdram.write_bytes(data_address, "XYZ", 3);
    struct Case {
        std::uint32_t offset, count;
        bool inside;
    };
    for (const Case c : {Case{509, 3, true}, Case{510, 3, false}, Case{512, 0, true}, Case{513, 0, false},
                         Case{0xFFFFFFFFu, 2, false}, Case{8, 0xFFFFFFFCu, false}}) {
        EXPECT_EQ(vantor::save_write(rdram.base(), data_address, c.offset, c.count), c.inside)
            << c.offset << " + " << c.count;
        // Reads land 0x100 bytes further on, so they cannot overwrite the "XYZ" that later cases
        // write from.
        EXPECT_EQ(vantor::save_read(rdram.base(), data_address + 0x100, c.offset, c.count), c.inside)
            << c.offset << " + " << c.count;
    }
    stop_saving();
    const std::string contents = read_file(save_file());
    EXPECT_EQ(contents.size(), 512u);
    // Had the refused write at 510 been cut to fit, the end would read "XXY".
    EXPECT_EQ(contents.substr(509), "XYZ");
}

TEST_F(SavingTest, loads_the_backup_when_the_save_file_is_missing) {
    // The backup is 8 + 504 = 512 bytes, the full size for save type 1; no main file is written.
    folder.write_file("saves/test.game.bin.bak", std::string(8, 'b') + std::string(504, '\0'));
    start_saving(1);
    ASSERT_TRUE(vantor::save_read(rdram.base(), data_address, 0, 8));
    EXPECT_EQ(rdram.read_bytes(data_address, 8), std::vector<std::uint8_t>(8, 'b'));
}

struct SaveFileCase {
    std::size_t file_size;
    bool good_backup;
};

// googletest finds this overload by argument-dependent lookup and uses it in failure messages in
// place of a raw byte dump.
void PrintTo(const SaveFileCase& c, std::ostream* out) {
    *out << c.file_size << " bytes, " << (c.good_backup ? "with" : "without") << " a good backup";
}

class SaveFileSizes : public SavingTest, public ::testing::WithParamInterface<SaveFileCase> {};

// A file of the wrong size (an empty one, one cut short, one of another save type) never hides a
// good backup, and never replaces it at the next write.
TEST_P(SaveFileSizes, load_the_good_copy_whenever_there_is_one_and_keep_the_backup_through_the_next_write) {
    const SaveFileCase c = GetParam();
    std::string file(c.file_size, '\0');
    for (std::size_t i = 0; i < file.size(); ++i) {
        // A repeating alphabet, so index 26 is 'a' again. It differs from both the zeros of an
        // empty buffer and the backup's run of 'b'.
        file[i] = static_cast<char>('a' + i % 26);
    }
    const std::string backup(512, 'b');
    folder.write_file("saves/test.game.bin", file);
    if (c.good_backup) {
        folder.write_file("saves/test.game.bin.bak", backup);
    }

    // The capture surrounds start_saving because the report on the bad file is made while loading.
    testing::internal::CaptureStderr();
    start_saving(1);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[save] " + save_file().string()), std::string::npos) << log;

    // Without a backup the buffer is what the file offers, cut or padded to 512: no bytes and all
    // zeros, 100 letters and 412 zeros, or the first 512 of 1000.
    std::vector<std::uint8_t> expected(512, 0);
    if (c.good_backup) {
        expected.assign(backup.begin(), backup.end());
    } else {
        // Nothing better: the bytes the file still holds.
        std::copy_n(file.begin(), std::min<std::size_t>(file.size(), 512), expected.begin());
    }
    ASSERT_TRUE(vantor::save_read(rdram.base(), data_address, 0, 512));
    EXPECT_EQ(rdram.read_bytes(data_address, 512), expected);
    // The copy has to equal the whole original, including the 488 bytes of the 1000-byte file that
    // do not fit the buffer.
    EXPECT_EQ(read_file(folder / "saves" / "test.game.bin.broken1"), file) << "the file is kept aside";

    const std::uint64_t before = vantor::save_file_write_count();
    rdram.write_bytes(data_address, "NEW!", 4);
    vantor::save_write(rdram.base(), data_address, 0, 4);
    ASSERT_TRUE(wait_for(vantor::save_file_write_count, before + 1));
    stop_saving();
    EXPECT_EQ(read_file(save_file()).substr(0, 4), "NEW!");
    if (c.good_backup) {
        // Had the write rotated the bad file into the backup's place, the good copy would be lost
        // here.
        EXPECT_EQ(read_file(folder / "saves" / "test.game.bin.bak"), backup);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SaveFileSizes,
                         ::testing::Values(SaveFileCase{0, true}, SaveFileCase{0, false}, SaveFileCase{100, true},
                                           SaveFileCase{100, false}, SaveFileCase{1000, true},
                                           SaveFileCase{1000, false}),
                         [](const ::testing::TestParamInfo<SaveFileCase>& info) {
                             // Parameterised test names may hold only letters, digits and
                             // underscores and must be unique, as in
                             // "100_bytes_without_a_good_backup".
                             return std::to_string(info.param.file_size) + "_bytes_" +
                                    (info.param.good_backup ? "with" : "without") + "_a_good_backup";
                         });

TEST_F(SavingTest, a_failed_write_is_reported_and_keeps_the_previous_file) {
    const std::string previous = std::string(512, 'p');
    folder.write_file("saves/test.game.bin", previous);
    std::filesystem::create_directories(folder / "saves" / "test.game.bin.temp");  // cannot be opened for writing
    start_saving(1);
    const std::uint64_t before = vantor::save_file_write_count();
    testing::internal::CaptureStderr();
    rdram.write_bytes(data_address, "new!", 4);
    vantor::save_write(rdram.base(), data_address, 0, 4);
    // The counter goes up for a failed attempt too, which is why it can serve as the signal here.
    ASSERT_TRUE(wait_for(vantor::save_file_write_count, before + 1));
    stop_saving();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Failed to write to the save file."), std::string::npos);
    EXPECT_EQ(read_file(save_file()), previous);

    // Reads to an address 8 bytes on, so the source stays intact for the comparison. The buffer
    // has the new bytes although the file still has the old ones.
    ASSERT_TRUE(vantor::save_read(rdram.base(), data_address + 8, 0, 4));
    EXPECT_EQ(rdram.read_bytes(data_address + 8, 4), rdram.read_bytes(data_address, 4)) << "memory stays authoritative";
}

TEST_F(SavingTest, switching_files_writes_pending_requests_to_the_old_file_first) {
    start_saving(1);
    rdram.write_bytes(data_address, "old", 3);
    vantor::save_write(rdram.base(), data_address, 0, 3);
    // Nothing waits for the save thread in between, so the switch itself must have the old file
    // written before it returns.
    ASSERT_TRUE(vantor::switch_save_file("mod.one", "slot"));

    EXPECT_EQ(read_file(save_file()).substr(0, 3), "old");
    EXPECT_TRUE(std::filesystem::is_directory(folder / "saves" / "mod.one"));
    EXPECT_EQ(vantor::get_save_file_path(), folder / "saves" / "mod.one" / "slot.bin");
    // The address still held "old" from the request, so zeros show both that the read took place
    // and that the buffer was not carried over.
    ASSERT_TRUE(vantor::save_read(rdram.base(), data_address, 0, 3));
    EXPECT_EQ(rdram.read_bytes(data_address, 3), std::vector<std::uint8_t>(3, 0)) << "the new file does not exist yet";
}

TEST_F(SavingTest, switching_refuses_names_that_leave_the_save_folder) {
    start_saving(1);
    // The cases are a parent folder as subfolder, one inside the stem, a separator in the
    // subfolder and an empty stem.
    for (const auto& [subfolder, stem] :
         {std::pair{"..", "x"}, std::pair{"mod", "../x"}, std::pair{"a/b", "x"}, std::pair{"mod", ""}}) {
        EXPECT_FALSE(vantor::switch_save_file(subfolder, stem)) << subfolder << " / " << stem;
    }
    // A refused switch must leave the current save file in use.
    EXPECT_EQ(vantor::get_save_file_path(), save_file());
}

TEST(SaveTypes, size_the_buffer_and_allow_their_kinds_of_access) {
    struct Case {
        int type;
        std::size_t size;
    };
    // Types 4 and 5 share the size 0x20000, which is 131072 bytes. Type 0 and the values outside
    // the range, 6 and -1, get a size of 0 rather than an error.
    for (const Case c : {Case{0, 0}, Case{1, 512}, Case{2, 2048}, Case{3, 32768}, Case{4, 0x20000}, Case{5, 0x20000},
                         Case{6, 0}, Case{-1, 0}}) {
        EXPECT_EQ(vantor::save_buffer_size(c.type), c.size) << c.type;
    }
}

}  // namespace
