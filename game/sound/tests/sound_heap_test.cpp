// The sound heap, the byte fill and the list routines.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "synth_harness.h"

namespace {

using namespace sound_test;
using game::SoundHeap;

using SoundHeapTest = SynthTest;

// The base is the block address rounded up to 16, so 0x80310001 and 0x8031000F both give
// 0x80310010. The length is expected unchanged after such a skip, so base plus length can lie up
// to 15 bytes beyond block plus length.
TEST_F(SoundHeapTest, a_heap_starts_at_the_next_multiple_of_16_and_keeps_the_length_given) {
    const struct {
        std::uint32_t block;
        std::uint32_t base;
    } cases[] = {{0x80310000, 0x80310000}, {0x80310001, 0x80310010}, {0x8031000F, 0x80310010}, {0x80310008, 0x80310010}};
    const SoundHeap heap{rdram.base(), heap_address};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.block);
        call(init_sound_heap, {heap_address, c.block, 0x1000u});
        EXPECT_EQ(heap.base().get(), c.base);
        EXPECT_EQ(heap.next_free().get(), c.base);
        EXPECT_EQ(heap.length().get(), 0x1000u);
        EXPECT_EQ(heap.count().get(), 0u);
    }
}

TEST_F(SoundHeapTest, allocations_round_to_16_and_one_that_does_not_fit_leaves_the_heap_as_it_was) {
    const SoundHeap heap{rdram.base(), heap_address};
    call(init_sound_heap, {heap_address, 0x80310000u, 0x100u});
    const auto allocate = [&](std::uint32_t count, std::uint32_t size) {
        // Heap, count and size come third to fifth; the first two arguments get marker values that
        // no expectation below depends on.
        return call(sound_heap_alloc, {0xDEAD0000u, 0xDEAD0001u, heap_address, count, size});
    };
    EXPECT_EQ(allocate(3, 5), 0x80310000u);  // 15 bytes take 16
    EXPECT_EQ(allocate(1, 0x60), 0x80310010u);
    EXPECT_EQ(heap.next_free().get(), 0x80310070u);
    EXPECT_EQ(rdram.read_u32(0x80310000), testsupport::poison_word) << "the memory is not cleared";

    // 0x70 of the 0x100 bytes are taken, so 0x90 are left; 0x91 rounds up to 0xA0 and is refused
    // with 0, without moving the free address.
    EXPECT_EQ(allocate(0x91, 1), 0u) << "one byte more than is left";
    EXPECT_EQ(heap.next_free().get(), 0x80310070u);
    EXPECT_EQ(allocate(0x90, 1), 0x80310070u) << "exactly what is left";
    EXPECT_EQ(heap.next_free().get(), 0x80310100u);
    // Zero bytes round to zero, so even the full heap answers with its free address and not with
    // 0; a single byte rounds up to 16 and fails.
    EXPECT_EQ(allocate(0, 4), 0x80310100u) << "nothing fits in nothing";
    EXPECT_EQ(allocate(1, 1), 0u);
    EXPECT_EQ(heap.next_free().get(), 0x80310100u);
}

TEST_F(SoundHeapTest, fill_memory_stores_the_low_byte_and_returns_the_address_after) {
    // The six bytes at offsets 3 to 8 take 0xA5, the low byte of 0x1A5; the three bytes on either
    // side must keep their poison.
    EXPECT_EQ(call(fill_memory, {0x80320003u, 0x1A5u, 6u}), 0x80320009u);
    const std::vector<std::uint8_t> bytes = rdram.read_bytes(0x80320000, 12);
    for (std::uint32_t i = 0; i < 12; ++i) {
        const std::uint8_t want = i >= 3 && i < 9 ? 0xA5 : testsupport::poison_byte_at(0x80320000 + i);
        EXPECT_EQ(bytes[i], want) << i;
    }
    EXPECT_EQ(call(fill_memory, {0x80320000u, 0u, 0u}), 0x80320000u);
    EXPECT_EQ(rdram.read_u8(0x80320000), testsupport::poison_byte_at(0x80320000));
}

TEST_F(SoundHeapTest, nodes_link_after_a_node_and_unlink_keeping_their_own_links) {
    const std::uint32_t head = 0x80320000, a = 0x80320010, b = 0x80320020;
    const game::ListNode list{rdram.base(), head}, first{rdram.base(), a}, second{rdram.base(), b};
    // Unwritten memory holds poison, so the head's links need zeros before the first insertion for
    // a to end the list with a next of 0.
    list.next().set(0);
    list.previous().set(0);
    call(link_node_after, {a, head});
    call(link_node_after, {b, head});  // the list is now head, b, a
    EXPECT_EQ(list.next().get(), b);
    EXPECT_EQ(second.previous().get(), head);
    EXPECT_EQ(second.next().get(), a);
    EXPECT_EQ(first.previous().get(), b);
    EXPECT_EQ(first.next().get(), 0u);

    // The links of b name the neighbours to join: head takes a as its next and a takes head as its
    // previous.
    call(unlink_node, {b});
    EXPECT_EQ(list.next().get(), a);
    EXPECT_EQ(first.previous().get(), head);
    EXPECT_EQ(second.next().get(), a) << "an unlinked node keeps its links";
    EXPECT_EQ(second.previous().get(), head);

    call(unlink_node, {a});  // the last node: only its previous is touched
    EXPECT_EQ(list.next().get(), 0u);
}

}  // namespace
