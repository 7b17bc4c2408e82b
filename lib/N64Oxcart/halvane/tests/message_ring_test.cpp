// Message rings and external messages as the Game Start Thread sees them: a game-thread host
// thread that runs no game thread, so nothing blocks and nothing switches.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "halvane/message_queues.h"
#include "halvane/threads.h"
#include "testsupport/rdram.h"

namespace {

// Drives a single ring at fixed addresses in test memory through the send, jam, receive and drain
// calls, and checks both their results and the memory they leave. The fixture builds and fills the
// ring, then empties it again to show the order of delivery. Waiting threads are bare records put
// in the ring's waiter lists, so a wake-up shows as a record moving to the run queue and no code
// runs. The last test adds a real host thread, whose messages are posted first and applied later.
constexpr std::uint32_t queue = 0x80300000;
constexpr std::uint32_t slots = 0x80300100;
constexpr std::uint32_t destination = 0x80300200;
constexpr std::int32_t no_block = 0;
constexpr std::int32_t block = 1;

class MessageRings : public testsupport::RdramTest {
protected:
    // Marks the thread that runs the test body. Without the mark its sends would be posted as
    // external messages, as in the last test, and not stored at once.
    void SetUp() override { halvane::set_is_game_thread(); }

    // Fills from slot 0 with sends that do not block, so a list longer than `slot_count` fails the
    // expectation instead of hanging. The returned ring views the same memory that the calls
    // change, so its getters show the current state.
    halvane::GameMessageQueue make_queue(std::int32_t slot_count, const std::vector<std::uint32_t>& messages = {}) {
        halvane::GameMessageQueue ring{rdram.base(), queue};
        ring.initialize(slots, slot_count);
        for (std::uint32_t message : messages) {
            EXPECT_EQ(halvane::send_message(rdram.base(), queue, message, no_block), 0);
        }
        return ring;
    }

    // Receives until the ring is empty.
    std::vector<std::uint32_t> receive_all() {
        std::vector<std::uint32_t> received;
        while (halvane::receive_message(rdram.base(), queue, destination, no_block) == 0) {
            received.push_back(rdram.read_u32(destination));
        }
        return received;
    }

    // Each `index` in a test needs its own value, since it picks the record: 0 gives 0x80100000
    // and 1 gives 0x80100100. The priority is set before the insert because the list is kept in
    // priority order.
    std::uint32_t make_waiting_thread(int index, std::int32_t priority, std::uint32_t waiting_list) {
        const std::uint32_t thread = 0x80100000 + 0x100 * static_cast<std::uint32_t>(index);
        halvane::GameThread{rdram.base(), thread}.set_priority(priority);
        halvane::thread_queue_insert(rdram.base(), waiting_list, thread);
        return thread;
    }
};

TEST_F(MessageRings, a_full_ring_refuses_a_send_that_does_not_block_and_an_empty_one_such_a_receive) {
    auto ring = make_queue(1, {0x11});

    // Only a block argument of exactly 1 blocks.
    for (std::int32_t not_blocking : {0, 2, -1}) {
        EXPECT_EQ(halvane::send_message(rdram.base(), queue, 0x22, not_blocking), -1);
        EXPECT_EQ(halvane::jam_message(rdram.base(), queue, 0x22, not_blocking), -1);
    }
    // The six refused calls must leave both the count and the stored message alone.
    EXPECT_EQ(ring.valid_count(), 1);
    EXPECT_EQ(rdram.read_u32(slots), 0x11u);

    // A blocking receive is fine here: one message is waiting, so it returns at once.
    EXPECT_EQ(halvane::receive_message(rdram.base(), queue, destination, block), 0);
    EXPECT_EQ(rdram.read_u32(destination), 0x11u);
    EXPECT_EQ(halvane::receive_message(rdram.base(), queue, destination, no_block), -1);
}

TEST_F(MessageRings, a_jam_into_a_ring_holding_two_from_slot_0_goes_to_the_last_slot_and_is_received_next) {
    auto ring = make_queue(4, {0xA, 0xB});

    EXPECT_EQ(halvane::jam_message(rdram.base(), queue, 0xC, no_block), 0);

    // The first message sits in slot 0, so the jam steps back one slot and wraps: (0 + 4 - 1) % 4
    // = 3.
    EXPECT_EQ(rdram.read_u32(slots + 4 * 3), 0xCu);
    EXPECT_EQ(ring.first(), 3);
    EXPECT_EQ(receive_all(), (std::vector<std::uint32_t>{0xC, 0xA, 0xB}));
}

TEST_F(MessageRings, messages_wrap_around_the_end_of_the_ring) {
    make_queue(3, {1, 2, 3});
    // Two receives leave only message 3, in slot 2. The next sends then go to slots (2 + 1) % 3 =
    // 0 and (2 + 2) % 3 = 1.
    ASSERT_EQ(halvane::receive_message(rdram.base(), queue, destination, no_block), 0);
    ASSERT_EQ(halvane::receive_message(rdram.base(), queue, destination, no_block), 0);
    ASSERT_EQ(halvane::send_message(rdram.base(), queue, 4, no_block), 0);
    ASSERT_EQ(halvane::send_message(rdram.base(), queue, 5, no_block), 0);

    EXPECT_EQ(rdram.read_u32(slots + 4 * 0), 4u);
    EXPECT_EQ(rdram.read_u32(slots + 4 * 1), 5u);
    EXPECT_EQ(receive_all(), (std::vector<std::uint32_t>{3, 4, 5}));
}

TEST_F(MessageRings, a_receive_into_destination_0_removes_the_oldest_message_and_writes_nothing) {
    make_queue(2, {0xA, 0xB});
    // A marker that differs from both messages, so a stray write to the usual destination would
    // show.
    rdram.write_u32(destination, 0xDEADBEEF);

    EXPECT_EQ(halvane::receive_message(rdram.base(), queue, 0, no_block), 0);

    EXPECT_EQ(rdram.read_u32(destination), 0xDEADBEEFu);
    EXPECT_EQ(receive_all(), (std::vector<std::uint32_t>{0xB}));
}

TEST_F(MessageRings, storing_a_message_wakes_the_first_receiver_and_taking_one_the_first_sender) {
    auto ring = make_queue(1);
    // The lower priority goes in first, so waking `high` shows that priority decides and not
    // arrival.
    const std::uint32_t low = make_waiting_thread(0, 10, ring.recv_waiters());
    const std::uint32_t high = make_waiting_thread(1, 20, ring.recv_waiters());

    ASSERT_EQ(halvane::send_message(rdram.base(), queue, 0x1, no_block), 0);
    EXPECT_EQ(halvane::thread_queue_peek(rdram.base(), ring.recv_waiters()), low);
    // One send wakes one receiver. Popping it also empties the run queue, so the later pop can
    // only find the sender.
    EXPECT_EQ(halvane::thread_queue_pop(rdram.base(), halvane::run_queue), high);
    EXPECT_EQ(rdram.read_u16(high + 0x10), 1u) << "a woken thread is marked started";
    EXPECT_TRUE(halvane::thread_queue_empty(rdram.base(), halvane::run_queue));

    const std::uint32_t sender = make_waiting_thread(2, 5, ring.send_waiters());
    // The message is still in the ring because the woken record never runs to take it.
    ASSERT_EQ(halvane::receive_message(rdram.base(), queue, destination, no_block), 0);
    EXPECT_TRUE(halvane::thread_queue_empty(rdram.base(), ring.send_waiters()));
    EXPECT_EQ(halvane::thread_queue_pop(rdram.base(), halvane::run_queue), sender);
}

TEST_F(MessageRings, an_external_message_to_a_full_ring_is_lost_unless_it_asks_to_be_requeued) {
    make_queue(1, {0xA});
    // The last argument asks for requeueing: 0xD goes without it, 0xE with it. Both meet a ring
    // whose only slot holds 0xA.
    halvane::enqueue_external_message(queue, 0xD, false, false);
    halvane::enqueue_external_message(queue, 0xE, false, true);

    halvane::drain_external_messages(rdram.base());

    // The requeued message waits for room and comes after what was delivered meanwhile.
    EXPECT_EQ(receive_all(), (std::vector<std::uint32_t>{0xA, 0xE}));
    // A second drain finds nothing, so 0xD is really gone and 0xE was delivered only once.
    halvane::drain_external_messages(rdram.base());
    EXPECT_EQ(receive_all(), std::vector<std::uint32_t>{});
}

TEST_F(MessageRings, a_send_from_a_host_thread_is_posted_and_applied_by_the_next_message_call) {
    auto ring = make_queue(2, {0xA});
    // -2 is neither success (0) nor refusal (-1), so a 0 later proves that the call ran.
    std::int32_t send_result = -2;
    std::int32_t jam_result = -2;
    std::thread host([&] {
        send_result = halvane::send_message(rdram.base(), queue, 0xB, block);
        jam_result = halvane::jam_message(rdram.base(), queue, 0xC, no_block);
    });
    // Joining first makes the results readable here and both posts complete before the ring is
    // examined.
    host.join();

    EXPECT_EQ(send_result, 0);
    EXPECT_EQ(jam_result, 0);
    EXPECT_EQ(ring.valid_count(), 1) << "posted, not applied";

    halvane::drain_external_messages(rdram.base());
    // The send fit; the jam found the ring full and, posted from a host thread, was dropped.
    EXPECT_EQ(receive_all(), (std::vector<std::uint32_t>{0xA, 0xB}));
}

}  // namespace
