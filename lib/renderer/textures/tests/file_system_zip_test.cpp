/*
 * Checks packs read from zip archives: which entries become files, under what names, and how
 * damaged or false archives are refused. Most tests build an archive in memory from a list of
 * members, write it to a temporary folder, open it with FileSystemZip::create and then list or
 * load its files. Some change bytes of the finished archive first, and the fixture tests open
 * archives stored on disk. Failures are checked by their exact text, from the error argument of
 * load or from captured standard error.
 */
#include "zorv/file_system_zip.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "file_system_listing.h"
#include "testsupport/temp_dir.h"
#include "zip_writer.h"

namespace Zorv {
namespace {

using ziptest::Member;

// ZIP_FIXTURES is a macro that the build must define as the path of the fixture folder.
const std::filesystem::path fixtures = ZIP_FIXTURES;

// The file's data, or nothing when it does not load into a buffer of its own size.
std::optional<std::string> loaded(const FileSystem& fileSystem, std::string_view path) {
    // A missing file has size 0 and so gets an empty buffer; it is the failing load that turns it
    // into nullopt. An empty string would mean a file that loaded with no data.
    std::vector<std::uint8_t> buffer(fileSystem.getSize(path));
    if (!fileSystem.load(path, buffer)) {
        return std::nullopt;
    }
    return std::string(buffer.begin(), buffer.end());
}

// Tests keep their file systems in local variables, which are destroyed before the fixture and its
// temporary folder.
class ZipPackTest : public testing::Test {
protected:
    // Each call writes a new archive, so one test can open the same members with different base
    // directories.
    std::unique_ptr<FileSystem> pack(const std::vector<Member>& members, std::string_view baseDirectory = "") {
        const std::vector<std::uint8_t> bytes = ziptest::write_archive(members);
        // A file of its own each: a pack stays mapped while its file system lives.
        const std::filesystem::path path =
            dir.write_file("pack" + std::to_string(packs++) + ".zvk", ziptest::as_text(bytes));
        // ASSERT_NE cannot be used in a function that returns a value. The check below therefore
        // only records the failure, and each test asserts again before it dereferences the result.
        std::unique_ptr<FileSystem> fileSystem = FileSystemZip::create(path, baseDirectory);
        EXPECT_NE(fileSystem, nullptr);
        return fileSystem;
    }

    testsupport::TempDir dir;
    // Numbers the archives within one test, giving pack0.zvk, pack1.zvk and so on.
    int packs = 0;
};

TEST_F(ZipPackTest, the_base_directory_chooses_the_files_and_leaves_their_names) {
    // The last member shares the letters of the base directory but not its slash, so a plain
    // prefix match would wrongly take it in.
    const std::vector<Member> members = {
        Member("textures/"),
        Member("textures/a/b.png", "b"),
        Member("other/c.png", "c"),
        Member("texturesX/d.png", "d"),
    };
    const std::unique_ptr<FileSystem> based = pack(members, "textures");
    ASSERT_NE(based, nullptr);
    EXPECT_EQ(listed(*based), (std::set<std::string>{"a/b.png"}));
    EXPECT_EQ(loaded(*based, "a/b.png"), "b");
    EXPECT_FALSE(based->exists("other/c.png"));
    // With a base directory set, names start below it, and the full archive name no longer finds
    // the file.
    EXPECT_FALSE(based->exists("textures/a/b.png"));

    const std::unique_ptr<FileSystem> whole = pack(members, "");
    ASSERT_NE(whole, nullptr);
    // Without a base directory the three files keep their full names. The folder entry is still
    // left out.
    EXPECT_EQ(listed(*whole), (std::set<std::string>{"textures/a/b.png", "other/c.png", "texturesX/d.png"}));
}

TEST_F(ZipPackTest, names_are_exact_with_backslashes_read_as_slashes) {
    // The doubled backslash is one character in the archive's name.
    const std::unique_ptr<FileSystem> fileSystem = pack({Member("a\\b.png", "backslashed"), Member("Upper.png", "u")});
    ASSERT_NE(fileSystem, nullptr);
    EXPECT_EQ(loaded(*fileSystem, "a/b.png"), "backslashed");
    // Only the names in the archive are converted. A lookup with a backslash is compared as it
    // stands and finds nothing.
    EXPECT_FALSE(fileSystem->exists("a\\b.png"));
    EXPECT_TRUE(fileSystem->exists("Upper.png"));
    EXPECT_FALSE(fileSystem->exists("upper.png"));
    EXPECT_EQ(fileSystem->getSize("upper.png"), 0u);
    // The path comes back unchanged although only Upper.png exists: a zip pack neither corrects
    // the case nor reports the missing file here.
    EXPECT_EQ(fileSystem->makeCanonical("UPPER.png"), "UPPER.png");
}

TEST_F(ZipPackTest, only_entries_that_can_be_read_are_files_and_the_later_copy_wins) {
    // Of five distinct names four drop out, each for its own reason: a trailing slash, the
    // attributes, the flags and the compression method. The archive as a whole still opens.
    const std::unique_ptr<FileSystem> fileSystem = pack({
        Member("folder/"),
        ziptest::with_attributes(Member("attribute"), 0x10),
        ziptest::with_flags(Member("secret.png", "encrypted"), 1),
        Member("old.bz2.png", "x", 12),
        Member("twice.png", "first"),
        Member("twice.png", "second", zip::method_zstd),
    });
    ASSERT_NE(fileSystem, nullptr);
    EXPECT_EQ(listed(*fileSystem), (std::set<std::string>{"twice.png"}));
    // The two copies differ in method as well as data, so this passes only if both are taken from
    // the later entry.
    EXPECT_EQ(loaded(*fileSystem, "twice.png"), "second");
}

TEST_F(ZipPackTest, a_load_needs_room_for_the_whole_entry_and_an_entry_that_keeps_its_word) {
    const std::string data(1000, 't');
    const std::unique_ptr<FileSystem> fileSystem = pack({
        Member("deflate.png", data, zip::method_deflate),
        Member("zstd.png", data, zip::method_zstd),
        Member("stored.png", data),
        ziptest::recording_size(Member("short-frame.png", data, zip::method_zstd), data.size() + 1),
    });
    ASSERT_NE(fileSystem, nullptr);
    for (const char* path : {"deflate.png", "zstd.png", "stored.png"}) {
        SCOPED_TRACE(path);
        // One byte short, 999 for 1000, must fail for each method. The same buffer is then resized
        // to the exact size and must load.
        std::vector<std::uint8_t> buffer(data.size() - 1);
        EXPECT_FALSE(fileSystem->load(path, buffer));
        buffer.resize(data.size());
        ASSERT_TRUE(fileSystem->load(path, buffer));
        EXPECT_EQ(std::string(buffer.begin(), buffer.end()), data);
    }
    // The size is the recorded 1001, while the zstd frame holds 1000 bytes. The buffer therefore
    // has room enough, and the load fails because the data ends early.
    EXPECT_EQ(fileSystem->getSize("short-frame.png"), data.size() + 1);
    EXPECT_EQ(loaded(*fileSystem, "short-frame.png"), std::nullopt);
}

TEST_F(ZipPackTest, a_damaged_entry_fails_to_load_with_its_reason) {
    std::vector<std::uint8_t> bytes =
        ziptest::write_archive({Member("a.png", "abc"), Member("b.png", std::string(100, 'b'), zip::method_deflate)});
    // The local header takes 30 bytes and the name a.png another 5, so the data starts at offset
    // 35. Flipping the lowest bit turns 'a' (0x61) into 0x60, while the recorded checksum remains
    // that of "abc".
    bytes[30 + 5] ^= 0x01;  // the stored entry's first byte
    const std::filesystem::path path = dir.write_file("damaged.zvk", ziptest::as_text(bytes));
    const std::unique_ptr<FileSystem> fileSystem = FileSystemZip::create(path, "");
    // The archive still opens, since the changed byte is in an entry's data and is noticed only
    // when that entry is loaded.
    ASSERT_NE(fileSystem, nullptr);
    std::vector<std::uint8_t> buffer(3);
    std::string error;
    EXPECT_FALSE(fileSystem->load("a.png", buffer, &error));
    EXPECT_EQ(error, "damaged zip entry: CRC-32 34E62BF5, recorded 352441C2");
    EXPECT_FALSE(fileSystem->load("missing.png", buffer, &error));
    // The same string is passed to both loads, so this also shows that the second reason replaces
    // the first.
    EXPECT_EQ(error, "no such file in the pack");
    // Damage to one entry leaves its neighbours loadable.
    EXPECT_EQ(loaded(*fileSystem, "b.png"), std::string(100, 'b'));
    EXPECT_EQ(fileSystem->describe("a.png"), path.string() + ": a.png");
}

TEST_F(ZipPackTest, a_pack_that_lies_about_its_entries_gives_no_file_system_and_names_itself_and_the_check) {
    std::vector<std::uint8_t> counted = ziptest::write_archive({Member("a.png", "a"), Member("b.png", "b")});
    // The end record is the last 22 bytes when there is no archive comment. Offsets 8 and 10 in it
    // are the low bytes of its two entry counts, changed here from 2 to 1 while the central
    // directory keeps both entries.
    counted[counted.size() - 22 + 8] = counted[counted.size() - 22 + 10] = 1;
    // Messages leave out the archive's path, which the loop puts in front. The 31 compressed bytes
    // in the first one depend on how the archive writer deflates 13000 spaces, so a change of
    // compressor or level can alter it.
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::string message;
    } cases[] = {
        {"a database declaring 3 GiB",
         ziptest::write_archive(
             {ziptest::recording_size(Member("zorv.json", std::string(13000, ' '), zip::method_deflate), 3u << 30)}),
         "damaged zip archive: \"zorv.json\" declares 3221225472 bytes, more than deflate can give from its 31 "
         "compressed bytes\n"},
        {"an end record counting one of two entries", counted,
         "damaged zip archive: the end record counts 1 entries but the central directory holds more\n"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        // Both cases can use one file name, because create gives no file system that would keep
        // the earlier archive mapped.
        const std::filesystem::path path = dir.write_file("hostile.zvk", ziptest::as_text(test.bytes));
        testing::internal::CaptureStderr();
        EXPECT_EQ(FileSystemZip::create(path, ""), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), path.string() + ": " + test.message);
    }
}

TEST(ZipPackFixtures, packs_of_other_tools_load_byte_exact_and_bzip2_entries_are_absent) {
    const std::unique_ptr<FileSystem> zip64 = FileSystemZip::create(fixtures / "info-zip-zip64.zip", "textures");
    ASSERT_NE(zip64, nullptr);
    EXPECT_EQ(listed(*zip64), (std::set<std::string>{"a/b.png", "c.txt"}));
    // The names are relative to the base directory, so the same path finds the expected bytes in
    // the unpacked source folder.
    for (const char* path : {"a/b.png", "c.txt"}) {
        EXPECT_EQ(loaded(*zip64, path), testsupport::read_file(fixtures / "source/textures" / path)) << path;
    }

    const std::unique_ptr<FileSystem> bzip2 = FileSystemZip::create(fixtures / "info-zip-bzip2.zip", "");
    ASSERT_NE(bzip2, nullptr);
    // The archive opens although some entries use a method that is not supported. Those are
    // missing from the list instead of failing later at load.
    EXPECT_EQ(listed(*bzip2), (std::set<std::string>{"other/c.png"}));
}

TEST(ZipPackFiles, files_that_are_no_pack_give_no_file_system_and_say_why) {
    testsupport::TempDir dir;
    const std::filesystem::path missing = dir / "missing.zvk";
    const std::filesystem::path text = dir.write_file("notes.zvk", "not a zip archive");
    // The cases fail at successive stages: opening the file, mapping it, and finding the zip
    // structure in it. The mapping message carries no path, so each case spells out its whole
    // text.
    const struct {
        std::filesystem::path path;
        std::string message;
    } cases[] = {
        {missing, "CreateFileW for " + missing.string() + " failed with error 2.\n"},
        {dir.path(), "MapViewOfFile failed with error 19.\n"},
        {text, text.string() + ": not a zip archive: no end of central directory record\n"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.path);
        testing::internal::CaptureStderr();
        const std::unique_ptr<FileSystem> fileSystem = FileSystemZip::create(test.path, "");
        // The capture is ended straight after create, so the comparison covers what that one call
        // wrote, down to the line break.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), test.message);
        EXPECT_EQ(fileSystem, nullptr);
    }
}

}  // namespace
}  // namespace Zorv
