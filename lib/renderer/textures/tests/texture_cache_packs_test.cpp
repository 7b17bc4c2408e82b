// The packs the texture cache has in use: each source opens as the kind of file its path is, and a
// list with a source that does not open leaves no pack in use.

#include <gtest/gtest.h>

#include <vector>

#include "testsupport/temp_dir.h"
#include "zip_writer.h"
#include "zorv/texture_cache.h"

namespace Zorv {
namespace {

class TextureCachePacks : public ::testing::Test {
protected:
    void SetUp() override {
        folder.write_file("directory/zorv.json", "{}");
        const std::vector<uint8_t> archive = ziptest::write_archive({{"pack/zorv.json", "{}"}});
        folder.write_file("pack.zvk", ziptest::as_text(archive));
        folder.write_file("not-a-zip.zvk", "text");
    }

    testsupport::TempDir folder;
    // The threads start and stop with the cache; they need no GPU until uploads are queued.
    TextureCache cache{nullptr, nullptr, 2, nullptr};
};

TEST_F(TextureCachePacks, a_folder_and_a_zip_pack_file_load_together) {
    const std::vector<ReplacementDirectory> list{{folder / "directory", ""}, {folder / "pack.zvk", "pack"}};
    EXPECT_TRUE(cache.loadReplacementDirectories(list));
    const std::vector<ReplacementDirectory> loaded = cache.replacementDirectories();
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[1].path, folder / "pack.zvk");
    EXPECT_EQ(loaded[1].baseDirectory, "pack");
    cache.clearReplacements();
    EXPECT_TRUE(cache.replacementDirectories().empty());
}

TEST_F(TextureCachePacks, a_source_that_does_not_open_leaves_no_pack_in_use) {
    ASSERT_TRUE(cache.loadReplacementDirectories({{folder / "directory", ""}}));
    struct Case {
        const char* name;
        const char* message;
    };
    for (const Case& c : {Case{"missing", "Failed to identify what type of filesystem the path is.\n"},
                          Case{"not-a-zip.zvk", "Failed to load file system as a pack for replacements.\n"}}) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(cache.loadReplacementDirectories({{folder / "directory", ""}, {folder / c.name, ""}}));
        EXPECT_NE(testing::internal::GetCapturedStderr().find(c.message), std::string::npos) << c.name;
        EXPECT_TRUE(cache.replacementDirectories().empty()) << c.name;
    }
}

TEST_F(TextureCachePacks, keeps_the_replacement_memory_limit) {
    cache.setReplacementPoolLimit(0x2AAAAAAAA);
    EXPECT_EQ(cache.replacementPoolLimit(), 0x2AAAAAAAAu);
    EXPECT_EQ(cache.streamWorkerCount(), 2u);
}

}  // namespace
}  // namespace Zorv
