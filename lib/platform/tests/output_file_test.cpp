#include "platform/output_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "platform/utf.h"
#include "testsupport/temp_dir.h"

namespace platform {
namespace {

TEST(OutputFile, writes_truncates_and_syncs_a_file_and_its_folder) {
    testsupport::TempDir dir;
    const auto path = dir.write_file("save.bin", "older and longer contents");
    OutputFile file;
    ASSERT_FALSE(file.open(path));
    const std::string text = "new";
    EXPECT_FALSE(file.write(text.data(), text.size()));
    EXPECT_FALSE(file.sync());
    EXPECT_FALSE(file.close());
    EXPECT_FALSE(file.is_open());

    EXPECT_EQ(testsupport::read_file(path), "new");
    EXPECT_FALSE(sync_file(path));
    EXPECT_FALSE(sync_folder(dir.path()));
}

// Names like a program folder's "C:\Games\Spiele-Ñandú": the narrow calls would make other files on
// Windows, their names read in the ANSI code page.
TEST(CFile, opens_and_reopens_files_whose_names_are_outside_ascii) {
    testsupport::TempDir dir;
    const std::filesystem::path first = dir / utf8_to_path("Spiele-Ñandú.log");
    const std::filesystem::path second = dir / utf8_to_path("試験 🎮.log");
    std::FILE* file = open_c_file(first, "w");
    ASSERT_NE(file, nullptr);
    std::fputs("one", file);
    ASSERT_EQ(reopen_c_file(second, "w", file), file);
    std::fputs("two", file);
    std::fclose(file);

    EXPECT_EQ(testsupport::read_file(first), "one");
    EXPECT_EQ(testsupport::read_file(second), "two");
    std::set<std::filesystem::path> names;
    for (const auto& entry : std::filesystem::directory_iterator{dir.path()}) names.insert(entry.path().filename());
    EXPECT_EQ(names, (std::set{first.filename(), second.filename()}));
    EXPECT_EQ(open_c_file(dir / "missing" / "x.log", "w"), nullptr);
}

TEST(OutputFile, reports_what_the_system_refuses) {
    testsupport::TempDir dir;
    OutputFile file;
    EXPECT_EQ(file.open(dir / "missing" / "save.bin"), std::errc::no_such_file_or_directory);
    EXPECT_EQ(file.write("x", 1), std::errc::bad_file_descriptor);
    EXPECT_EQ(sync_file(dir / "missing.bin"), std::errc::no_such_file_or_directory);
    EXPECT_EQ(sync_folder(dir / "missing"), std::errc::no_such_file_or_directory);
}

TEST(OutputFile, a_full_disk_refuses_the_write) {
    if (!std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full here";
    }
    OutputFile file;
    ASSERT_FALSE(file.open("/dev/full"));
    const std::string block(4096, 'x');
    EXPECT_EQ(file.write(block.data(), block.size()), std::errc::no_space_on_device);
}

}  // namespace
}  // namespace platform
