/*
 * Stores short byte runs under a pair index and an address, then checks which copy a lookup
 * returns and how the shared buffer grows and is reused.
 */
#include "zorv/rdram_storage.h"

#include <gtest/gtest.h>

#include <vector>

namespace Zorv {
namespace {

TEST(RDRAMStorage, find_takes_the_latest_copy_at_or_before_the_pair_index) {
    RDRAMStorage storage;
    constexpr uint32_t a = 0x00100000;
    const std::vector<uint8_t> first(8, 0x11), second(8, 0x22), other(8, 0x33);
    storage.store(2, a, first.data(), 8);
    // A later index at another address, which a lookup for a must pass over.
    storage.store(3, a + 0x1000, other.data(), 8);
    storage.store(5, a, second.data(), 8);

    EXPECT_EQ(storage.find(1, a), nullptr);
    for (const uint32_t index : {2u, 4u}) {
        const RDRAMStorage::Entry* found = storage.find(index, a);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(storage.bytes(*found)[0], 0x11);
    }
    for (const uint32_t index : {5u, 9u}) EXPECT_EQ(storage.bytes(*storage.find(index, a))[7], 0x22);
}

TEST(RDRAMStorage, grows_by_half_keeps_its_size_when_cleared_and_keeps_empty_copies) {
    RDRAMStorage storage;
    const std::vector<uint8_t> bytes(100, 7);
    storage.store(0, 0x1000, bytes.data(), 100);
    // 100 bytes needed plus half again gives 150.
    EXPECT_EQ(storage.capacity(), 150u);
    storage.store(0, 0x2000, nullptr, 0);
    ASSERT_EQ(storage.entries().size(), 2u);
    // The empty copy starts where the first one ended and takes no bytes.
    EXPECT_EQ(storage.entries()[1].offset, 100u);
    EXPECT_EQ(storage.entries()[1].length, 0u);

    storage.clear();
    EXPECT_EQ(storage.capacity(), 150u);
    EXPECT_TRUE(storage.entries().empty());
    // Clearing resets the write position but not the capacity, so this lands at offset 0.
    storage.store(1, 0x3000, bytes.data(), 10);
    EXPECT_EQ(storage.entries()[0].offset, 0u);
    EXPECT_EQ(storage.usedBytes(), 10u);
}

}  // namespace
}  // namespace Zorv
