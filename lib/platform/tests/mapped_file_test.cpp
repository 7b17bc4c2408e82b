/*
 * Checks MappedFile: opening a regular file gives its bytes through data and size, and close drops
 * the pointer again. A refused open returns false and leaves the reason in error().
 */
#include "platform/mapped_file.h"

#include <gtest/gtest.h>

#include "testsupport/temp_dir.h"

namespace platform {
namespace {

TEST(MappedFile, maps_the_whole_file_read_only) {
    testsupport::TempDir dir;
    const auto path = dir.write_file("rom.z64", std::string("\x80\x37\x12\x40tail", 8));
    MappedFile file;
    ASSERT_TRUE(file.open(path)) << file.error();
    ASSERT_EQ(file.size(), 8u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data()), file.size()), std::string("\x80\x37\x12\x40tail", 8));
    file.close();
    EXPECT_FALSE(file.is_open());
    EXPECT_EQ(file.data(), nullptr);
}

TEST(MappedFile, an_empty_file_maps_to_no_data) {
    testsupport::TempDir dir;
    MappedFile file;
    // mmap refuses a length of zero, so an empty file has to count as opened without any bytes to
    // point at.
    ASSERT_TRUE(file.open(dir.write_file("empty", "")));
    EXPECT_EQ(file.size(), 0u);
}

TEST(MappedFile, a_missing_file_fails_with_a_clear_error) {
    testsupport::TempDir dir;
    MappedFile file;
    EXPECT_FALSE(file.open(dir / "missing.z64"));
    EXPECT_FALSE(file.is_open());
    EXPECT_EQ(file.error(), "cannot open " + (dir / "missing.z64").string() + ": No such file or directory");
}

TEST(MappedFile, a_folder_is_not_mapped) {
    testsupport::TempDir dir;
    MappedFile file;
    EXPECT_FALSE(file.open(dir.path()));
    // POSIX lets a folder be opened for reading, so this message has to come from a look at the
    // file's type.
    EXPECT_NE(file.error().find("not a regular file"), std::string::npos);
}

}  // namespace
}  // namespace platform
