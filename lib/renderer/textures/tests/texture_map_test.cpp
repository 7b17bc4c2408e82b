// The texture map's slots and eviction, and the replacement pool's references and trimming.

#include "zorv/texture_map.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "zorv/texture_cache_lookup.h"

namespace Zorv {
namespace {

// Returns a raw pointer, so the caller must give it an owner, either by handing it to the map or
// by wrapping it in a unique_ptr.
Texture* makeTexture(uint32_t width, uint32_t height, uint32_t mipLevels = 0, uint64_t memorySize = 0) {
    auto* texture = new Texture;
    texture->width = width;
    texture->height = height;
    texture->mipLevels = mipLevels;
    texture->memorySize = memorySize;
    return texture;
}

TEST(TextureMap, evicts_a_texture_once_idle_for_its_lifetime_held_between_48_and_768_frames) {
    struct Case {
        uint64_t created, lastUsed, kept, evicted;
    };
    // The lifetime is the time from creation to last use, clamped to the range, and it is counted
    // from the last use. Used at once, 0 becomes 48 and 100 + 48 = 148; 1000 becomes 768, giving
    // 1768; 200 is in range, giving 400.
    for (const Case& c : {Case{100, 100, 147, 148}, Case{0, 1000, 1767, 1768}, Case{0, 200, 399, 400}}) {
        SCOPED_TRACE(c.lastUsed);
        TextureMap map;
        map.add(0xAB, c.created, makeTexture(8, 8));
        TextureUse use;
        ASSERT_TRUE(map.useTexture(0xAB, c.lastUsed, use));
        std::vector<uint64_t> evicted;
        EXPECT_FALSE(map.evict(c.kept, evicted));
        EXPECT_TRUE(map.evict(c.evicted, evicted));
        EXPECT_EQ(evicted, std::vector<uint64_t>{0xAB});
        EXPECT_FALSE(map.useTexture(0xAB, c.evicted, use));
        // Eviction queues the texture for deletion instead of deleting it on the spot.
        EXPECT_EQ(map.deferredDeletion.size(), 1u);
    }
    TextureMap empty;
    // Starts with a leftover hash to show that evict clears the list even when it has nothing to
    // evict.
    std::vector<uint64_t> evicted{1};
    EXPECT_FALSE(empty.evict(1000, evicted));
    EXPECT_TRUE(evicted.empty());
}

TEST(TextureMap, eviction_stops_at_the_first_texture_used_in_the_frame) {
    TextureMap map;
    map.add(1, 100, makeTexture(4, 4));
    map.add(2, 100, makeTexture(4, 4));
    TextureUse use;
    map.useTexture(1, 100, use);  // 2 is now the least recently used, but used in frame 100 too
    std::vector<uint64_t> evicted;
    EXPECT_FALSE(map.evict(100, evicted));
    // Both textures have a lifetime of 48 frames, the minimum, so both expire at 148.
    EXPECT_TRUE(map.evict(148, evicted));
    EXPECT_EQ(evicted, (std::vector<uint64_t>{2, 1}));  // least recently used first
}

TEST(TextureMap, reuses_the_freed_index_next) {
    TextureMap map;
    map.add(1, 0, makeTexture(4, 4));
    map.add(2, 0, makeTexture(4, 4));
    map.add(3, 50, makeTexture(4, 4));
    TextureUse use;
    map.useTexture(3, 60, use);
    std::vector<uint64_t> evicted;
    // Textures 1 and 2 have been idle for 60 frames, over the minimum of 48, while 3 was used in
    // this frame and stays. Index 0 is freed first and index 1 after it.
    ASSERT_TRUE(map.evict(60, evicted));
    EXPECT_EQ(evicted, (std::vector<uint64_t>{1, 2}));
    // A freed slot has its hash reset to 0.
    EXPECT_EQ(map.hashes[1], 0u);
    map.add(4, 60, makeTexture(4, 4));
    ASSERT_TRUE(map.useTexture(4, 60, use));
    EXPECT_EQ(use.index, 1u);  // freed last
    EXPECT_EQ(map.versions[1], 3u);  // given, taken, given again
}

// The frame's texture sets rebind an index whose version changed; one whose texture is evicted
// must change too, or the sets keep naming a texture the cache deletes.
TEST(TextureMap, an_eviction_changes_the_version_and_the_change_counter) {
    TextureMap map;
    map.add(1, 0, makeTexture(4, 4));
    map.add(2, 100, makeTexture(4, 4));
    const uint32_t counter = map.changeCounter;
    std::vector<uint64_t> evicted;
    ASSERT_TRUE(map.evict(100, evicted));
    EXPECT_EQ(evicted, std::vector<uint64_t>{1});
    EXPECT_EQ(map.versions[0], 2u);
    EXPECT_EQ(map.versions[1], 1u);
    EXPECT_EQ(map.changeCounter, counter + 1);
}

TEST(TextureMap, describes_the_replacement_only_while_replacements_are_on) {
    TextureMap map;
    map.add(7, 0, makeTexture(32, 16));
    // The test keeps ownership and passes the map a plain pointer, with the last argument false
    // because the image is not in the pool.
    std::unique_ptr<Texture> image(makeTexture(128, 32, 3));
    map.replace(7, image.get(), true, false);
    map.replace(8, image.get(), true, false);  // not cached: nothing

    TextureUse use;
    ASSERT_TRUE(map.useTexture(7, 1, use));
    EXPECT_TRUE(use.hasReplacement);
    // Scale is the replacement's size over the original's, for each axis: 128 / 32 = 4 and 32 / 16
    // = 2.
    EXPECT_EQ(use.scale[0], 4.0f);
    EXPECT_EQ(use.scale[1], 2.0f);
    EXPECT_EQ(use.dimensions[2], 3.0f);
    EXPECT_TRUE(use.hasMipmaps);
    EXPECT_TRUE(use.halfShift);

    // The same image again flips only its half-shift bit.
    const uint32_t version = map.versions[0];
    const uint32_t changes = map.changeCounter;
    map.replace(7, image.get(), false, false);
    EXPECT_EQ(map.versions[0], version);
    EXPECT_EQ(map.changeCounter, changes);
    EXPECT_FALSE(map.halfShifts[0]);

    // Switching replacements off hides the attached image without detaching it; it is reported
    // again below without another call to replace.
    map.replacementsEnabled = false;
    ASSERT_TRUE(map.useTexture(7, 2, use));
    EXPECT_FALSE(use.hasReplacement);
    EXPECT_EQ(use.scale[0], 1.0f);
    EXPECT_EQ(use.dimensions[0], 32.0f);
    EXPECT_EQ(use.dimensions[1], 16.0f);
    // One level is reported even though makeTexture left the original's mipLevels at 0.
    EXPECT_EQ(use.dimensions[2], 1.0f);

    // A hash not cached never reports the replacement of the texture asked for before it.
    map.replacementsEnabled = true;
    ASSERT_TRUE(map.useTexture(7, 3, use));
    EXPECT_FALSE(map.useTexture(99, 3, use));
    EXPECT_FALSE(use.hasReplacement);
    EXPECT_EQ(use.index, 0u);
}

class ReplacementPool : public ::testing::Test {
protected:
    // A pooled image of `bytes` bytes for the file `path` of directory 0.
    Texture* load(const char* path, uint64_t bytes) {
        std::unique_ptr<Texture> image(makeTexture(4, 4, 1, bytes));
        // The pool takes the image out of the unique_ptr when it adopts it. The returned pointer
        // is the one the pool holds for the path and stays owned by the pool.
        Texture* texture = map.replacementMap.addLoadedTexture(image, 0, path, true);
        // Marks the path as requested, as it would be before a real load, so that tests can see
        // trimming remove it.
        map.replacementMap.requestedPaths[0].insert(path);
        return texture;
    }

    void SetUp() override {
        // load indexes requestedPaths by directory 0, so that element must exist before a test
        // calls it.
        map.replacementMap.requestedPaths.resize(1);
        for (uint64_t hash = 1; hash <= 3; hash++) map.add(hash, 0, makeTexture(4, 4));
    }

    TextureMap map;
    ReplacementMap& pool = map.replacementMap;
};

TEST_F(ReplacementPool, limit_0_trims_every_image_nothing_references) {
    Texture* kept = load("kept.png", 100);
    Texture* trimmed = load("trimmed.png", 50);
    map.replace(1, kept, false, true);
    // usedBytes counts images that some texture references, and cachedBytes everything in the
    // pool: 100 against 100 + 50.
    EXPECT_EQ(pool.usedBytes, 100u);
    EXPECT_EQ(pool.cachedBytes, 150u);
    pool.trimPool(map.deferredDeletion);
    EXPECT_EQ(map.deferredDeletion, std::vector<Texture*>{trimmed});
    EXPECT_EQ(pool.cachedBytes, 100u);
    EXPECT_EQ(pool.getFromPool(0, "trimmed.png"), nullptr);
    EXPECT_EQ(pool.getFromPool(0, "kept.png"), kept);
    // Its path is requested again when a texture needs it.
    EXPECT_FALSE(pool.requestedPaths[0].contains("trimmed.png"));
    EXPECT_TRUE(pool.requestedPaths[0].contains("kept.png"));
}

TEST_F(ReplacementPool, a_file_loaded_again_keeps_the_image_the_pool_holds) {
    Texture* first = load("twice.png", 10);
    std::unique_ptr<Texture> again(makeTexture(4, 4, 1, 10));
    EXPECT_EQ(pool.addLoadedTexture(again, 0, "twice.png", true), first);
    EXPECT_NE(again, nullptr);
    EXPECT_EQ(pool.cachedBytes, 10u);
}

TEST_F(ReplacementPool, an_image_of_two_attachments_stays_until_both_go) {
    Texture* image = load("shared.png", 10);
    map.replace(1, image, false, true);
    map.replace(2, image, false, true);
    Texture* other = load("other.png", 10);
    map.replace(1, other, false, true);  // one attachment of the shared image left
    pool.trimPool(map.deferredDeletion);
    EXPECT_TRUE(map.deferredDeletion.empty());
    std::vector<uint64_t> evicted;
    TextureUse use;
    // Using texture 1 in frame 100 keeps it from eviction, and with it the reference to the other
    // image. Textures 2 and 3 were last used in frame 0 and are past their 48 frames.
    map.useTexture(1, 100, use);
    ASSERT_TRUE(map.evict(100, evicted));  // drops 2 and 3, the shared image's last holder with them
    EXPECT_EQ(evicted, (std::vector<uint64_t>{2, 3}));
    EXPECT_EQ(pool.usedBytes, 10u);
    pool.trimPool(map.deferredDeletion);
    // The queue already holds the two evicted textures, so the trimmed image is looked for at its
    // end.
    EXPECT_EQ(map.deferredDeletion.back(), image);
}

TEST_F(ReplacementPool, trimming_takes_the_image_released_longest_ago_and_stops_at_the_limit) {
    Texture* first = load("first.png", 40);
    Texture* second = load("second.png", 40);
    Texture* third = load("third.png", 40);
    // Three images of 40 bytes make 120, so trimming has to drop exactly one to get down to 80.
    pool.limitBytes = 80;
    map.replace(1, first, false, true);
    map.replace(1, second, false, true);
    std::unique_ptr<Texture> unpooled(makeTexture(4, 4));
    map.replace(1, unpooled.get(), false, false);  // releases second after first; third was never held
    pool.trimPool(map.deferredDeletion);
    // An image that was never attached counts as released since its load, which puts third ahead
    // of first and second although it was loaded after them.
    EXPECT_EQ(map.deferredDeletion, std::vector<Texture*>{third});
    EXPECT_EQ(pool.cachedBytes, 80u);
    EXPECT_EQ(pool.getFromPool(0, "first.png"), first);
    EXPECT_EQ(pool.getFromPool(0, "second.png"), second);
}

}  // namespace
}  // namespace Zorv
