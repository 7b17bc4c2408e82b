/*
 * Checks OutputFile and the file helpers around it. create puts a fresh regular file at a name,
 * replacing a file, link or pipe there but refusing a folder. write, seek and sync then work on
 * that open file until close, or until redirect hands it to a C stream and leaves the object
 * closed. These calls return an error that is true when set, so EXPECT_FALSE on one of them means
 * success.
 */
#include "platform/output_file.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cstdio>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "platform/utf.h"
#include "testsupport/links.h"
#include "testsupport/temp_dir.h"

namespace platform {
namespace {

TEST(OutputFile, writes_and_syncs_a_new_file_and_its_folder) {
    testsupport::TempDir dir;
    // Longer than the new contents, so that a file not emptied first would show its old tail
    // behind "new".
    const auto path = dir.write_file("save.bin", "older and longer contents");
    OutputFile file;
    ASSERT_FALSE(file.create(path));
    const std::string text = "new";
    EXPECT_FALSE(file.write(text.data(), text.size()));
    // This sync needs the file still open, hence its place between the write and close; sync_file
    // and sync_folder below take paths instead.
    EXPECT_FALSE(file.sync());
    EXPECT_FALSE(file.close());
    EXPECT_FALSE(file.is_open());

    EXPECT_EQ(testsupport::read_file(path), "new");
    EXPECT_FALSE(sync_file(path));
    EXPECT_FALSE(sync_folder(dir.path()));
}

// Whatever lies at the name is replaced by a file of its own: a file elsewhere that a link leads
// to, or that shares the old file's contents, keeps its bytes, and a pipe holds nothing up.
TEST(OutputFile, a_new_file_takes_the_place_of_whatever_lies_at_its_name_and_writes_through_none) {
    namespace fs = std::filesystem;
    // One kind of entry that lies at the name beforehand. make gets the test's folder, for entries
    // that lead to outside, and the path to fill.
    struct Case {
        const char* what;
        std::function<bool(const testsupport::TempDir&, const fs::path&)> make;  // false: the system makes none
    };
    const Case cases[] = {
        {"a file",
         [](const auto&, const fs::path& at) {
             std::ofstream{at} << "left by a killed save";
             return true;
         }},
        {"a read-only file",
         [](const auto&, const fs::path& at) {
             std::ofstream{at} << "read-only";
             fs::permissions(at, fs::perms::owner_read);
             return true;
         }},
        {"a second name of a file elsewhere",
         [](const testsupport::TempDir& dir, const fs::path& at) {
             // Both names share one file's bytes, so writing in place would change
             // outside/kept.txt as well.
             fs::create_hard_link(dir / "outside/kept.txt", at);
             return true;
         }},
        {"a link to a file elsewhere",
         [](const testsupport::TempDir& dir, const fs::path& at) {
             return testsupport::make_symlink(dir / "outside/kept.txt", at);
         }},
        {"a link that leads nowhere",
         [](const testsupport::TempDir& dir, const fs::path& at) {
             // Creating a file through this link would make outside/missing.txt, which the listing
             // of outside at the end of the loop would show.
             return testsupport::make_symlink(dir / "outside/missing.txt", at);
         }},
        {"a link that leads to itself",
         [](const auto&, const fs::path& at) { return testsupport::make_symlink(at.filename(), at); }},
        {"a link to a folder elsewhere",
         [](const testsupport::TempDir& dir, const fs::path& at) {
             // Only the link is replaced here; a real folder at the name is refused, as the next
             // test checks.
             return testsupport::make_directory_link(dir / "outside", at);
         }},
#ifndef _WIN32
        {"a pipe", [](const auto&, const fs::path& at) { return mkfifo(at.c_str(), 0600) == 0; }},
#endif
    };
    for (const Case& c : cases) {
        // A new folder for each case, so that no entry of the case before is left at the name.
        testsupport::TempDir dir;
        dir.write_file("outside/kept.txt", "kept");
        fs::create_directory(dir / "data");
        const fs::path path = dir / "data/general.json.temp";
        if (!c.make(dir, path)) {
            // Only this case is passed over: GTEST_SKIP would leave the test and drop the cases
            // after it.
            std::printf("%s: skipped, %s\n", c.what, testsupport::no_symlinks);
            continue;
        }

        OutputFile file;
        ASSERT_FALSE(file.create(path)) << c.what;
        EXPECT_FALSE(file.write("new", 3)) << c.what;
        EXPECT_FALSE(file.close()) << c.what;

        // symlink_status describes the entry itself; status would follow a link that was left in
        // place and report its target as a regular file.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path))) << c.what;
        EXPECT_EQ(testsupport::read_file(path), "new") << c.what;
        EXPECT_EQ(testsupport::read_file(dir / "outside/kept.txt"), "kept") << c.what;
        std::set<fs::path> outside;
        for (const auto& entry : fs::directory_iterator{dir / "outside"}) outside.insert(entry.path().filename());
        EXPECT_EQ(outside, std::set<fs::path>{"kept.txt"}) << c.what;
    }
}

TEST(OutputFile, a_folder_at_the_name_is_left_and_named_as_such) {
    testsupport::TempDir dir;
    dir.write_file("general.json.temp/inside.txt", "kept");
    OutputFile file;
    // A folder may hold files of its own, so create neither empties nor removes it, and the object
    // stays closed. write_new_file gives the same error.
    EXPECT_EQ(file.create(dir / "general.json.temp"), std::errc::is_a_directory);
    EXPECT_FALSE(file.is_open());
    EXPECT_EQ(testsupport::read_file(dir / "general.json.temp/inside.txt"), "kept");
    EXPECT_EQ(write_new_file(dir / "general.json.temp", "x", 1), std::errc::is_a_directory);
}

TEST(OutputFile, a_new_file_is_written_whole_or_not_at_all) {
    testsupport::TempDir dir;
    const auto path = dir.write_file("zorv.json.new", "left over and longer");
    EXPECT_FALSE(write_new_file(path, "{}", 2));
    EXPECT_EQ(testsupport::read_file(path), "{}");
    EXPECT_EQ(write_new_file(dir / "missing" / "zorv.json.new", "{}", 2), std::errc::no_such_file_or_directory);
}

// Names like a program folder's "C:\Games\Spiele-Ñandú": the narrow calls would make other files on
// Windows, their names read in the ANSI code page.
TEST(CFile, a_stream_opened_or_redirected_writes_files_whose_names_are_outside_ascii) {
    testsupport::TempDir dir;
    const std::filesystem::path first = dir / utf8_to_path("Spiele-Ñandú.log");
    const std::filesystem::path second = dir / utf8_to_path("試験 🎮.log");
    std::FILE* file = open_c_file(first, "w");
    ASSERT_NE(file, nullptr);
    // Not flushed before the redirect, so these bytes may still be in the stream's buffer then.
    // They belong to the first file all the same, which the check for "one" proves.
    std::fputs("one", file);
    OutputFile log;
    ASSERT_FALSE(log.create(second));
    // From here the stream writes to the second file and log no longer has it open, so it is
    // fclose that ends the writing.
    ASSERT_FALSE(log.redirect(file));
    EXPECT_FALSE(log.is_open());
    std::fputs("two\n", file);
    std::fclose(file);

    EXPECT_EQ(testsupport::read_file(first), "one");
#ifdef _WIN32
    EXPECT_EQ(testsupport::read_file(second), "two\r\n");  // a log's lines, as Windows ends them
#else
    EXPECT_EQ(testsupport::read_file(second), "two\n");
#endif
    std::set<std::filesystem::path> names;
    for (const auto& entry : std::filesystem::directory_iterator{dir.path()}) names.insert(entry.path().filename());
    // Comparing the whole set of names also catches a file made under a misread name beside the
    // right ones.
    EXPECT_EQ(names, (std::set{first.filename(), second.filename()}));
    EXPECT_EQ(open_c_file(dir / "missing" / "x.log", "w"), nullptr);
}

// What was created is written, whatever takes its name afterwards: a link put there before the
// stream is redirected leads nowhere it writes.
TEST(OutputFile, a_redirected_stream_writes_the_file_created_not_what_its_name_holds_later) {
    namespace fs = std::filesystem;
    testsupport::TempDir dir;
    const fs::path outside = dir.write_file("outside/kept.txt", "kept");
    const fs::path path = dir / "VelorixVantorized.log";
    OutputFile log;
    ASSERT_FALSE(log.create(path));
    // An open file stays the same file through a rename, so the line is expected in moved.log, and
    // the old name is free for the link.
    fs::rename(path, dir / "moved.log");
    if (!testsupport::make_symlink(outside, path)) GTEST_SKIP() << testsupport::no_symlinks;
    std::FILE* stream = open_c_file(dir / "before.log", "w");
    ASSERT_NE(stream, nullptr);
    ASSERT_FALSE(log.redirect(stream));
    std::fputs("line", stream);
    std::fclose(stream);

    EXPECT_EQ(testsupport::read_file(outside), "kept");
    EXPECT_EQ(testsupport::read_file(dir / "moved.log"), "line");
}

TEST(OutputFile, a_write_after_a_seek_lands_at_its_offset) {
    testsupport::TempDir dir;
    const auto path = dir / "entry.bin";
    OutputFile file;
    ASSERT_FALSE(file.create(path));
    // Seeking past the end of the empty file is allowed. "tail" lands on bytes 4 to 7, and the
    // second write fills bytes 0 to 3 with "head", which gives eight bytes without a gap.
    EXPECT_FALSE(file.seek(4));
    EXPECT_FALSE(file.write("tail", 4));
    EXPECT_FALSE(file.seek(0));
    EXPECT_FALSE(file.write("head", 4));
    EXPECT_FALSE(file.close());
    EXPECT_EQ(testsupport::read_file(path), "headtail");
    EXPECT_EQ(file.seek(0), std::errc::bad_file_descriptor);
}

TEST(OutputFile, reports_what_the_system_refuses) {
    testsupport::TempDir dir;
    OutputFile file;
    EXPECT_EQ(file.create(dir / "missing" / "save.bin"), std::errc::no_such_file_or_directory);
    // The create above failed, so there is no open file, and the write reports that instead of
    // seeming to succeed.
    EXPECT_EQ(file.write("x", 1), std::errc::bad_file_descriptor);
    EXPECT_EQ(sync_file(dir / "missing.bin"), std::errc::no_such_file_or_directory);
    EXPECT_EQ(sync_folder(dir / "missing"), std::errc::no_such_file_or_directory);
}

}  // namespace
}  // namespace platform
