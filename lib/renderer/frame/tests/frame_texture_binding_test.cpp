/*
 * Runs a frame's texture loads through FrameTextureBinding on a recording device, then reads back
 * which texture each descriptor holds and what was written into the tiles. The fixture owns a fake
 * cache whose slot arrays the tests edit by hand, along with the textures and the tile copies that
 * loads can name. Its frame() helper feeds all of that to the binding in a fixed order: cache
 * slots first, then the loads, then the descriptor writes. A test can call it again after changing
 * the arrays to see what is rewritten, kept or put back. The closing test uses a real TextureCache
 * instead, to check the slot arrays that the fake otherwise supplies.
 */
#include "zorv/frame_texture_binding.h"

#include <gtest/gtest.h>

#include <map>
#include <unordered_map>

#include "recording_library.h"
#include "testsupport/recording_device.h"
#include "zorv/texture.h"
#include "zorv/texture_cache.h"
#include "zorv/render_worker.h"
#include "zorv/texture_cache_lookup.h"
#include "zorv/tile_copy.h"

namespace Zorv {
namespace {

using testsupport::RecordingDescriptorSet;

class FakeCache final : public TextureCacheLookup, public TextureSlotSource {
public:
    // A hash missing from `uses` gives false and leaves `out` as it was, so a test makes a texture
    // uncached simply by not registering it. The second argument has no effect on the answer.
    bool useTexture(uint64_t hash, uint64_t, TextureUse& out) override {
        const auto found = uses.find(hash);
        if (found == uses.end()) return false;
        out = found->second;
        return true;
    }
    bool hasReplacementHash(uint64_t) override { return false; }
    // Hands over the whole of `slots`, including the change counter and the free list. An edit
    // made between two frames therefore reaches the binding only with the next copy, and only as
    // far as the test has also moved the counter and versions.
    void copySlots(TextureSlotArrays& out) override { out = slots; }

    std::unordered_map<uint64_t, TextureUse> uses;
    TextureSlotArrays slots;
};

std::unique_ptr<brell::RenderTexture> makeTexture(brell::RenderDevice& device, uint32_t width, uint32_t height) {
    brell::RenderTextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.format = brell::RenderFormat::R8G8B8A8_UNORM;
    return device.createTexture(desc);
}

class FrameTextureBindingTest : public ::testing::Test {
protected:
    // Set before any test builds its binding. The tests of the fixed set turn it off again, also
    // before constructing theirs.
    FrameTextureBindingTest() { device.capabilities.descriptorIndexing = true; }

    // `count` cache slots, each with a texture of its own at version 1.
    void fillSlots(uint32_t count) {
        // The three arrays grow in step because a slot number indexes all of them. `textures[i]`
        // is slot i's texture only if both lists started empty, so a test that fills the slots
        // twice has to clear both first.
        for (uint32_t i = 0; i < count; i++) {
            textures.push_back(makeTexture(device, 4, 4));
            cache.slots.textures.push_back({textures.back().get(), nullptr});
            cache.slots.versions.push_back(1);
            cache.slots.replacements.push_back(nullptr);
        }
        cache.slots.changeCounter = 1;
    }
    // A load of the cache's texture of that hash, which the cache holds at the slot.
    DrawCallTile cachedLoad(uint64_t hash, uint32_t slot) {
        TextureUse use;
        use.index = slot;
        cache.uses[hash] = use;
        DrawCallTile load;
        load.valid = 1;
        load.textureId = hash;
        return load;
    }
    // The 32 by 16 size is the divisor for the coordinate scale: a copy of 64 by 32 gives 64 / 32
    // = 2 and 32 / 16 = 2.
    DrawCallTile copyLoad(uint64_t id) {
        DrawCallTile load;
        load.valid = 1;
        load.tileCopy = 1;
        load.textureId = id;
        load.sampleWidth = 32;
        load.sampleHeight = 16;
        return load;
    }
    // The returned reference points into a std::map, so it stays valid when further copies are
    // added; callers hold on to it across later calls.
    TileCopy& addCopy(uint64_t id, uint32_t width, uint32_t height) {
        TileCopy& copy = copies[id];
        copy.id = id;
        copy.texture = makeTexture(device, width, height);
        copy.width = width;
        copy.height = height;
        return copy;
    }
    // `tiles` needs one entry for each load, since only the number of loads is passed. The cache's
    // slots have to be current before loads are resolved, because their number and free list
    // decide where tile copies go, and the set can be written only once those places are known.
    void frame(FrameTextureBinding& binding, std::vector<DrawCallTile>& loads, std::vector<GPUTile>& tiles) {
        binding.updateTextureCache(cache);
        binding.resolveTextureLoads(loads.data(), loads.size(), tiles.data(), copies, cache, 7);
        binding.updateTextureSet(&worker);
    }
    const RecordingDescriptorSet& set(const FrameTextureBinding& binding) const {
        return static_cast<const RecordingDescriptorSet&>(*binding.descriptorSet());
    }
    const brell::RenderTexture* boundAt(const FrameTextureBinding& binding, uint32_t slot) const {
        return set(binding).descriptor(slot).texture;
    }

    // Declared first so that it is destroyed last: the worker, the textures and the tile copies
    // below are all made from this device.
    testsupport::RecordingDevice device;
    RenderWorker worker{&device, "Workload Graphics", brell::RenderCommandListType::DIRECT};
    FakeCache cache;
    std::vector<std::unique_ptr<brell::RenderTexture>> textures;
    std::map<uint64_t, TileCopy> copies;
};

TEST_F(FrameTextureBindingTest, tile_copies_without_free_slots_take_the_slots_after_the_cache_and_grow_the_set) {
    fillSlots(4);
    TileCopy& first = addCopy(100, 64, 32);
    first.ulScaleS = 1;
    first.texelShiftS = 2;
    first.texelMaskT = 0xFF;
    addCopy(101, 16, 16).ulScaleS = 0;
    std::vector<DrawCallTile> loads = {copyLoad(100), copyLoad(101)};
    std::vector<GPUTile> tiles(2);
    // Starts the tile with low bits 0, 2 and 4 set. The expected 7 means that bit 1 gets set and
    // bit 4 cleared, so the old low bits are replaced and not merely added to.
    tiles[0].flags = 0xFFFFFFE0u | 0x15u;
    FrameTextureBinding binding(&device);
    frame(binding, loads, tiles);

    // The cache occupies slots 0 to 3, so the copies follow at 4 and 5. Six slots then ask for a
    // capacity of (18 + 3) / 2 = 10 by integer division, which leaves room before the set must
    // grow again.
    EXPECT_EQ(tiles[0].textureIndex, 4u);
    EXPECT_EQ(tiles[1].textureIndex, 5u);
    EXPECT_EQ(binding.slotCount(), 6u);
    EXPECT_EQ(binding.capacity(), (3u * 6 + 3) / 2);
    EXPECT_EQ(boundAt(binding, 4), first.texture.get());
    EXPECT_EQ(boundAt(binding, 5), copies[101].texture.get());
    EXPECT_EQ(boundAt(binding, 0), textures[0].get());
    // Slots taken by tile copies carry version 0, while the cache's slots show the version the
    // cache gave them.
    EXPECT_EQ(binding.boundSlotVersions(), (std::vector<uint32_t>{1, 1, 1, 1, 0, 0}));

    // The copy's size over the load's, with the ULS fix on s only where the copy asks for it.
    EXPECT_EQ(tiles[0].tcScale[0], 2.0f);
    EXPECT_EQ(tiles[0].tcScale[1], 2.0f);
    EXPECT_EQ(tiles[0].ulScale[0], 2.0f);
    EXPECT_EQ(tiles[0].ulScale[1], 1.0f);
    EXPECT_EQ(tiles[1].ulScale[0], 1.0f);
    EXPECT_EQ(tiles[0].texelShift[0], 2u);
    EXPECT_EQ(tiles[0].texelMask[1], 0xFFu);
    EXPECT_EQ(tiles[0].textureDimensions[0], 64.0f);
    EXPECT_EQ(tiles[0].textureDimensions[2], 1.0f);
    EXPECT_EQ(tiles[0].flags, 0xFFFFFFE0u | 7u);

    // The copies go to shader read before they are sampled.
    worker.commandList->begin();
    binding.recordTextureBarriers(&worker);
    worker.commandList->end();
    const auto& list = static_cast<testsupport::RecordingCommandList&>(*worker.commandList);
    const auto barriers = list.commandsOf(testsupport::Command::barriers);
    ASSERT_EQ(barriers.size(), 1u);
    // With them, once, the two sets' placeholders.
    ASSERT_EQ(barriers[0]->textureBarriers.size(), 4u);
    // The copies lead the batch in load order, so the placeholders are entries 2 and 3.
    EXPECT_EQ(barriers[0]->textureBarriers[0].texture, first.texture.get());
    EXPECT_EQ(barriers[0]->textureBarriers[1].texture, copies[101].texture.get());
    for (const auto& barrier : barriers[0]->textureBarriers) {
        EXPECT_EQ(barrier.layout, brell::RenderTextureLayout::SHADER_READ);
    }
}

TEST_F(FrameTextureBindingTest, a_tile_copy_takes_the_last_free_slot_first) {
    fillSlots(3);
    cache.slots.textures[1] = {};
    cache.slots.freeSlots = {2, 1};
    addCopy(100, 32, 16);
    std::vector<DrawCallTile> loads = {copyLoad(100)};
    std::vector<GPUTile> tiles(1);
    FrameTextureBinding binding(&device);
    frame(binding, loads, tiles);
    // The free list is used from its back, giving 1 and not 2. Since the slot lies inside the
    // cache's range, the slot count stays at three.
    EXPECT_EQ(tiles[0].textureIndex, 1u);
    EXPECT_EQ(binding.slotCount(), 3u);
}

// Whatever a slot named may be freed once nothing gives it: a cache texture evicted, a tile copy
// destroyed with the render targets. Both sets take their placeholders back.
TEST_F(FrameTextureBindingTest, slots_that_lose_their_texture_or_their_tile_copy_get_the_placeholder_back) {
    for (const bool boundless : {true, false}) {
        SCOPED_TRACE(boundless ? "boundless sets" : "fixed sets");
        device.capabilities.descriptorIndexing = boundless;
        // The second pass reuses the fixture, so slots and uses left over from the first would
        // shift the numbering that the expectations below depend on.
        textures.clear();
        cache.slots = {};
        cache.uses.clear();
        fillSlots(3);
        auto tmem = makeTexture(device, 4, 4);
        cache.slots.textures[1].tmem = tmem.get();
        addCopy(100, 32, 16);
        std::vector<DrawCallTile> loads = {cachedLoad(0x11, 1), copyLoad(100)};
        std::vector<GPUTile> tiles(2);
        FrameTextureBinding binding(&device);
        frame(binding, loads, tiles);
        // A fixed set's positions go to the frame's slots in turn.
        const uint32_t cachedAt = boundless ? 1 : 0, copyAt = boundless ? 3 : 1;
        // With boundless sets the cached load keeps its cache slot 1 and the copy goes to 3, the
        // first after the three cache slots. With fixed sets the two loads simply get 0 and 1.
        ASSERT_EQ(tiles[0].textureIndex, cachedAt);
        ASSERT_EQ(tiles[1].textureIndex, copyAt);
        ASSERT_EQ(boundAt(binding, cachedAt), textures[1].get());
        ASSERT_EQ(boundAt(binding, copyAt), copies[100].texture.get());
        // This reference is read again after the second frame, so it relies on the binding keeping
        // the same set; that frame needs no more slots than the first.
        const auto& tmemSet = static_cast<const RecordingDescriptorSet&>(*binding.tmemDescriptorSet());
        ASSERT_EQ(tmemSet.descriptor(cachedAt).texture, tmem.get());

        // Slot 1 evicted; the copy no longer drawn.
        cache.slots.textures[1] = {};
        // Both have to move: an unchanged counter makes the binding skip the slots altogether, and
        // the version tells it which slot differs.
        cache.slots.versions[1] = 2;
        cache.slots.changeCounter = 2;
        cache.slots.freeSlots = {1};
        loads.clear();
        tiles.clear();
        // The copy still exists in `copies`. It loses its descriptor merely because no load names
        // it in this frame.
        frame(binding, loads, tiles);
        const brell::RenderTexture* placeholder = boundAt(binding, cachedAt);
        ASSERT_NE(placeholder, nullptr);
        EXPECT_NE(placeholder, textures[1].get());
        EXPECT_EQ(boundAt(binding, copyAt), placeholder);
        // Slot 0 is never drawn here, yet a boundless set binds it along with the cache's other
        // slots. A fixed set holds only what the frame uses, so its position 0 belonged to the
        // evicted texture.
        if (boundless) {
            EXPECT_EQ(boundAt(binding, 0), textures[0].get());
        }
        const brell::RenderTexture* tmemPlaceholder = tmemSet.descriptor(cachedAt).texture;
        ASSERT_NE(tmemPlaceholder, nullptr);
        EXPECT_NE(tmemPlaceholder, tmem.get());
        copies.clear();
    }
}

TEST_F(FrameTextureBindingTest, cached_textures_give_their_slot_scale_and_flags_and_unknown_ones_slot_0) {
    fillSlots(3);
    TextureUse replaced;
    replaced.index = 2;
    replaced.scale[0] = 4.0f;
    replaced.scale[1] = 2.0f;
    replaced.dimensions[0] = 128.0f;
    replaced.hasReplacement = true;
    replaced.hasMipmaps = true;
    cache.uses[0xAB] = replaced;
    std::vector<DrawCallTile> loads(3);
    for (DrawCallTile& load : loads) load.valid = 1;
    loads[0].textureId = 0xAB;
    loads[1].textureId = 0xCD;  // not cached
    loads[2].valid = 0;         // not in use
    std::vector<GPUTile> tiles(3);
    // Stale values on purpose: an uncached load must have them overwritten with slot 0 and a scale
    // of 1, while the unused load after it must keep its own.
    tiles[1].textureIndex = 9;
    tiles[1].tcScale[0] = 5.0f;
    tiles[1].flags = 0x40u | 0x3Fu;
    tiles[2].textureIndex = 9;
    tiles[2].flags = 0x3Fu;
    FrameTextureBinding binding(&device);
    frame(binding, loads, tiles);

    EXPECT_EQ(tiles[0].textureIndex, 2u);
    EXPECT_EQ(tiles[0].tcScale[0], 4.0f);
    EXPECT_EQ(tiles[0].ulScale[1], 2.0f);
    EXPECT_EQ(tiles[0].texelMask[0], 0xFFFFFFFFu);
    EXPECT_EQ(tiles[0].textureDimensions[0], 128.0f);
    // Bits 1 and 4 stand for the replacement and the mipmaps. Both are set together here, so this
    // check does not tell which is which.
    EXPECT_EQ(tiles[0].flags, (1u << 1) | (1u << 4));

    EXPECT_EQ(tiles[1].textureIndex, 0u);
    EXPECT_EQ(tiles[1].tcScale[0], 1.0f);
    EXPECT_EQ(tiles[1].ulScale[1], 1.0f);
    EXPECT_EQ(tiles[1].flags, 0x40u);  // higher bits kept

    EXPECT_EQ(tiles[2].textureIndex, 9u);
    EXPECT_EQ(tiles[2].flags, 0x3Fu);
}

TEST_F(FrameTextureBindingTest, only_changed_slots_are_rewritten_and_switching_replacements_rebinds_them_all) {
    fillSlots(5);
    auto replacement = makeTexture(device, 8, 8);
    cache.slots.replacements[3] = replacement.get();
    cache.slots.textures[4] = {nullptr, textures[4].get()};  // primary missing: the secondary one
    std::vector<DrawCallTile> loads;
    std::vector<GPUTile> tiles;
    FrameTextureBinding binding(&device);
    frame(binding, loads, tiles);
    // The replacement is already present but not enabled, so slot 3 still shows its own texture.
    EXPECT_EQ(boundAt(binding, 3), textures[3].get());
    EXPECT_EQ(boundAt(binding, 4), textures[4].get());
    uint32_t writes = set(binding).writeCount;
    EXPECT_EQ(writes, 5u);

    // The counter unchanged: nothing is written, whatever the versions say.
    cache.slots.versions[1] = 2;
    frame(binding, loads, tiles);
    EXPECT_EQ(set(binding).writeCount, writes);

    // One slot changed: one write.
    cache.slots.changeCounter = 2;
    // Slot 1's version went to 2 before the previous frame, which ignored it. The new counter
    // value now brings that pending change in, and the other four versions still match.
    frame(binding, loads, tiles);
    EXPECT_EQ(set(binding).writeCount, writes + 1);
    writes = set(binding).writeCount;

    // Replacements on: every occupied slot again, in the same frame, the replacement where one is.
    cache.slots.replacementsEnabled = true;
    frame(binding, loads, tiles);
    // No version changed here, so the switch alone forces the five writes.
    EXPECT_EQ(set(binding).writeCount, writes + 5);
    EXPECT_EQ(boundAt(binding, 3), replacement.get());
}

// After a long run the cache's slots outnumber a fixed set's positions: a frame's textures take
// positions in turn whatever their slot numbers, and only a frame with more of them than positions
// samples the first position past them.
TEST_F(FrameTextureBindingTest, a_fixed_set_gives_the_frames_slots_its_positions_in_turn_and_fills_the_rest) {
    device.capabilities.descriptorIndexing = false;
    const uint32_t slots = fixedTextureSetSize + 8;
    fillSlots(slots);
    std::vector<DrawCallTile> loads;
    // The repeated slot must share a position with its first use, so three loads take up two
    // positions.
    for (const uint32_t slot : {slots - 1, 5u, slots - 1}) loads.push_back(cachedLoad(0x100 + slot, slot));
    std::vector<GPUTile> tiles(loads.size());
    FrameTextureBinding binding(&device);
    frame(binding, loads, tiles);
    EXPECT_EQ(binding.capacity(), fixedTextureSetSize);
    EXPECT_EQ(tiles[0].textureIndex, 0u);
    EXPECT_EQ(tiles[1].textureIndex, 1u);
    EXPECT_EQ(tiles[2].textureIndex, 0u);
    EXPECT_EQ(boundAt(binding, 0), textures[slots - 1].get());
    EXPECT_EQ(boundAt(binding, 1), textures[5].get());
    // With two positions in use the last one is free, so whatever it holds is the placeholder,
    // against which position 2 is then compared.
    const brell::RenderTexture* placeholder = boundAt(binding, fixedTextureSetSize - 1);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(boundAt(binding, 2), placeholder);

    // One more slot than positions.
    loads.clear();
    // The `<=` makes one load more than there are positions, each with its own slot. Position and
    // slot number agree here, because the loads run through the slots in order from 0.
    for (uint32_t slot = 0; slot <= fixedTextureSetSize; slot++) loads.push_back(cachedLoad(0x1000 + slot, slot));
    tiles.assign(loads.size(), GPUTile{});
    testing::internal::CaptureStderr();
    frame(binding, loads, tiles);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(tiles[fixedTextureSetSize - 1].textureIndex, fixedTextureSetSize - 1);
    EXPECT_EQ(tiles[fixedTextureSetSize].textureIndex, 0u);
    EXPECT_EQ(boundAt(binding, 0), textures[0].get());
    EXPECT_EQ(boundAt(binding, fixedTextureSetSize - 1), textures[fixedTextureSetSize - 1].get());
    // The slot left over is number fixedTextureSetSize, so the literal 32 in the expected message
    // has to follow that constant if it changes.
    EXPECT_NE(said.find("texture slot 32"), std::string::npos) << said;
}

TEST(TextureCacheSlots, the_cache_hands_over_each_slots_image_and_replacement_under_its_lock) {
    RecordingLibrary rig;
    RenderWorker direct(&rig.device, "Texture Direct", brell::RenderCommandListType::DIRECT);
    RenderWorker copy(&rig.device, "Texture Copy", brell::RenderCommandListType::COPY);
    TextureCache cache(&direct, &copy, 0, &rig.library);
    auto* first = new Texture;
    first->texture = makeTexture(rig.device, 4, 4);
    auto* tmemOnly = new Texture;  // raw TMEM bytes only: nothing to bind
    auto* third = new Texture;
    third->texture = makeTexture(rig.device, 8, 8);
    Texture replacement;
    replacement.texture = makeTexture(rig.device, 16, 16);
    {
        // The braces give up the map's lock before copySlots is called further down.
        const auto lock = cache.lockTextureMap();
        TextureMap& map = cache.textureMap();
        map.add(0x11, 1, first);
        map.add(0x22, 1, tmemOnly);
        map.add(0x33, 1, third);
        map.replace(0x33, &replacement, false, false);
    }
    TextureSlotArrays slots;
    TextureCacheSlots(cache).copySlots(slots);
    ASSERT_EQ(slots.textures.size(), 3u);
    EXPECT_EQ(slots.textures[0].primary, first->texture.get());
    // A texture without an image still takes up its slot, with a null primary, so that the arrays
    // keep matching indices.
    EXPECT_EQ(slots.textures[1].primary, nullptr);
    EXPECT_EQ(slots.replacements[2], replacement.texture.get());
    EXPECT_EQ(slots.replacements[0], nullptr);
    EXPECT_EQ(slots.versions.size(), 3u);
    EXPECT_GT(slots.versions[2], slots.versions[0]);
    // Three additions and one replacement, each counted once.
    EXPECT_EQ(slots.changeCounter, 4u);
    EXPECT_TRUE(slots.replacementsEnabled);
    {
        const auto lock = cache.lockTextureMap();
        // The replacement is the test's: detach it before the map goes.
        cache.textureMap().replacements[2] = nullptr;
    }
}

}  // namespace
}  // namespace Zorv
