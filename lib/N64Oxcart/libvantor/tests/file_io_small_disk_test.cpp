// Safe file writing on a file system that is really full: a 64 KiB one of its own, which
// with_small_disk.sh mounts where it may.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/output_file.h"
#include "vantor/file_io.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t page = 4096;

bool save(const fs::path& path, const std::string& text) {
    return vantor::write_output_file(path, [&text](std::ostream& out) { out << text; }).saved;
}

std::string contents_of(const fs::path& path) {
    std::ifstream in{path, std::ios::binary};
    return {std::istreambuf_iterator<char>(in), {}};
}

// Takes all the free space but `left` bytes (whole pages).
void fill(const fs::path& filler, std::uintmax_t left) {
    fs::remove(filler);
    platform::OutputFile file;
    ASSERT_FALSE(file.create(filler));
    const std::string block(page, 'f');
    while (fs::space(filler.parent_path()).available > left && !file.write(block.data(), block.size())) {
    }
    ASSERT_FALSE(file.close());
}

TEST(SmallDisk, a_save_that_does_not_fit_fails_and_keeps_the_file_and_its_backup) {
    const char* folder = std::getenv("VX_TEST_SMALL_DISK");
    if (folder == nullptr) {
        GTEST_SKIP() << "no file system of its own (mounting one needs privileges)";
    }
    const fs::path file = fs::path{folder} / "graphics.json";
    const fs::path backup = fs::path{folder} / "graphics.json.bak";
    const fs::path filler = fs::path{folder} / "filler";
    const std::string first(2 * page, 'a'), second(2 * page, 'b'), third(2 * page, 'c');
    ASSERT_TRUE(save(file, first));
    ASSERT_TRUE(save(file, second));

    // No room at all: the device refuses a write, and the new contents do not fit.
    fill(filler, 0);
    {
        platform::OutputFile more;
        ASSERT_FALSE(more.create(fs::path{folder} / "more"));
        const std::string block(page, 'x');
        EXPECT_EQ(more.write(block.data(), block.size()), std::errc::no_space_on_device);
        fs::remove(fs::path{folder} / "more");
    }
    const vantor::FileWrite refused = vantor::write_output_file(file, [&third](std::ostream& out) { out << third; });
    EXPECT_EQ(refused.problem,
              "graphics.json.temp cannot be written: " + std::make_error_code(std::errc::no_space_on_device).message());
    EXPECT_EQ(contents_of(file), second);
    EXPECT_EQ(contents_of(backup), first);
    EXPECT_FALSE(fs::exists(fs::path{folder} / "graphics.json.temp")) << "its part is removed, freeing the space";

    // Room for the new contents but not for the backup's copy of the old ones.
    fill(filler, 3 * page);
    EXPECT_FALSE(save(file, third));
    EXPECT_EQ(contents_of(file), second);
    EXPECT_EQ(contents_of(backup), first);
    EXPECT_FALSE(fs::exists(fs::path{folder} / "graphics.json.bak.temp"));

    // With the space back, the next save goes through.
    fs::remove(filler);
    EXPECT_TRUE(save(file, third));
    EXPECT_EQ(contents_of(file), third);
    EXPECT_EQ(contents_of(backup), second);
}

}  // namespace
