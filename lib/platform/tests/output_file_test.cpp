#include "platform/output_file.h"

#include <gtest/gtest.h>

#include <string>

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
