/*
 * Tests the fragment allocator at two levels: its own rules over a 64 KiB buffer, and the mod heap
 * built on it inside a 4 GiB console reservation. Both fixtures set up a fresh heap before each
 * test, so fragment counts and totals start from a known state. Tests allocate and free, then call
 * check_heap, which follows the links stored in the heap memory itself and compares them with the
 * totals in the heap record. The mod heap is reached through the register-based exports and
 * through host pointers, which must work on the same fragments.
 */
#include "vantor/heap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <random>
#include <vector>

#include "console_memory.h"
#include "vantor/exports.h"
#include "vantor/rdram.h"

namespace {

// Fragments are named by their offset from the heap base. The record occupies offset 0, so 0 is
// free to mean "none" in every link.
constexpr std::uint32_t first_fragment = sizeof(vantor::HeapRecord);

vantor::HeapRecord& record_of(void* base) { return *static_cast<vantor::HeapRecord*>(base); }
vantor::HeapFragment& fragment_at(void* base, std::uint32_t offset) {
    return *reinterpret_cast<vantor::HeapFragment*>(static_cast<std::uint8_t*>(base) + offset);
}
// The 16-byte header lies right before the block, so the first block, at offset 176, belongs to
// the fragment at offset 160.
vantor::HeapFragment& fragment_of(void* base, const void* block) {
    return fragment_at(base, static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(block) -
                                                        static_cast<std::uint8_t*>(base) - 16));
}

struct FragmentWalk {
    std::size_t fragments = 0;
    std::size_t free_fragments = 0;
};

// Walks the fragments in address order and checks every rule that links them: contiguous
// sizes that add up to the capacity, back links, free fragments filed in the right bin's list,
// the bin mask, and the allocated count.
FragmentWalk check_heap(void* base) {
    const vantor::HeapRecord& heap = record_of(base);
    FragmentWalk walk;
    std::uint64_t used_bytes = 0;
    // Where the next fragment has to begin if there is neither a gap nor an overlap.
    std::uint32_t expected = first_fragment;
    std::uint32_t prev = 0;
    for (std::uint32_t offset = first_fragment; offset != 0;) {
        const vantor::HeapFragment& f = fragment_at(base, offset);
        EXPECT_EQ(offset, expected);
        EXPECT_EQ(f.prev, prev);
        EXPECT_GE(f.size, 32u);
        EXPECT_EQ(f.size % 32, 0u);
        ++walk.fragments;
        if (f.used) {
            used_bytes += f.size;
        } else {
            ++walk.free_fragments;
            // The bin is the rounded-down base-2 logarithm of the size in 32-byte units: 32 goes
            // to bin 0, 64 and 96 to bin 1, 128 to bin 2.
            const unsigned bin = std::bit_width(f.size / 32u) - 1;
            bool filed = false;
            for (std::uint32_t i = heap.bins[bin]; i != 0 && !filed; i = fragment_at(base, i).next_free) {
                filed = i == offset;
            }
            EXPECT_TRUE(filed) << "free fragment at " << offset << " is not in bin " << bin;
        }
        expected = offset + f.size;
        prev = offset;
        offset = f.next;
        // Stops at the first failure, since a broken link could lead outside the heap or round in
        // a circle. A failure from earlier in the test also ends the walk here, after one
        // fragment.
        if (::testing::Test::HasFailure()) {
            return walk;
        }
    }
    // The last fragment has to end exactly where the capacity does.
    EXPECT_EQ(expected, first_fragment + heap.capacity);
    EXPECT_EQ(used_bytes, heap.allocated);
    for (unsigned bin = 0; bin < vantor::heap_bin_count; ++bin) {
        // The mask must agree with the list heads in both directions: no bit for an empty bin, and
        // no filled bin without its bit.
        EXPECT_EQ((heap.nonempty_bin_mask >> bin) & 1u, heap.bins[bin] != 0 ? 1u : 0u) << "bin " << bin;
        if (heap.bins[bin] != 0) {
            EXPECT_EQ(fragment_at(base, heap.bins[bin]).prev_free, 0u);
        }
    }
    return walk;
}

// A heap over an ordinary buffer, for the allocator's own rules.
class SmallHeap : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(vantor::heap_init(base(), memory.size() * 16)); }
    void* base() { return memory.data(); }
    vantor::HeapRecord& heap() { return record_of(base()); }

    // Gives the buffer the 16-byte alignment that heap_init insists on, which a vector of plain
    // bytes would not promise.
    struct alignas(16) Chunk {
        std::uint8_t bytes[16];
    };
    std::vector<Chunk> memory = std::vector<Chunk>(4096);  // 64 KiB
};

TEST_F(SmallHeap, starts_as_one_free_fragment_over_the_whole_capacity) {
    // 65536 - 160 is 65376, or 2043 units of 32, so here the rounding loses nothing.
    EXPECT_EQ(heap().capacity, (65536u - 160u) / 32u * 32u);
    const FragmentWalk walk = check_heap(base());
    EXPECT_EQ(walk.fragments, 1u);
    EXPECT_EQ(walk.free_fragments, 1u);
}

TEST_F(SmallHeap, refuses_regions_it_cannot_hold) {
    alignas(16) static std::uint8_t region[256];
    EXPECT_FALSE(vantor::heap_init(nullptr, 4096));
    EXPECT_FALSE(vantor::heap_init(region + 8, 200));  // not 16-byte aligned
    // The smallest heap is the 160-byte record and one 32-byte fragment, 192 bytes in all.
    EXPECT_FALSE(vantor::heap_init(region, 191));
    EXPECT_TRUE(vantor::heap_init(region, 192));
    EXPECT_EQ(record_of(region).capacity, 32u);
}

TEST_F(SmallHeap, freeing_three_neighbours_in_any_order_leaves_one_fragment) {
    // Must start sorted, because next_permutation stops after the last order: from here it visits
    // all six.
    std::array<int, 3> order{0, 1, 2};
    do {
        ASSERT_TRUE(vantor::heap_init(base(), memory.size() * 16));
        std::array<void*, 4> blocks{};
        for (void*& block : blocks) {  // the fourth keeps the rest of the heap from joining in
            // 40 bytes and the 16-byte header make 56, which rounds up to a 64-byte fragment.
            block = vantor::heap_alloc(base(), 40);
            ASSERT_NE(block, nullptr);
        }
        for (int i : order) {
            vantor::heap_free(base(), blocks[i]);
            check_heap(base());
        }
        EXPECT_EQ(fragment_of(base(), blocks[0]).size, 3 * 64u);
        EXPECT_EQ(fragment_of(base(), blocks[0]).used, 0);
        EXPECT_EQ(check_heap(base()).fragments, 3u);  // the three, the fourth block, the rest

        // The fourth block now has a free neighbour on both sides, and all three must become one.
        vantor::heap_free(base(), blocks[3]);
        EXPECT_EQ(check_heap(base()).fragments, 1u);
        EXPECT_EQ(heap().allocated, 0u);
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(SmallHeap, serves_until_exhausted_and_counts_each_refusal) {
    std::vector<void*> blocks;
    // Each block takes 128 bytes (100 + 16, rounded up). The loop ends on the first refusal, which
    // is the one counted below; 510 blocks fit and 96 bytes are left over.
    while (void* block = vantor::heap_alloc(base(), 100)) {
        blocks.push_back(block);
    }
    EXPECT_EQ(blocks.size(), heap().capacity / 128);
    EXPECT_EQ(heap().oom_count, 1u);
    EXPECT_EQ(heap().peak_allocated, blocks.size() * 128);
    EXPECT_EQ(vantor::heap_alloc(base(), heap().capacity), nullptr);  // more than capacity - 16
    EXPECT_EQ(heap().oom_count, 2u);
    // The peak request also covers requests that were refused, and leaves out the header.
    EXPECT_EQ(heap().peak_request_size, heap().capacity);

    for (void* block : blocks) {
        vantor::heap_free(base(), block);
    }
    EXPECT_EQ(check_heap(base()).fragments, 1u);
    // With its header this needs exactly 0x8000 bytes, which only a heap joined back together can
    // give.
    EXPECT_NE(vantor::heap_alloc(base(), 0x8000 - 16), nullptr);
}

TEST_F(SmallHeap, random_allocations_and_releases_keep_the_fragment_links_whole) {
    // A fixed seed, so a failing step comes up again on the next run.
    std::mt19937 random{7};
    std::vector<void*> live;
    for (int step = 0; step < 4000; ++step) {
        // Three steps in five allocate, so the number of live blocks tends to grow and the heap is
        // tested while crowded.
        if (live.empty() || random() % 5 < 3) {
            const std::uint32_t amount = 1 + random() % (random() % 8 == 0 ? 4000 : 200);
            // A refusal is allowed here, since the heap may be full; only blocks that were given
            // out are checked and kept.
            if (void* block = vantor::heap_alloc(base(), amount)) {
                ASSERT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u);
                ASSERT_GE(fragment_of(base(), block).size, amount + 16);
                live.push_back(block);
            }
        } else {
            const std::size_t i = random() % live.size();
            vantor::heap_free(base(), live[i]);
            // Fills the gap with the last entry, as the order of live blocks does not matter.
            live[i] = live.back();
            live.pop_back();
        }
        // A walk visits every fragment, so it runs only on each fiftieth step.
        if (step % 50 == 0) {
            check_heap(base());
            ASSERT_FALSE(HasFailure()) << "after step " << step;
        }
    }
    for (void* block : live) {
        vantor::heap_free(base(), block);
    }
    EXPECT_EQ(check_heap(base()).fragments, 1u);
}

// The mod heap over a console memory of the real shape: 512 MiB committed in a 4 GiB reservation.
class ModHeap : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        console_memory.reserve();
    }
    static void TearDownTestSuite() {
        console_memory.release();
    }

    void SetUp() override {
        ::testing::internal::CaptureStdout();
        // Starts the heap 16 MiB into console memory, leaving 496 of the 512 MiB. Doing so before
        // each test also discards whatever the previous one allocated or moved.
        vantor::init_heap(rdram(), 0x81000000u);
        log = ::testing::internal::GetCapturedStdout();
        ctx = vantor::RegisterContext{};
    }

    static std::uint8_t* rdram() { return console_memory.rdram(); }
    // Asked for on each call, because a test may start the heap again at another offset.
    void* base() { return rdram() + vantor::heap_offset(); }

    // Calls the export as game code does: the amount goes in r4 and the address comes back in r2.
    // The amount is not sign-extended, whereas release sign-extends its address.
    std::uint32_t alloc(std::uint32_t amount) {
        ctx.r4 = amount;
        vantor::vantor_alloc(rdram(), &ctx);
        EXPECT_EQ(ctx.r2, static_cast<std::int32_t>(ctx.r2));  // sign-extended
        return static_cast<std::uint32_t>(ctx.r2);
    }
    void release(std::uint32_t address) {
        ctx.r4 = static_cast<std::int32_t>(address);
        vantor::vantor_free(rdram(), &ctx);
    }

    static inline console_test::ConsoleMemory console_memory;
    std::string log;
    vantor::RegisterContext ctx{};
};

TEST_F(ModHeap, without_mods_it_covers_the_top_496_mib_and_says_so) {
    EXPECT_EQ(log, "Initializing vantor heap at offset 0x01000000 with size 0x1F000000\n");
    EXPECT_EQ(vantor::heap_offset(), 0x01000000u);
    EXPECT_EQ(record_of(base()).capacity, 0x1EFFFF60u);
}

TEST_F(ModHeap, a_start_off_the_16_byte_grid_is_rounded_up) {
    ::testing::internal::CaptureStdout();
    vantor::init_heap(rdram(), 0x81000001u);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Initializing vantor heap at offset 0x01000010 with size 0x1EFFFFF0\n");
    // The first block follows the 160-byte record and its own 16-byte header, at 0x810000C0.
    EXPECT_EQ(alloc(1), 0x81000010u + 160u + 16u);
}

TEST_F(ModHeap, a_start_outside_console_memory_leaves_mods_without_a_heap) {
    // Console memory ends at 0xA0000000. SetUp had already made a working heap, so this also shows
    // that the rejected start leaves none in use.
    vantor::init_heap(rdram(), 0xA0000001u);
    EXPECT_EQ(alloc(16), 0u);
    EXPECT_EQ(vantor::heap_allocate(rdram(), 16), nullptr);
}

TEST_F(ModHeap, blocks_take_power_of_two_fragments_right_after_their_headers) {
    struct Case {
        std::uint32_t amount;
        std::uint32_t fragment;
    };
    // Amounts on both sides of each step: 16 + 16 just fills 32 bytes, 17 + 16 needs 64, 48 + 16
    // just fills 64, and 49 + 16 needs 128.
    for (const Case c : {Case{1, 32}, Case{16, 32}, Case{17, 64}, Case{48, 64}, Case{49, 128}, Case{1000, 1024}}) {
        const std::uint32_t address = alloc(c.amount);
        ASSERT_NE(address, 0u) << c.amount;
        EXPECT_EQ(address % 16, 0u);
        const vantor::HeapFragment& f = fragment_of(base(), vantor::host_address(rdram(), address));
        EXPECT_EQ(f.size, c.fragment) << c.amount;
        EXPECT_EQ(f.used, 1);
    }
    check_heap(base());
}

TEST_F(ModHeap, zero_bytes_give_0_without_counting_a_failure_and_too_many_count_one) {
    EXPECT_EQ(alloc(0), 0u);
    EXPECT_EQ(record_of(base()).oom_count, 0u);
    // One byte more than the largest request, which is the capacity less the 16-byte header.
    EXPECT_EQ(alloc(0x1EFFFF60u - 15u), 0u);
    EXPECT_EQ(record_of(base()).oom_count, 1u);
    // Adding the header in 32 bits would wrap round to 15, and this must not pass for a small
    // request.
    EXPECT_EQ(alloc(0xFFFFFFFFu), 0u);
    EXPECT_EQ(record_of(base()).oom_count, 2u);
}

TEST_F(ModHeap, freeing_0_or_anything_that_is_not_a_live_block_changes_nothing) {
    const std::uint32_t block = alloc(64);
    const std::uint32_t allocated = record_of(base()).allocated;

    ::testing::internal::CaptureStderr();
    // In turn: null, an address inside the live block, one just below the heap, one in low memory,
    // the first address past console memory, and one near the top of the address range.
    for (const std::uint32_t address : {0u, block + 16, block - 0x100, 0x80000100u, 0xA0000000u, 0xFFFFFFF0u}) {
        release(address);
    }
    vantor::heap_release(rdram(), nullptr);
    const std::string messages = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(record_of(base()).allocated, allocated);
    EXPECT_NE(messages.find("not a live block of the vantor heap"), std::string::npos);
    EXPECT_NE(messages.find("vantor_free of 0xA0000000: outside console memory"), std::string::npos);

    release(block);
    EXPECT_EQ(record_of(base()).allocated, 0u);
    ::testing::internal::CaptureStderr();
    // The fragment is free by now, so the second release must be reported and leave the counts and
    // links as they were.
    release(block);  // a second time
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("not a live block"), std::string::npos);
    EXPECT_EQ(check_heap(base()).fragments, 1u);
}

TEST_F(ModHeap, host_pointer_forms_share_the_heap_with_the_exports) {
    void* block = vantor::heap_allocate(rdram(), 100);
    ASSERT_NE(block, nullptr);
    // The distance from the start of console memory plus 0x80000000 is the address game code would
    // use, so a block from the host call can be freed through the export.
    const auto address = static_cast<std::uint32_t>(static_cast<std::uint8_t*>(block) - rdram()) + 0x80000000u;
    release(address);
    EXPECT_EQ(record_of(base()).allocated, 0u);
    EXPECT_EQ(vantor::heap_allocate(rdram(), 0), nullptr);
}

void some_other_alloc(std::uint8_t*, vantor::RegisterContext*) {}

TEST_F(ModHeap, exports_are_registered_once_under_their_names) {
    vantor::register_heap_exports();
    // The name is already taken, and the first registration has to win.
    vantor::register_base_export("vantor_alloc", some_other_alloc);
    EXPECT_EQ(vantor::find_base_export("vantor_alloc"), &vantor::vantor_alloc);
    EXPECT_EQ(vantor::find_base_export("vantor_free"), &vantor::vantor_free);
}

}  // namespace
