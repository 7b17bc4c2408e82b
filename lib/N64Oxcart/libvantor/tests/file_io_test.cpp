#include "vantor/file_io.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testsupport/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::read_file;

bool save_text(const fs::path& path, const std::string& text) {
    return vantor::write_output_file(path, std::ios::out, [&](std::ostream& out) { out << text; });
}

class SafeFileWriting : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    fs::path file = dir / "graphics.json";
    fs::path backup = dir / "graphics.json.bak";
    fs::path temporary = dir / "graphics.json.temp";
};

TEST_F(SafeFileWriting, first_save_creates_the_file_and_leaves_no_backup_or_temporary_file) {
    ASSERT_TRUE(save_text(file, "first"));

    EXPECT_EQ(read_file(file), "first");
    EXPECT_FALSE(fs::exists(backup));
    EXPECT_FALSE(fs::exists(temporary));
}

TEST_F(SafeFileWriting, second_save_keeps_the_first_contents_in_the_backup) {
    ASSERT_TRUE(save_text(file, "first"));
    ASSERT_TRUE(save_text(file, "second"));

    EXPECT_EQ(read_file(file), "second");
    EXPECT_EQ(read_file(backup), "first");
    EXPECT_FALSE(fs::exists(temporary));
}

TEST_F(SafeFileWriting, a_directory_in_place_of_the_backup_fails_the_commit_and_keeps_the_file) {
    ASSERT_TRUE(save_text(file, "old"));
    fs::create_directory(backup);

    std::ofstream out = vantor::open_output_file(file);
    ASSERT_TRUE(out.good());
    out << "new";
    out.close();

    EXPECT_FALSE(vantor::commit_output_file(file));
    EXPECT_EQ(read_file(file), "old");
    EXPECT_EQ(read_file(temporary), "new");
}

TEST_F(SafeFileWriting, a_left_over_temporary_file_is_truncated_by_the_next_open) {
    dir.write_file("graphics.json.temp", "stale contents that are longer");
    ASSERT_TRUE(save_text(file, "fresh"));

    EXPECT_EQ(read_file(file), "fresh");
}

TEST_F(SafeFileWriting, a_full_disk_fails_the_save_and_leaves_the_file_and_its_backup_alone) {
    if (!fs::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full here";
    }
    ASSERT_TRUE(save_text(file, "first"));
    ASSERT_TRUE(save_text(file, "second"));
    // Every write through the temporary name now ends in ENOSPC.
    fs::remove(temporary);
    fs::create_symlink("/dev/full", temporary);

    EXPECT_FALSE(save_text(file, std::string(100000, 'x')));
    EXPECT_FALSE(save_text(file, "short enough to stay in the stream buffer"));
    EXPECT_EQ(read_file(file), "second");
    EXPECT_EQ(read_file(backup), "first");
}

TEST_F(SafeFileWriting, a_missing_folder_fails_the_save_without_touching_anything) {
    const fs::path nowhere = dir / "missing" / "controls.json";

    EXPECT_FALSE(vantor::open_output_file(nowhere).good());
    EXPECT_FALSE(save_text(nowhere, "data"));
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST_F(SafeFileWriting, a_writer_that_throws_commits_nothing) {
    ASSERT_TRUE(save_text(file, "kept"));

    EXPECT_THROW(vantor::write_output_file(file, std::ios::out,
                                           [](std::ostream& out) {
                                               out << "half";
                                               throw std::runtime_error("serialiser failed");
                                           }),
                 std::runtime_error);
    EXPECT_EQ(read_file(file), "kept");
}

TEST_F(SafeFileWriting, reading_falls_back_to_the_backup_only_when_the_file_cannot_be_opened) {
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

TEST(PlainFileNames, only_names_that_stay_inside_their_folder_pass) {
    struct Case {
        const char* name;
        bool plain;
    };
    const Case cases[] = {
        {"my.mod", true}, {"mod-1_2 beta", true}, {"..hidden", true}, {"", false},     {".", false},   {"..", false},
        {"../up", false}, {"a/b", false},         {"/abs", false},    {"a\\b", false}, {"C:x", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vantor::is_plain_file_name(c.name), c.plain) << '"' << c.name << '"';
    }
    EXPECT_FALSE(vantor::is_plain_file_name(std::string_view("a\0b", 3)));
}

}  // namespace
