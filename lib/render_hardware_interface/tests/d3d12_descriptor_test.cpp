/*
 * Tests the two halves of descriptor placement: handing out runs of heap positions, and mapping a
 * set's flat descriptor index to a heap and a position within the set's share of it. The run tests
 * allocate and free in fixed patterns, then at random against a plain table of used positions. The
 * layout tests build a set from a few ranges and look up chosen indices, including ones that must
 * have no place.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "d3d12_descriptor_runs.h"

namespace brell {
namespace {

TEST(DescriptorRuns, a_fresh_heap_gives_all_of_itself_once) {
    DescriptorRuns runs(64);
    EXPECT_EQ(runs.allocate(64), 0u);
    EXPECT_EQ(runs.freeCount(), 0u);
    EXPECT_EQ(runs.allocate(1), DescriptorRuns::NoRun);
}

// Free runs of 4, 2 and 8, recorded in that order, with used positions between them.
class FragmentedRuns : public ::testing::Test {
protected:
    void SetUp() override {
        // The lengths add up to 17, the whole heap, so no free tail is left to satisfy later
        // requests. The runs start at 0, 4, 5, 7, 8 and 16, and the single positions at 4, 7 and
        // 16 stay used to keep the freed runs apart.
        for (uint32_t length : {4u, 1u, 2u, 1u, 8u, 1u}) starts_.push_back(runs_.allocate(length));
        runs_.free(starts_[0], 4);
        runs_.free(starts_[2], 2);
        runs_.free(starts_[4], 8);
    }
    DescriptorRuns runs_{17};
    std::vector<uint32_t> starts_;
};

// The run of 4 was freed first, yet a request for 2 must pass over it for the exact fit. A request
// for 3 then splits the 4 from its front and leaves position 3 free.
TEST_F(FragmentedRuns, a_request_takes_the_shortest_run_that_fits) {
    EXPECT_EQ(runs_.allocate(2), starts_[2]);
    EXPECT_EQ(runs_.allocate(3), starts_[0]);
    // The run of 4 left one position behind it.
    EXPECT_EQ(runs_.freeCount(), 1u + 8u);
    EXPECT_EQ(runs_.allocate(1), starts_[0] + 3);
    EXPECT_EQ(runs_.allocate(9), DescriptorRuns::NoRun);
    // The refused request for 9 must not have disturbed the run of 8, which is still handed out
    // whole.
    EXPECT_EQ(runs_.allocate(8), starts_[4]);
}

// Freeing position 4 joins 0-3 and 5-6 into 0-6, and freeing position 7 joins that with 8-15. The
// result is one run of 16 from position 0; position 16 is still used.
TEST_F(FragmentedRuns, freeing_between_two_free_runs_leaves_one_run) {
    ASSERT_EQ(runs_.freeRunCount(), 3u);
    runs_.free(starts_[1], 1);
    EXPECT_EQ(runs_.freeRunCount(), 2u);
    runs_.free(starts_[3], 1);
    EXPECT_EQ(runs_.freeRunCount(), 1u);
    EXPECT_EQ(runs_.allocate(4 + 1 + 2 + 1 + 8), 0u);
}

TEST(DescriptorRuns, equal_lengths_are_taken_in_the_order_they_were_freed) {
    DescriptorRuns runs(6);
    // The three runs fill the heap, and b stays allocated so that a and c cannot merge. Taking c
    // first shows that the order of freeing decides, since a has the lower position.
    const uint32_t a = runs.allocate(2), b = runs.allocate(2), c = runs.allocate(2);
    runs.free(c, 2);
    runs.free(a, 2);
    EXPECT_EQ(runs.allocate(2), c);
    EXPECT_EQ(runs.allocate(2), a);
    (void)b;
}

TEST(DescriptorRuns, churn_never_hands_out_a_used_position_and_merges_back_to_one_run) {
    constexpr uint32_t capacity = 512;
    DescriptorRuns runs(capacity);
    std::vector<bool> used(capacity);
    std::vector<std::pair<uint32_t, uint32_t>> live;
    // The fixed seed replays the same sequence in every run, so a failure can be reproduced.
    std::mt19937 random(7);
    for (int step = 0; step < 4000; ++step) {
        // Two steps in three allocate, which pushes the heap towards full, where requests can
        // fail. An empty list has to allocate, because the modulo below must not be taken by zero.
        if (live.empty() || random() % 3 != 0) {
            const uint32_t count = 1 + random() % 16;
            const uint32_t offset = runs.allocate(count);
            if (offset == DescriptorRuns::NoRun) continue;
            // Has to stop the test before the loop indexes the table, which holds only capacity
            // entries.
            ASSERT_LE(offset + count, capacity);
            for (uint32_t i = offset; i < offset + count; ++i) {
                ASSERT_FALSE(used[i]) << "position " << i << " handed out twice";
                used[i] = true;
            }
            live.emplace_back(offset, count);
        } else {
            const size_t victim = random() % live.size();
            const auto [offset, count] = live[victim];
            runs.free(offset, count);
            for (uint32_t i = offset; i < offset + count; ++i) used[i] = false;
            live.erase(live.begin() + std::ptrdiff_t(victim));
        }
        ASSERT_EQ(runs.freeCount(), uint32_t(std::count(used.begin(), used.end(), false)));
    }
    // With everything returned, the leftovers must have merged into one run that again covers the
    // whole heap from position 0.
    for (const auto& [offset, count] : live) runs.free(offset, count);
    EXPECT_EQ(runs.freeRunCount(), 1u);
    EXPECT_EQ(runs.allocate(capacity), 0u);
}

// The binding keeps its default, because the layout tests look descriptors up by index and not by
// binding.
RenderDescriptorRange range(RenderDescriptorRangeType type, uint32_t count,
                            const RenderSampler* const* immutable = nullptr) {
    RenderDescriptorRange r;
    r.type = type;
    r.count = count;
    r.immutableSampler = immutable;
    return r;
}

using Type = RenderDescriptorRangeType;
using Heap = DescriptorHeapKind;

struct Place {
    uint32_t index;
    Type type;
    Heap heap;
    uint32_t position;
};

void expectPlaces(const DescriptorSetLayout& layout, const std::vector<Place>& places) {
    for (const Place& place : places) {
        const auto target = layout.target(place.index);
        // Ends this helper before an empty target is dereferenced; the calling test itself goes
        // on.
        ASSERT_TRUE(target) << "index " << place.index;
        EXPECT_EQ(target->type, place.type) << "index " << place.index;
        EXPECT_EQ(target->heap, place.heap) << "index " << place.index;
        EXPECT_EQ(target->position, place.position) << "index " << place.index;
    }
}

// The ranges cover indices 0 to 6. The sampler at index 5 takes position 0 of its own heap and
// uses up no view position, so the texture at index 6 gets view position 5.
TEST(DescriptorSetLayout, views_and_samplers_count_in_their_own_runs) {
    const RenderDescriptorRange ranges[] = {range(Type::CONSTANT_BUFFER, 2), range(Type::TEXTURE, 3),
                                            range(Type::SAMPLER, 1), range(Type::READ_WRITE_TEXTURE, 1)};
    const DescriptorSetLayout layout({ranges, 4});
    EXPECT_EQ(layout.viewCount(), 6u);
    EXPECT_EQ(layout.samplerCount(), 1u);
    expectPlaces(layout, {{0, Type::CONSTANT_BUFFER, Heap::VIEW, 0},
                          {1, Type::CONSTANT_BUFFER, Heap::VIEW, 1},
                          {2, Type::TEXTURE, Heap::VIEW, 2},
                          {4, Type::TEXTURE, Heap::VIEW, 4},
                          {5, Type::SAMPLER, Heap::SAMPLER, 0},
                          {6, Type::READ_WRITE_TEXTURE, Heap::VIEW, 5}});
    // Past the last slot there is nothing of this set's.
    EXPECT_FALSE(layout.target(7));
    // The largest index must be refused too, so the range check cannot rely on a sum that wraps
    // round.
    EXPECT_FALSE(layout.target(0xFFFFFFFFu));
}

// The boundless range counts as 1000 positions in place of its own count of 1: 1 + 1000 = 1001
// views. It starts at index 1, so index 1000 is the last one with a place.
TEST(DescriptorSetLayout, a_boundless_array_reserves_its_size_and_takes_the_indices_past_the_slots) {
    const RenderDescriptorRange ranges[] = {range(Type::CONSTANT_BUFFER, 1), range(Type::TEXTURE, 1)};
    const DescriptorSetLayout layout({ranges, 2, true, 1000});
    EXPECT_EQ(layout.viewCount(), 1001u);
    expectPlaces(layout, {{600, Type::TEXTURE, Heap::VIEW, 600}, {1000, Type::TEXTURE, Heap::VIEW, 1000}});
    EXPECT_FALSE(layout.target(1001));
}

TEST(DescriptorSetLayout, immutable_samplers_keep_their_slots_but_take_no_position) {
    // Both entries are null; what marks the range as immutable is the address of the array itself.
    const RenderSampler* const samplers[2] = {};
    const RenderDescriptorRange ranges[] = {range(Type::SAMPLER, 2, samplers), range(Type::SAMPLER, 1),
                                            range(Type::TEXTURE, 1)};
    const DescriptorSetLayout layout({ranges, 3});
    EXPECT_EQ(layout.samplerCount(), 1u);
    EXPECT_EQ(layout.viewCount(), 1u);
    // Indices 0 and 1 belong to the immutable samplers and have nothing to write to, but they
    // still shift the ordinary sampler to index 2, where it takes position 0.
    EXPECT_FALSE(layout.target(0));
    EXPECT_FALSE(layout.target(1));
    expectPlaces(layout, {{2, Type::SAMPLER, Heap::SAMPLER, 0}, {3, Type::TEXTURE, Heap::VIEW, 0}});
}

TEST(DescriptorSetLayout, an_empty_set_places_nothing) {
    const DescriptorSetLayout layout({});
    EXPECT_EQ(layout.viewCount(), 0u);
    EXPECT_FALSE(layout.target(0));
}

}  // namespace
}  // namespace brell
