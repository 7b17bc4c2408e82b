// Choosing a cartridge image for a registered game: validation, the stored ROM and its re-checks.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "testsupport/synthetic_rom.h"
#include "testsupport/temp_dir.h"
#include "vantor/app_folder.h"
#include "vantor/games.h"

namespace {

namespace fs = std::filesystem;
using testsupport::RomByteOrder;
using testsupport::SyntheticRom;
using vantor::RomValidation;

constexpr char game_id[] = "test.rom.game";
// Has the same image hash as the other game but no header name, so a foreign header cannot be told
// apart as another game.
constexpr char nameless_game_id[] = "test.rom.nameless";

// Size and seed are fixed, so each call builds the same bytes. Tests can therefore make the image
// anew to write it or to compare with it.
SyntheticRom right_rom() { return SyntheticRom{0x4000, 7}.set_name("VXTEST"); }

std::vector<std::uint8_t> file_bytes(const fs::path& path) { return vantor::read_file_bytes(path); }

// Registers the games once per suite and gives each test its own app folder, so no stored image
// carries over from the test before.
class RomSelection : public ::testing::Test {
protected:
    // The two suites derived from this fixture run this as well, so the same ids are registered
    // again within one process.
    static void SetUpTestSuite() {
        vantor::GameEntry game;
        game.rom_hash = right_rom().digest();
        game.internal_name = "VXTEST";
        game.display_name = "Test Game";
        game.game_id = game_id;
        game.save_type = 1;
        game.rom_size = right_rom().size();
        vantor::register_game(game);

        // The entry is reused: hash, size and the rest stay, and just the id and the header name
        // change.
        game.game_id = nameless_game_id;
        game.internal_name.clear();
        vantor::register_game(game);
    }

    // The place of the stored ROM follows from the app folder, so this has to come before any
    // selection or check.
    void SetUp() override { vantor::set_app_folder(folder.path()); }

    // Spells out the expected path, so that the tests don't take it from the function they check.
    fs::path stored() const { return folder / (std::string{game_id} + ".z64"); }

    testsupport::TempDir folder;
};

// GoogleTest puts this name into the test's own name, where letters, digits and underscores are
// allowed.
std::string byte_order_name(const ::testing::TestParamInfo<RomByteOrder>& info) {
    switch (info.param) {
        case RomByteOrder::native:
            return "native";
        case RomByteOrder::swapped16:
            return "swapped16";
        case RomByteOrder::reversed32:
            // Leaves the switch for the return below it, so that the function returns a value on
            // all paths.
            break;
    }
    return "reversed32";
}

class RomSelectionByteOrder : public RomSelection, public ::testing::WithParamInterface<RomByteOrder> {};

TEST_P(RomSelectionByteOrder, stores_the_right_image_in_console_order) {
    const SyntheticRom rom = right_rom();
    const fs::path dump = rom.write_file(folder / "dumps" / "game.rom", GetParam());

    EXPECT_EQ(vantor::select_rom(dump, game_id), RomValidation::ok);
    EXPECT_EQ(vantor::stored_rom_path(game_id), stored());
    // Whatever the order of the dump, the stored copy has the same bytes, so later loads need no
    // reordering.
    EXPECT_EQ(file_bytes(stored()), rom.bytes());
}

INSTANTIATE_TEST_SUITE_P(AllDumpOrders, RomSelectionByteOrder,
                         ::testing::Values(RomByteOrder::native, RomByteOrder::swapped16, RomByteOrder::reversed32),
                         byte_order_name);

// One row of the table of refused selections: the game asked for, the file chosen, and the result
// expected.
struct RejectedImage {
    const char* what;
    const char* game;
    std::function<void(const fs::path&)> write;  // writes the chosen file; writes nothing for a missing one
    RomValidation expected;
};

// Opening the stream this way cuts an existing file to nothing first, so the file ends up with
// exactly these bytes; an empty list leaves an empty file.
void write_bytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream{path, std::ios::binary}.write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

std::string rejected_image_name(const ::testing::TestParamInfo<RejectedImage>& info) {
    std::string name = info.param.what;
    for (char& c : name) {
        // "a file shorter than the header" becomes "a_file_shorter_than_the_header". The cast is
        // needed because isalnum is undefined for negative char values. Descriptions must stay
        // different after this replacement, as test names may not repeat.
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
}

class RomSelectionRejects : public RomSelection, public ::testing::WithParamInterface<RejectedImage> {};

TEST_P(RomSelectionRejects, gives_its_result_code_and_stores_nothing) {
    const RejectedImage& c = GetParam();
    const fs::path chosen = folder / "chosen.z64";
    c.write(chosen);

    EXPECT_EQ(vantor::select_rom(chosen, c.game), c.expected) << c.what;
    // Checked for the unregistered game too: a refused selection leaves nothing at the path where
    // the image would be stored.
    EXPECT_FALSE(fs::exists(vantor::stored_rom_path(c.game))) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, RomSelectionRejects,
    ::testing::Values(RejectedImage{"same header name, one byte changed", game_id,
                                    [](const fs::path& p) { right_rom().write_u32(0x2000, 0xDEADBEEF).write_file(p); },
                                    RomValidation::wrong_version},
                      RejectedImage{"another game's name", game_id,
                                    [](const fs::path& p) { right_rom().set_name("OTHER").write_file(p); },
                                    RomValidation::wrong_game},
                      RejectedImage{"a game registered without a header name", nameless_game_id,
                                    [](const fs::path& p) { right_rom().set_name("OTHER").write_file(p); },
                                    RomValidation::wrong_version},
                      RejectedImage{"right image, 16-bit swapped and then cut to 3 bytes", game_id,
                                    [](const fs::path& p) {
                                        // A 16-bit swapped image begins 37 80 40 12. With the
                                        // fourth byte cut off, the order can't be recognised from
                                        // the first word.
                                        write_bytes(p, {0x37, 0x80, 0x40});
                                    },
                                    RomValidation::not_a_rom},
                      RejectedImage{"0x37 followed by no known order", game_id,
                                    [](const fs::path& p) {
                                        // The first pair looks swapped, but a swapped image would
                                        // go on with 40 12. All four bytes have to fit one order.
                                        write_bytes(p, {0x37, 0x80, 0x12, 0x40, 1, 2, 3, 4});
                                    },
                                    RomValidation::not_a_rom},
                      RejectedImage{"a file shorter than the header", game_id,
                                    [](const fs::path& p) {
                                        // The first word is right for console order, so the file
                                        // passes as a ROM and then fails because 8 bytes can't
                                        // hold the header.
                                        write_bytes(p, {0x80, 0x37, 0x12, 0x40, 0, 0, 0, 0});
                                    },
                                    RomValidation::too_short},
                      RejectedImage{"the right image cut short", game_id,
                                    [](const fs::path& p) {
                                        // Of 0x4000 bytes 0x3001 are left: the header name is
                                        // intact, so the answer is "incomplete" and not "wrong
                                        // version". The odd length also leaves the last byte
                                        // without a partner for the 16-bit swap.
                                        std::vector<std::uint8_t> bytes = right_rom().in_order(RomByteOrder::swapped16);
                                        bytes.resize(0x3001);
                                        write_bytes(p, bytes);
                                    },
                                    RomValidation::incomplete},
                      RejectedImage{"another version of full size", game_id,
                                    [](const fs::path& p) {
                                        // Another seed gives other contents under the same name.
                                        // The size is full, so the result is a wrong version, not
                                        // an incomplete file.
                                        SyntheticRom{0x4000, 9}.set_name("VXTEST").write_file(p);
                                    },
                                    RomValidation::wrong_version},
                      RejectedImage{"a file larger than any cartridge", game_id,
                                    [](const fs::path& p) {
                                        // Starts from the right image, so that the size is the one
                                        // thing wrong with it: 4 bytes over 64 MiB.
                                        right_rom().write_file(p);
                                        // Sparse: refused by its size before a byte is read.
                                        fs::resize_file(p, 64 * 1024 * 1024 + 4);
                                    },
                                    RomValidation::too_large},
                      RejectedImage{"an empty file", game_id, [](const fs::path& p) { write_bytes(p, {}); },
                                    RomValidation::open_failed},
                      RejectedImage{"a missing file", game_id, [](const fs::path&) {}, RomValidation::open_failed},
                      RejectedImage{"a folder", game_id, [](const fs::path& p) { fs::create_directories(p); },
                                    RomValidation::open_failed},
                      RejectedImage{"an unregistered game", "test.rom.unknown",
                                    [](const fs::path& p) { right_rom().write_file(p); },
                                    RomValidation::unknown_error}),
    rejected_image_name);

TEST_F(RomSelection, a_stored_rom_that_cannot_be_written_is_an_error_and_keeps_the_old_file) {
    const SyntheticRom rom = right_rom();
    const fs::path dump = rom.write_file(folder / "game.z64");
    // Puts a good copy in place first; the test is about what becomes of it when the next write
    // fails.
    ASSERT_EQ(vantor::select_rom(dump, game_id), RomValidation::ok);
    // The temporary file's name taken by a folder makes every write of the new copy fail.
    fs::create_directories(stored().string() + ".temp");

    EXPECT_EQ(vantor::select_rom(dump, game_id), RomValidation::unknown_error);
    // The new copy is written under the temporary name, so a failure there never touches the file
    // already stored.
    EXPECT_EQ(file_bytes(stored()), rom.bytes());
}

TEST_F(RomSelection, a_stored_rom_keeps_no_backup_copy) {
    const fs::path dump = right_rom().write_file(folder / "game.z64");
    // A copy that an earlier version left beside the stored image goes too.
    folder.write_file(stored().filename().string() + ".bak", "a second full copy");
    ASSERT_EQ(vantor::select_rom(dump, game_id), RomValidation::ok);
    // The second selection finds a stored file already there, which is the case in which replacing
    // it could leave a backup.
    ASSERT_EQ(vantor::select_rom(dump, game_id), RomValidation::ok);

    EXPECT_EQ(file_bytes(stored()), right_rom().bytes());
    EXPECT_FALSE(fs::exists(stored().string() + ".bak"));
}

TEST_F(RomSelection, a_stored_rom_with_one_changed_byte_is_deleted_at_the_next_check) {
    ASSERT_EQ(vantor::select_rom(right_rom().write_file(folder / "game.z64"), game_id), RomValidation::ok);
    const vantor::GameEntry* game = vantor::find_game(game_id);
    ASSERT_NE(game, nullptr);
    // Shows that the check accepts the copy before the change, so the refusal below is due to the
    // changed byte.
    EXPECT_TRUE(vantor::check_stored_rom(*game));

    std::vector<std::uint8_t> bytes = file_bytes(stored());
    // Flips a single bit far behind the header. Name and size still fit, so just the digest can
    // tell.
    bytes[0x1234] ^= 0x01;
    write_bytes(stored(), bytes);

    EXPECT_FALSE(vantor::check_stored_rom(*game));
    EXPECT_FALSE(fs::exists(stored()));
    // With the file deleted, loading fails instead of using the damaged image.
    EXPECT_FALSE(vantor::load_stored_rom(game_id));
}

// What lies in the stored copy's place is refused by its kind or size before a byte is read, and
// removed with one line, so that the launcher asks for the ROM again. The start goes on.
TEST_F(RomSelection, a_stored_copy_that_cannot_be_the_games_is_removed_with_one_line_unread) {
    const vantor::GameEntry* game = vantor::find_game(game_id);
    ASSERT_NE(game, nullptr);
    // Returns a maker for a file of the given size. It begins with the right image, so reading the
    // start of the file would not reveal a problem; its size must.
    const auto sized = [](std::uintmax_t size) {
        return [size](const fs::path& p) {
            right_rom().write_file(p);
            fs::resize_file(p, size);  // sparse: the disk holds none of it
        };
    };
    // Each row has a maker for what lies at the stored path, and the words that must complete the
    // log line.
    const struct {
        const char* what;
        std::function<void(const fs::path&)> make;
        const char* problem;
    } cases[] = {
#ifndef _WIN32
        // A Windows file is not sparse unless marked so: this one would need a terabyte of disk.
        {"a terabyte", sized(std::uintmax_t{1} << 40), "is larger than the 67108864 bytes of the largest cartridge"},
#endif
        {"a byte past the largest cartridge", sized((std::uintmax_t{64} << 20) + 1),
         "is larger than the 67108864 bytes of the largest cartridge"},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }, "is not a regular file"},
#ifndef _WIN32
        // Opened, a pipe would wait for a writer that never comes.
        {"a pipe", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, "is not a regular file"},
#endif
        {"another image",
         [](const fs::path& p) {
             // Another seed and no header name, at the right size: this one is a regular file of a
             // plausible size, so its contents have to be compared.
             SyntheticRom{0x4000, 8}.write_file(p);
         },
         "does not match the game"},
    };
    for (const auto& c : cases) {
        // The check in the previous round removed what was there, so each maker finds the path
        // free.
        c.make(stored());
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(vantor::check_stored_rom(*game)) << c.what;
        const std::string log = ::testing::internal::GetCapturedStderr();

        // Comparing the whole text also shows that one line is written and nothing else.
        EXPECT_EQ(log, "Removed the stored ROM " + stored().string() + ", which " + c.problem + "\n") << c.what;
        // symlink_status looks at the entry itself without following a link, so anything left
        // under this name would be noticed.
        EXPECT_FALSE(fs::exists(fs::symlink_status(stored()))) << c.what;
        EXPECT_FALSE(vantor::load_stored_rom(game_id)) << c.what;
    }
}

// Not a folder the program made: what it holds stays, and so does the folder, unused.
TEST_F(RomSelection, a_folder_with_files_in_the_stored_copys_place_is_kept_and_named) {
    // A file inside makes the folder impossible to remove with a plain, non-recursive delete,
    // unlike the empty folder in the test above.
    folder.write_file(stored().filename().string() + "/notes.txt", "mine");
    const vantor::GameEntry* game = vantor::find_game(game_id);
    ASSERT_NE(game, nullptr);

    ::testing::internal::CaptureStderr();
    vantor::check_stored_roms();
    const std::string log = ::testing::internal::GetCapturedStderr();

    // After the colon comes the reason for the failure, whose wording depends on the system, so
    // just the start is compared.
    EXPECT_THAT(log, ::testing::StartsWith("Failed to remove the stored ROM " + stored().string() +
                                           ", which is not a regular file: "));
    // The check goes through the registered games, and the nameless one has no stored file. A
    // missing copy must not add a line of its own.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_FALSE(vantor::has_valid_rom(game_id));
    EXPECT_EQ(testsupport::read_file(stored() / "notes.txt"), "mine");
}

TEST_F(RomSelection, loading_a_good_stored_rom_makes_it_the_rom_image) {
    const SyntheticRom rom = right_rom();
    // The chosen dump is 16-bit swapped, yet the image loaded below must be in console order.
    ASSERT_EQ(vantor::select_rom(rom.write_file(folder / "game.v64", RomByteOrder::swapped16), game_id),
              RomValidation::ok);

    ASSERT_TRUE(vantor::load_stored_rom(game_id));
    const std::span<const std::uint8_t> image = vantor::get_rom_image();
    // The image is handed out as a view, so it is copied into a vector to be compared byte for
    // byte.
    EXPECT_EQ(std::vector<std::uint8_t>(image.begin(), image.end()), rom.bytes());
    EXPECT_FALSE(vantor::load_stored_rom("test.rom.unknown"));
}

TEST_F(RomSelection, a_failed_selection_keeps_a_game_that_already_has_a_valid_rom) {
    ASSERT_EQ(vantor::select_rom(right_rom().write_file(folder / "game.z64"), game_id), RomValidation::ok);
    // The stored files are checked before has_valid_rom is asked, here and again after the failed
    // selection.
    vantor::check_stored_roms();
    ASSERT_TRUE(vantor::has_valid_rom(game_id));

    // No such file exists, so the selection fails at opening and must leave the stored copy alone.
    EXPECT_EQ(vantor::select_rom(folder / "missing.z64", game_id), RomValidation::open_failed);
    vantor::check_stored_roms();
    EXPECT_TRUE(vantor::has_valid_rom(game_id));
    // Sharing the image hash is not enough: each game needs a stored copy under its own id.
    EXPECT_FALSE(vantor::has_valid_rom(nameless_game_id));
}

// These texts are shown to the user, so they are compared exactly, line breaks included. A new
// wording has to be changed here too, and a new result code needs its own line.
TEST(RomValidationText, is_the_launchers_text_for_each_result) {
    EXPECT_EQ(vantor::rom_validation_text(RomValidation::ok), "");
    EXPECT_EQ(vantor::rom_validation_text(RomValidation::open_failed), "Failed to open ROM file.");
    EXPECT_EQ(vantor::rom_validation_text(RomValidation::not_a_rom), "This is not a valid ROM file.");
    EXPECT_EQ(vantor::rom_validation_text(RomValidation::wrong_game), "This ROM is not the correct game.");
    EXPECT_EQ(vantor::rom_validation_text(RomValidation::not_supported), "This game isn't supported yet.");
    EXPECT_EQ(vantor::rom_validation_text(RomValidation::wrong_version),
              "This ROM is the correct game, but the wrong version.\n"
              "This project requires the NTSC-U N64 version of the game.");
    EXPECT_EQ(vantor::rom_validation_text(RomValidation::unknown_error), "An unknown error has occurred.");
    EXPECT_EQ(vantor::rom_validation_text(RomValidation::too_large), "This file is too large to be an N64 ROM.");
    EXPECT_EQ(vantor::rom_validation_text(RomValidation::too_short), "This file is too short to be an N64 ROM.");
    EXPECT_EQ(vantor::rom_validation_text(RomValidation::incomplete),
              "This ROM is the correct game, but the file is incomplete.\n"
              "It is shorter than the game's cartridge image; copy it again.");
}

}  // namespace
