// Thread queues over RDRAM records, without host threads.

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "halvane/threads.h"
#include "testsupport/rdram.h"

namespace {

// Checks the priority-ordered thread lists that live in console memory as links between thread
// records. Each test writes bare records holding little more than a priority, inserts or removes
// them, and then looks at the raw words or pops the list until it is empty. The parameterized
// tests run once on the run queue and once on a waiting list at this address, because both must
// follow the same rules. The last test covers the limit on native thread priorities and needs no
// console memory.
constexpr std::uint32_t waiting_list = 0x80200000;

class ThreadQueues : public testsupport::RdramTest, public testing::WithParamInterface<std::uint32_t> {
protected:
    // Records stand 0x100 bytes apart, so index 2 lies at 0x80100200. A repeated index within a
    // test would reuse the same record.
    std::uint32_t make_thread(int index, std::int32_t priority) {
        const std::uint32_t address = 0x80100000 + 0x100 * static_cast<std::uint32_t>(index);
        halvane::GameThread{rdram.base(), address}.set_priority(priority);
        return address;
    }

    // Empties the queue as it reads it, so a test can call it just once for a given content and
    // must inspect the links beforehand.
    std::vector<std::uint32_t> pop_all(std::uint32_t queue) {
        std::vector<std::uint32_t> order;
        while (!halvane::thread_queue_empty(rdram.base(), queue)) {
            order.push_back(halvane::thread_queue_pop(rdram.base(), queue));
        }
        return order;
    }
};

TEST_P(ThreadQueues, a_thread_goes_ahead_of_threads_of_equal_priority_and_behind_higher_ones) {
    const std::uint32_t queue = GetParam();
    const std::uint32_t a = make_thread(0, 10);
    const std::uint32_t b = make_thread(1, 10);
    const std::uint32_t c = make_thread(2, 20);
    // b arrives after a with the same priority and goes in front of it, and c passes both with 20,
    // which gives c, b, a.
    for (std::uint32_t thread : {a, b, c}) {
        halvane::thread_queue_insert(rdram.base(), queue, thread);
    }

    EXPECT_EQ(halvane::thread_queue_peek(rdram.base(), queue), c);
    // The word at offset 0 links to the next thread, with 0 at the end of the list, and the word
    // at offset 8 names the queue the thread waits in.
    EXPECT_EQ(rdram.read_u32(c + 0x00), b);
    EXPECT_EQ(rdram.read_u32(b + 0x00), a);
    EXPECT_EQ(rdram.read_u32(a + 0x00), 0u);
    EXPECT_EQ(rdram.read_u32(a + 0x08), queue);

    EXPECT_EQ(pop_all(queue), (std::vector<std::uint32_t>{c, b, a}));
    EXPECT_EQ(rdram.read_u32(a + 0x08), 0u) << "a popped thread waits in no queue";
}

TEST_P(ThreadQueues, removing_a_thread_unlinks_it_wherever_it_stands) {
    const std::uint32_t queue = GetParam();
    const std::uint32_t first = make_thread(0, 30);
    const std::uint32_t middle = make_thread(1, 20);
    const std::uint32_t last = make_thread(2, 10);
    // Its priority would place it between middle and last, but it is never inserted, so removing
    // it must fail and leave the links alone.
    const std::uint32_t absent = make_thread(3, 15);
    for (std::uint32_t thread : {first, middle, last}) {
        halvane::thread_queue_insert(rdram.base(), queue, thread);
    }

    EXPECT_FALSE(halvane::thread_queue_remove(rdram.base(), queue, absent));
    EXPECT_TRUE(halvane::thread_queue_remove(rdram.base(), queue, middle));
    // A second removal reports false, since the first one already unlinked the record.
    EXPECT_FALSE(halvane::thread_queue_remove(rdram.base(), queue, middle));
    EXPECT_TRUE(halvane::thread_queue_remove(rdram.base(), queue, last));
    // The first thread is still queued at this point, so the refusal comes from the queue
    // argument, and the final pop shows the thread was left in place.
    EXPECT_FALSE(halvane::thread_queue_remove(rdram.base(), 0, first)) << "queue 0 is no queue";

    EXPECT_EQ(pop_all(queue), (std::vector<std::uint32_t>{first}));
}

INSTANTIATE_TEST_SUITE_P(RunQueueAndWaitingList, ThreadQueues, testing::Values(halvane::run_queue, waiting_list),
                         [](const testing::TestParamInfo<std::uint32_t>& info) {
                             // Test name suffixes may hold only letters, digits and underscores,
                             // so the addresses are turned into words.
                             return info.param == halvane::run_queue ? "run_queue" : "waiting_list";
                         });

// Not parameterized, although it shares the fixture, so GetParam must not be called here.
TEST_F(ThreadQueues, scheduling_a_thread_queues_it_to_run_and_marks_it_started) {
    const std::uint32_t thread = make_thread(0, 5);
    halvane::schedule_running_thread(rdram.base(), thread);

    EXPECT_EQ(rdram.read_u16(thread + 0x10), 1u);
    EXPECT_EQ(rdram.read_u32(thread + 0x08), halvane::run_queue);
    EXPECT_EQ(pop_all(halvane::run_queue), (std::vector<std::uint32_t>{thread}));
}

TEST(NativeThreadPriority, levels_up_to_4_are_accepted_and_higher_ones_refused) {
    for (unsigned level = 0; level <= 4; ++level) {
        EXPECT_NO_THROW(halvane::set_native_thread_priority(level)) << level;
    }
    // EXPECT_THROW would check just the type; catching the exception by hand allows the message to
    // be compared too.
    try {
        halvane::set_native_thread_priority(5);
        FAIL() << "level 5 was accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Invalid thread priority!");
    }
}

}  // namespace
