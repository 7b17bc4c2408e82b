/*
 * Checks saving that keeps the old contents until the new ones are complete, and reading that
 * falls back to a backup. A save writes the new contents to a .temp file, copies the old file to
 * .bak.temp, renames that copy to .bak, and last renames the .temp file into place; the tests look
 * at these names after successful saves, injected faults and with foreign entries in the way.
 * Faults come from a hook that stays set until it is replaced, so the fixture clears it after each
 * test. The reading tests cover which copy is used, what is logged and where a copy that fails its
 * check goes.
 */
#include "vantor/file_io.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>

#include "file_faults.h"
#include "testsupport/links.h"
#include "testsupport/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::read_file;
using vantor::FileStep;
using ::testing::HasSubstr;

// Runs a whole save in one call. The result tests as true when the file was saved and otherwise
// carries the reason in its problem text.
vantor::FileWrite save_text(const fs::path& path, const std::string& text,
                            vantor::Backup backup = vantor::Backup::keep) {
    return vantor::write_output_file(path, [&](std::ostream& out) { out << text; }, backup);
}

class SafeFileWriting : public ::testing::Test {
protected:
    // Runs even when an ASSERT leaves the test early, so a fault set there cannot fail the saves
    // of the next test. Such a hook may also hold references to locals of the test that has ended.
    void TearDown() override { vantor::set_file_fault({}); }

    // Must stay the first member: the paths below are built from it, and members are initialised
    // in the order they are declared.
    testsupport::TempDir dir;
    fs::path file = dir / "graphics.json";
    fs::path backup = dir / "graphics.json.bak";
    fs::path temporary = dir / "graphics.json.temp";
    // Where the copy of the old file is built before it is renamed over the backup, so the backup
    // changes in one step.
    fs::path staged_backup = dir / "graphics.json.bak.temp";
};

TEST_F(SafeFileWriting, first_save_creates_the_file_and_leaves_no_backup_or_temporary_file) {
    ASSERT_TRUE(save_text(file, "first"));

    EXPECT_EQ(read_file(file), "first");
    EXPECT_FALSE(fs::exists(backup));
    EXPECT_FALSE(fs::exists(temporary));
}

// The backup is one save behind the file: the second save copies "first" there before "second"
// takes its place.
TEST_F(SafeFileWriting, second_save_keeps_the_first_contents_in_the_backup) {
    ASSERT_TRUE(save_text(file, "first"));
    ASSERT_TRUE(save_text(file, "second"));

    EXPECT_EQ(read_file(file), "second");
    EXPECT_EQ(read_file(backup), "first");
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_FALSE(fs::exists(staged_backup));
}

// What a save killed between its renames left in earlier versions: the backup a second name of
// the file. The next read makes it a copy of its own before anything else.
TEST_F(SafeFileWriting, a_read_that_finds_the_file_and_its_backup_as_one_file_makes_them_two) {
    dir.write_file("graphics.json", "{}");
    fs::create_hard_link(file, backup);

    const vantor::CheckedFile read =
        vantor::read_checked_file(file, {.tag = "[test]", .otherwise = "using defaults", .check = {}});
    EXPECT_EQ(read.source, vantor::CheckedFile::Source::file);
    EXPECT_FALSE(fs::equivalent(file, backup));
    EXPECT_EQ(read_file(backup), "{}");
    EXPECT_FALSE(fs::exists(staged_backup));
    // Truncating changes the file itself and not just its name, so a backup that was still a
    // second name of it would be emptied too.
    std::ofstream{file, std::ios::trunc};  // emptied in place
    EXPECT_EQ(read_file(backup), "{}");
}

// Two saves are needed: the first finds no old file to back up, so it is the second that shows
// that none is made.
TEST_F(SafeFileWriting, a_file_saved_without_backup_leaves_the_previous_backup_alone) {
    dir.write_file("graphics.json.bak", "older");
    ASSERT_TRUE(save_text(file, "first", vantor::Backup::none));
    ASSERT_TRUE(save_text(file, "second", vantor::Backup::none));

    EXPECT_EQ(read_file(file), "second");
    EXPECT_EQ(read_file(backup), "older");
}

TEST_F(SafeFileWriting, a_directory_in_place_of_the_backup_fails_the_commit_and_keeps_the_file) {
    ASSERT_TRUE(save_text(file, "old"));
    fs::create_directory(backup);

    // Goes through the separate steps that write_output_file joins: open, write, close, then
    // commit. The close comes first so that the buffered bytes are in the temporary file before it
    // is renamed.
    vantor::OutputFileStream out = vantor::open_output_file(file);
    ASSERT_TRUE(out.good());
    out << "new";
    out.close();

    EXPECT_FALSE(vantor::commit_output_file(file));
    EXPECT_EQ(read_file(file), "old");
    // A failed commit leaves the finished new contents under the temporary name, while a save
    // through write_output_file that fails to write removes them.
    EXPECT_EQ(read_file(temporary), "new");
    EXPECT_FALSE(fs::exists(staged_backup));
}

TEST_F(SafeFileWriting, a_left_over_temporary_file_is_replaced_by_the_next_save) {
    // Longer than the new text on purpose: writing over it without emptying it would leave its
    // tail behind "fresh". The second save has an old file to copy, so it is the one that needs
    // the .bak.temp name.
    dir.write_file("graphics.json.temp", "stale contents that are longer");
    dir.write_file("graphics.json.bak.temp", "a backup that a killed commit left");
    ASSERT_TRUE(save_text(file, "fresh"));
    ASSERT_TRUE(save_text(file, "fresher"));

    EXPECT_EQ(read_file(file), "fresher");
    EXPECT_EQ(read_file(backup), "fresh");
}

TEST_F(SafeFileWriting, a_full_disk_fails_the_save_and_leaves_the_file_and_its_backup_alone) {
    ASSERT_TRUE(save_text(file, "first"));
    ASSERT_TRUE(save_text(file, "second"));
    // Every write ends as on a full disk (the small-disk test fills a real one).
    vantor::set_file_fault([](FileStep step) { return step == FileStep::write; });
    // The long text overflows the buffer while it is being written, the short one reaches the disk
    // when the buffer is flushed at the end. Both failures have to be reported, the late one
    // included.
    for (const std::string& text : {std::string(100000, 'x'), std::string("short enough to stay in the buffer")}) {
        const vantor::FileWrite written = save_text(file, text);
        EXPECT_FALSE(written);
        EXPECT_EQ(written.problem, "graphics.json.temp cannot be written: " +
                                       std::make_error_code(std::errc::no_space_on_device).message());
        EXPECT_EQ(read_file(file), "second");
        EXPECT_EQ(read_file(backup), "first");
        // symlink_status looks at the entry itself, so a link left under that name would be
        // noticed even if it led nowhere.
        EXPECT_FALSE(fs::exists(fs::symlink_status(temporary))) << "a part of the new contents is not kept";
    }
}

// Files the program did not put there, at the temporary names of a save: each is replaced, never
// written through or waited on, and a file elsewhere that a link leads to keeps its bytes.
TEST_F(SafeFileWriting, whatever_lies_at_a_temporary_name_is_replaced_and_never_written_through) {
    struct Case {
        const char* what;
        // False where the system makes no such entry.
        std::function<bool(const fs::path& at, const fs::path& elsewhere)> make;
    };
    // Each entry would do harm if the save simply opened the name: a link or second name would
    // pass the bytes on to the other file, a link to a missing file would create that file, and
    // opening a pipe for writing waits until something reads it.
    const Case cases[] = {
        {"a link to a file elsewhere",
         [](const fs::path& at, const fs::path& elsewhere) { return testsupport::make_symlink(elsewhere, at); }},
        {"a link that leads nowhere",
         [](const fs::path& at, const fs::path& elsewhere) {
             return testsupport::make_symlink(elsewhere.parent_path() / "missing", at);
         }},
        {"a link that leads to itself",
         [](const fs::path& at, const fs::path&) { return testsupport::make_symlink(at.filename(), at); }},
        {"a second name of a file elsewhere",
         [](const fs::path& at, const fs::path& elsewhere) {
             fs::create_hard_link(elsewhere, at);
             return true;
         }},
#ifndef _WIN32
        {"a pipe", [](const fs::path& at, const fs::path&) { return mkfifo(at.c_str(), 0600) == 0; }},
#endif
    };
    for (const Case& c : cases) {
        for (const fs::path& at : {temporary, staged_backup}) {
            const std::string where = std::string{c.what} + " as " + at.filename().string();
            testsupport::TempDir outside;
            const fs::path elsewhere = outside.write_file("notes.txt", "kept");
            // Each round starts without a file or backup and saves once before the entry is made,
            // so that the save under test has an old file to copy and uses both temporary names.
            fs::remove(file);
            fs::remove(backup);
            ASSERT_TRUE(save_text(file, "first")) << where;
            if (!c.make(at, elsewhere)) {
                std::printf("%s: skipped, %s\n", where.c_str(), testsupport::no_symlinks);
                continue;
            }

            EXPECT_TRUE(save_text(file, "second")) << where;
            EXPECT_EQ(read_file(file), "second") << where;
            EXPECT_EQ(read_file(backup), "first") << where;
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file))) << where;
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(backup))) << where;
            // Nothing is left under the name, since the save's own file was made there and then
            // renamed away.
            EXPECT_FALSE(fs::exists(fs::symlink_status(at))) << where;
            EXPECT_EQ(read_file(elsewhere), "kept") << where;
            // The count was 2 in the second-name case; 1 shows that the save took away the name
            // and did not keep sharing the file.
            EXPECT_EQ(fs::hard_link_count(elsewhere), 1u) << where;
        }
    }
}

// A folder at a temporary name is none of the save's to remove: the save fails as on a full disk,
// saying which name is taken, and the file and its backup stay as they were.
TEST_F(SafeFileWriting, a_folder_at_a_temporary_name_fails_the_save_and_names_it) {
    for (const fs::path& at : {temporary, staged_backup}) {
        fs::remove(file);
        fs::remove(backup);
        ASSERT_TRUE(save_text(file, "zero"));
        ASSERT_TRUE(save_text(file, "first"));
        // The file inside keeps the folder from being empty, so a plain remove could not take it
        // away, and it shows afterwards that the folder was left alone.
        dir.write_file(at / "inside.txt", "kept");

        const vantor::FileWrite written = save_text(file, "second");
        EXPECT_FALSE(written) << at;
        EXPECT_EQ(written.problem, at.filename().string() + " is a folder");
        EXPECT_EQ(read_file(file), "first") << at;
        EXPECT_EQ(read_file(backup), "zero") << at;
        EXPECT_EQ(read_file(at / "inside.txt"), "kept") << at;
        // The next round saves twice before it blocks its own name, and those saves need this one
        // free.
        fs::remove_all(at);
    }
}

// The stream writes the file it created: a link that takes the name meanwhile leads nowhere it
// writes. Seeks place the bytes; a block larger than the buffer goes straight after what is buffered.
TEST_F(SafeFileWriting, an_output_stream_writes_the_file_it_made_wherever_it_seeks) {
    const fs::path outside = dir.write_file("outside/kept.txt", "kept");
    vantor::OutputFileStream out = vantor::open_output_file(file);
    ASSERT_TRUE(out.is_open());
    // The open stream keeps its file through the rename. If it opened the temporary name again at
    // any point, its bytes would go through the link into outside/kept.txt.
    fs::rename(temporary, dir / "made");
    const bool linked = testsupport::make_symlink(outside, temporary);

    const std::string block(100 * 1024, 'b');
    out << "head";
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
    // The position counts bytes that are still buffered: 4 for "head" and 102400 for the block
    // make 102404.
    EXPECT_EQ(static_cast<std::size_t>(out.tellp()), 4 + block.size());
    // Going back overwrites in place without cutting the file: "AD" lands on bytes 2 and 3, the
    // position becomes 4, and the block after it stays.
    out.seekp(2);
    out << "AD";
    EXPECT_EQ(static_cast<std::size_t>(out.tellp()), 4u);
    // close gives back the error, so a false result means that everything was written. The stream
    // stays good after it, and the next write is what fails.
    EXPECT_FALSE(out.close());
    EXPECT_TRUE(out.good());
    out << "after the close";
    EXPECT_FALSE(out.good());

    EXPECT_EQ(read_file(dir / "made"), "heAD" + block);
    EXPECT_EQ(read_file(outside), "kept");
    // The skip comes last, so the seeks and the contents are still checked where no link can be
    // made.
    if (!linked) GTEST_SKIP() << testsupport::no_symlinks;
}

TEST_F(SafeFileWriting, a_missing_folder_fails_the_save_without_touching_anything) {
    const fs::path nowhere = dir / "missing" / "controls.json";

    // Neither opening nor saving creates the missing folder; both report failure.
    EXPECT_FALSE(vantor::open_output_file(nowhere).good());
    EXPECT_FALSE(save_text(nowhere, "data"));
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST_F(SafeFileWriting, a_writer_that_throws_commits_nothing) {
    ASSERT_TRUE(save_text(file, "kept"));

    EXPECT_THROW(vantor::write_output_file(file,
                                           [](std::ostream& out) {
                                               // By the time of the throw some text has already
                                               // gone to the stream, so the save has to drop it,
                                               // and the exception still has to reach the caller.
                                               out << "half";
                                               throw std::runtime_error("serialiser failed");
                                           }),
                 std::runtime_error);
    EXPECT_EQ(read_file(file), "kept");
}

// The n-th step of one kind fails, for every n until the save no longer reaches an n-th step of
// that kind: whatever failed, the save says so and the file keeps what it held, and so does the
// backup unless it was already replaced by a copy of the file.
TEST_F(SafeFileWriting, a_failure_at_any_step_fails_the_save_and_keeps_the_file_and_its_backup) {
    // Large enough for several writes, also into the backup's copy.
    const std::string old_text(150000, 'f');
    const std::string new_text(200000, 'n');
    const std::map<FileStep, const char*> steps{{FileStep::create, "create"},
                                                {FileStep::write, "write"},
                                                {FileStep::sync, "sync"},
                                                {FileStep::rename, "rename"}};
    for (const auto& [failing, name] : steps) {
        for (int n = 1;; ++n) {
            // The fault of the round before must go first, or the two saves that set up this round
            // would fail. They leave old_text in the file and "zero" in the backup, so with
            // new_text each possible outcome can be told apart.
            vantor::set_file_fault({});
            ASSERT_TRUE(save_text(file, "zero"));
            ASSERT_TRUE(save_text(file, old_text));
            int seen = 0;
            // Counts steps of the chosen kind alone and fails exactly the n-th; the steps after it
            // would succeed, so the save has to stop by itself.
            vantor::set_file_fault([&, failing = failing](FileStep step) { return step == failing && ++seen == n; });
            const vantor::FileWrite written = save_text(file, new_text);
            const std::string where = std::string(name) + " #" + std::to_string(n);
            // The save had fewer than n such steps, so no fault struck: it must have succeeded,
            // and this kind is done. A save has two renames, so for them n = 1 and n = 2 fail and
            // n = 3 ends the loop.
            if (seen < n) {
                EXPECT_TRUE(written) << where;
                EXPECT_EQ(read_file(backup), old_text) << where;
                break;
            }
            // The second rename puts the new file in place; by then the backup holds the file as
            // it still is.
            const bool backup_made = failing == FileStep::rename && n == 2;
            EXPECT_FALSE(written) << where;
            // The four names a save uses all begin this way, so this holds whichever of them the
            // problem is about.
            EXPECT_THAT(written.problem, ::testing::StartsWith("graphics.json")) << where;
            EXPECT_EQ(read_file(file), old_text) << where;
            EXPECT_EQ(read_file(backup), backup_made ? old_text : "zero") << where;
            EXPECT_FALSE(fs::exists(staged_backup)) << where;
        }
    }
}

TEST_F(SafeFileWriting, reading_falls_back_to_the_backup_only_when_the_file_cannot_be_opened) {
    // With the backup alone in the folder the stream reads it; once the file exists too, the same
    // call must prefer the file.
    dir.write_file("graphics.json.bak", "from backup");
    {
        std::ifstream in = vantor::open_input_file(file);
        ASSERT_TRUE(in.good());
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "from backup");
    }
    dir.write_file("graphics.json", "from file");
    std::ifstream in = vantor::open_input_file(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "from file");
}

TEST_F(SafeFileWriting, reading_with_neither_file_gives_a_failed_stream) {
    EXPECT_FALSE(vantor::open_input_file(file).good());
}

// ---- Checked reading ----

struct CheckedCase {
    // One state of the folder before a read and all that the read must leave behind. When no copy
    // passes, the source is none, yet the contents are still those of the file that failed, such
    // as "GO".
    const char* what;
    std::optional<std::string> file;    // none: missing
    std::optional<std::string> backup;  // none: missing
    vantor::CheckedFile::Source source;
    std::string contents;
    // The part of the message after the tag and the full path; the test adds those and the line
    // end.
    const char* log;  // empty: nothing logged
    bool file_kept_aside;
    bool backup_kept_aside;
};

// GoogleTest finds this by the type's namespace and prints the case's name in a failure instead of
// the raw bytes of the struct.
void PrintTo(const CheckedCase& c, std::ostream* out) { *out << c.what; }

// Each case gets a folder of its own, so .broken1 is free and is the name a rejected copy takes.
class CheckedReading : public ::testing::TestWithParam<CheckedCase> {
protected:
    testsupport::TempDir dir;
};

TEST_P(CheckedReading, uses_the_first_copy_that_passes_and_keeps_the_others_aside) {
    const CheckedCase& c = GetParam();
    const fs::path path = dir / "save.bin";
    if (c.file) {
        dir.write_file("save.bin", *c.file);
    }
    if (c.backup) {
        dir.write_file("save.bin.bak", *c.backup);
    }

    testing::internal::CaptureStderr();
    // The check wants 4 bytes and the limit lets 5 be read: the one extra byte is what shows that
    // "GOOD+" is too long.
    const vantor::CheckedFile read = vantor::read_checked_file(
        path, {.tag = "[test]", .otherwise = "using zeros", .limit = 5, .check = vantor::check_size(4)});
    const std::string log = testing::internal::GetCapturedStderr();

    EXPECT_EQ(read.source, c.source);
    EXPECT_EQ(read.contents, c.contents);
    if (*c.log == '\0') {
        EXPECT_EQ(log, "");
    } else {
        EXPECT_EQ(log, "[test] " + path.string() + c.log + "\n");
    }
    EXPECT_EQ(fs::exists(dir / "save.bin.broken1"), c.file_kept_aside);
    EXPECT_EQ(fs::exists(dir / "save.bin.bak.broken1"), c.backup_kept_aside);
    if (c.file_kept_aside) {
        EXPECT_EQ(read_file(dir / "save.bin.broken1"), *c.file);
        EXPECT_FALSE(fs::exists(path)) << "the next commit must not make it the backup";
    }
}

using Source = vantor::CheckedFile::Source;
// A missing file is logged when there is a backup entry to look at. With neither there, as before
// a first save, the read stays silent and gives empty contents.
INSTANTIATE_TEST_SUITE_P(
    Table, CheckedReading,
    ::testing::Values(
        CheckedCase{"good file", "GOOD", "back", Source::file, "GOOD", "", false, false},
        CheckedCase{"longer file", "GOOD+", "back", Source::backup, "back",
                    " has more than 4 bytes; kept it as save.bin.broken1; read save.bin.bak instead", true, false},
        CheckedCase{"empty file", "", "back", Source::backup, "back",
                    " is empty; kept it as save.bin.broken1; read save.bin.bak instead", true, false},
        CheckedCase{"missing file", std::nullopt, "back", Source::backup, "back",
                    " is missing; read save.bin.bak instead", false, false},
        CheckedCase{"short file, no backup", "GO", std::nullopt, Source::none, "GO",
                    " has 2 bytes instead of 4; kept it as save.bin.broken1; no backup; using zeros", true, false},
        CheckedCase{"short file, short backup", "GO", "ba", Source::none, "GO",
                    " has 2 bytes instead of 4; kept it as save.bin.broken1; save.bin.bak has 2 bytes instead of 4; "
                    "kept it as save.bin.bak.broken1; using zeros",
                    true, true},
        CheckedCase{"missing file, empty backup", std::nullopt, "", Source::none, "",
                    " is missing; save.bin.bak is empty; kept it as save.bin.bak.broken1; using zeros", false, true},
        CheckedCase{"neither", std::nullopt, std::nullopt, Source::none, "", "", false, false}),
    [](const ::testing::TestParamInfo<CheckedCase>& info) {
        std::string name = info.param.what;
        // GoogleTest allows only letters, digits and underscores in these names, so "short file,
        // no backup" becomes "short_file__no_backup". The cast is needed because isalnum is
        // undefined for a negative char.
        for (char& c : name) {
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

TEST(CheckedReadingAside, takes_the_first_free_name_and_never_replaces_a_file_kept_before) {
    testsupport::TempDir dir;
    dir.write_file("pak.mpk.broken1", "first broken copy");
    dir.write_file("pak.mpk", "x");
    testing::internal::CaptureStderr();
    vantor::read_checked_file(dir / "pak.mpk", {.tag = "[test]", .otherwise = "formatting", .check = vantor::check_size(4)});
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("kept it as pak.mpk.broken2"));

    EXPECT_EQ(read_file(dir / "pak.mpk.broken1"), "first broken copy");
    EXPECT_EQ(read_file(dir / "pak.mpk.broken2"), "x");
}

// A file that grew between the size check and the read: a /proc file reports a size of 0 and then
// gives its whole text, which is what a settings file appended to meanwhile looks like to the
// reader. Past the largest size it is refused, not read cut short at it.
TEST(ReadingWithinALimit, a_file_longer_than_its_reported_size_is_refused_not_cut_short) {
    const fs::path grown = "/proc/self/status";
    std::error_code error;
    // The overloads that take an error code do not throw, so a system without this file skips the
    // test instead of failing it.
    if (!fs::is_regular_file(grown, error) || fs::file_size(grown, error) != 0 || error) {
        GTEST_SKIP() << "no " << grown << " that reports a size of 0";
    }
    constexpr std::size_t max_size = 8;
    struct Case {
        std::size_t limit;
        vantor::FileRead result;
        std::size_t size;
    };
    // With a limit of 9 the ninth byte shows that the file is longer than 8, and it is refused.
    // With a limit of 8 the read ends before it can find out, so the first 8 bytes count as a
    // success.
    const Case cases[] = {
        {std::numeric_limits<std::size_t>::max(), vantor::FileRead::too_large, 0},
        {max_size + 1, vantor::FileRead::too_large, 0},  // the limit a size check reads with
        {max_size, vantor::FileRead::read, max_size},    // a caller that takes the first bytes
    };
    for (const Case& c : cases) {
        // Starts filled, so the expected size of 0 shows that a refused read also clears what the
        // caller's string held.
        std::string contents = "stale";
        const vantor::FileRead result = vantor::read_file_within(grown, max_size, contents, c.limit);
        EXPECT_EQ(vantor::file_read_problem(result, max_size), vantor::file_read_problem(c.result, max_size))
            << c.limit;
        EXPECT_EQ(contents.size(), c.size) << c.limit;
    }
}

// A link whose end is missing, or that leads to itself, is there: it is not taken for a missing file.
TEST(ReadingWithinALimit, a_link_that_leads_to_no_file_is_no_missing_file) {
    testsupport::TempDir dir;
    if (!testsupport::make_symlink(dir / "gone", dir / "dangling")) {
        GTEST_SKIP() << testsupport::no_symlinks;
    }
    // The target is relative to the link's own folder, so the link names itself. Links are known
    // to work by now, so a failure here is a real one.
    ASSERT_TRUE(testsupport::make_symlink("loop", dir / "loop"));
    for (const char* name : {"dangling", "loop"}) {
        std::string contents;
        EXPECT_EQ(vantor::file_read_problem(vantor::read_file_within(dir / name, 100, contents), 100),
                  "is a link that leads to no file")
            << name;
    }
}

TEST(PlainFileNames, only_names_that_stay_inside_their_folder_pass) {
    struct Case {
        const char* name;
        bool plain;
    };
    // Only the exact names "." and ".." are refused, not those that merely begin with dots. The
    // backslash and the colon are refused on every system, including those where they are ordinary
    // characters in a name.
    const Case cases[] = {
        {"my.mod", true}, {"mod-1_2 beta", true}, {"..hidden", true}, {"", false},     {".", false},   {"..", false},
        {"../up", false}, {"a/b", false},         {"/abs", false},    {"a\\b", false}, {"C:x", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vantor::is_plain_file_name(c.name), c.plain) << '"' << c.name << '"';
    }
    // The length is given because a plain C string would end at the zero byte and be seen as "a",
    // which is a good name.
    EXPECT_FALSE(vantor::is_plain_file_name(std::string_view("a\0b", 3)));
}

}  // namespace
