// Safe file writing on a file system that is really full: a 64 KiB one of its own, which
// with_small_disk.sh mounts where it may.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "file_faults.h"
#include "platform/output_file.h"
#include "vantor/file_io.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t page = 4096;

bool save(const fs::path& path, const std::string& text) {
    return vantor::write_output_file(path, [&text](std::ostream& out) { out << text; });
}

std::string contents_of(const fs::path& path) {
    std::ifstream in{path, std::ios::binary};
    return {std::istreambuf_iterator<char>(in), {}};
}

// Takes all the free space but `left` bytes (whole pages).
void fill(const fs::path& filler, std::uintmax_t left) {
    fs::remove(filler);
    platform::OutputFile file;
    ASSERT_FALSE(file.open(filler));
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

    // No room at all: the new contents do not fit.
    fill(filler, 0);
    EXPECT_FALSE(save(file, third));
    EXPECT_EQ(contents_of(file), second);
    EXPECT_EQ(contents_of(backup), first);
    EXPECT_FALSE(fs::exists(fs::path{folder} / "graphics.json.temp")) << "its part is removed, freeing the space";

    // Room for the new contents but not for a copy of the old ones, as on a file system without
    // hard links.
    fill(filler, 3 * page);
    vantor::set_file_fault([](vantor::FileStep step) { return step == vantor::FileStep::link; });
    EXPECT_FALSE(save(file, third));
    vantor::set_file_fault({});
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
