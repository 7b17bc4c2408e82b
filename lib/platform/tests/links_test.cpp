#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

#include "platform/folders.h"
#include "testsupport/links.h"
#include "testsupport/temp_dir.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// The entry itself, never what it leads to: a link to a folder (a junction on Windows, which
// std::filesystem there takes for the folder) is one, whether its target is there or not.
TEST(Links, an_entry_that_leads_elsewhere_is_a_link_and_a_plain_one_is_not) {
    testsupport::TempDir dir;
    dir.write_file("folder/file.txt", "x");
    std::error_code error;
    EXPECT_FALSE(is_link(dir / "folder", error));
    EXPECT_FALSE(error) << error.message();
    EXPECT_FALSE(is_link(dir / "folder/file.txt", error));
    EXPECT_FALSE(error) << error.message();
    EXPECT_FALSE(is_link(dir / "missing", error));
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);

    if (!testsupport::make_directory_link(dir / "folder", dir / "link")) {
        GTEST_SKIP() << testsupport::no_symlinks;
    }
    ASSERT_TRUE(testsupport::make_directory_link(dir / "gone", dir / "dangling"));
    ASSERT_TRUE(testsupport::make_directory_link(dir / "loop", dir / "loop"));
    for (const char* link : {"link", "dangling", "loop"}) {
        EXPECT_TRUE(is_link(dir / link, error)) << link;
        EXPECT_FALSE(error) << link << ": " << error.message();
    }
}

}  // namespace
}  // namespace platform
