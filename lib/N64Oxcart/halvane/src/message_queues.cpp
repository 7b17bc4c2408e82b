/*
 * Passes messages through ring buffers kept in game memory, for game threads and host threads
 * alike. A game thread works on a ring directly, parks in the ring's waiting list when it may
 * block, and wakes the other side's first waiter once it has stored or taken a message. Messages
 * from host threads go through one concurrent queue instead, which the running game thread empties
 * at its next send or receive, or in the idle loop. Waking only puts a thread in the run queue;
 * check_running_queue afterwards does the actual switch.
 */
#include "halvane/message_queues.h"

#include <stdexcept>
#include <vector>

#include "halvane/threads.h"
#include "host_sync.h"

namespace halvane {

namespace {

// The one process-wide queue of external messages: any host thread produces, the running game
// thread consumes. Never destroyed: the idle thread may still wait on it at exit.
BlockingQueue<QueuedMessage>& external_queue() {
    static auto* queue = new BlockingQueue<QueuedMessage>(host_queue_capacity);
    return *queue;
}

// The 64-bit position keeps first plus count from overflowing 32 bits. With 8 slots, position 9
// wraps to slot 1. slot_count must not be zero.
std::int32_t ring_index(std::int64_t position, std::int32_t slot_count) {
    return static_cast<std::int32_t>(position % slot_count);
}

// Parks the running thread in a waiting list until a message call wakes it.
void wait_in(std::uint8_t* rdram, std::uint32_t waiting_list) {
    const std::uint32_t running = this_thread();
    if (running == 0) {
        throw std::logic_error("a host thread that runs no game thread cannot block on a message queue");
    }
    // The thread has to be in the list before it gives up the processor, or no later wake_first
    // could find it.
    thread_queue_insert(rdram, waiting_list, running);
    run_next_thread(rdram);
}

void wake_first(std::uint8_t* rdram, std::uint32_t waiting_list) {
    if (!thread_queue_empty(rdram, waiting_list)) {
        schedule_running_thread(rdram, thread_queue_pop(rdram, waiting_list));
    }
}

// Stores an external message the way a non-blocking send would; false when its ring is full.
bool deliver(std::uint8_t* rdram, const QueuedMessage& message) {
    return mesg_queue_insert(rdram, message.queue, message.message, message.jam, false);
}

std::int32_t send_or_post(std::uint8_t* rdram, std::uint32_t queue, std::uint32_t message, bool jam,
                          std::int32_t block) {
    if (!is_game_thread()) {
        // The result 0 means only that the message was queued; it is dropped later if the ring is
        // full by then.
        enqueue_external_message(queue, message, jam, false);
        return 0;
    }
    // External messages that arrived earlier go in first, so a plain send lands behind them.
    drain_external_messages(rdram);
    const bool stored = mesg_queue_insert(rdram, queue, message, jam, block == 1);
    check_running_queue(rdram);
    return stored ? 0 : -1;
}

}  // namespace

bool mesg_queue_insert(std::uint8_t* rdram, std::uint32_t queue, std::uint32_t message, bool jam, bool block) {
    GameMessageQueue ring{rdram, queue};
    // Checked again after each wake-up, since another thread may have filled the freed slot before
    // this one ran.
    while (ring.valid_count() >= ring.slot_count()) {
        if (!block) {
            return false;
        }
        wait_in(rdram, ring.send_waiters());
    }
    const std::int32_t slot_count = ring.slot_count();
    std::int32_t slot;
    if (jam) {
        // Adding slot_count first keeps the position from going negative: with 8 slots and first
        // at 0, the message goes to slot 7, which becomes the new first.
        slot = ring_index(std::int64_t{slot_count} + ring.first() - 1, slot_count);
        ring.set_first(slot);
    } else {
        slot = ring_index(std::int64_t{ring.first()} + ring.valid_count(), slot_count);
    }
    ring.set_slot(slot, message);
    ring.set_valid_count(ring.valid_count() + 1);
    wake_first(rdram, ring.recv_waiters());
    return true;
}

bool mesg_queue_take(std::uint8_t* rdram, std::uint32_t queue, std::uint32_t destination, bool block) {
    GameMessageQueue ring{rdram, queue};
    while (ring.valid_count() == 0) {
        if (!block) {
            return false;
        }
        wait_in(rdram, ring.recv_waiters());
    }
    // A zero destination takes the message out of the ring and discards it.
    if (destination != 0) {
        vantor::write_u32(rdram, destination, ring.slot(ring.first()));
    }
    ring.set_first(ring_index(std::int64_t{ring.first()} + 1, ring.slot_count()));
    ring.set_valid_count(ring.valid_count() - 1);
    wake_first(rdram, ring.send_waiters());
    return true;
}

std::int32_t send_message(std::uint8_t* rdram, std::uint32_t queue, std::uint32_t message, std::int32_t block) {
    return send_or_post(rdram, queue, message, false, block);
}

std::int32_t jam_message(std::uint8_t* rdram, std::uint32_t queue, std::uint32_t message, std::int32_t block) {
    return send_or_post(rdram, queue, message, true, block);
}

std::int32_t receive_message(std::uint8_t* rdram, std::uint32_t queue, std::uint32_t destination, std::int32_t block) {
    drain_external_messages(rdram);
    const bool taken = mesg_queue_take(rdram, queue, destination, block == 1);
    check_running_queue(rdram);
    return taken ? 0 : -1;
}

void enqueue_external_message(std::uint32_t queue, std::uint32_t message, bool jam, bool requeue_when_full) {
    external_queue().enqueue(QueuedMessage{queue, message, jam, requeue_when_full});
}

void drain_external_messages(std::uint8_t* rdram) {
    auto& pending = external_queue();
    // Messages kept for a full ring go back only after the drain, so they are not retried within it.
    std::vector<QueuedMessage> kept;
    QueuedMessage message;
    while (pending.try_dequeue(message)) {
        // A message without requeue_when_full is lost when its ring is full.
        if (!deliver(rdram, message) && message.requeue_when_full) {
            kept.push_back(message);
        }
    }
    for (const QueuedMessage& retry : kept) {
        pending.enqueue(retry);
    }
}

void wait_for_external_message(std::uint8_t* rdram) {
    auto& pending = external_queue();
    QueuedMessage message;
    pending.wait_dequeue(message);
    if (!deliver(rdram, message) && message.requeue_when_full) {
        pending.enqueue(message);
    }
}

void idle_thread_loop(std::uint8_t* rdram) {
    for (;;) {
        wait_for_external_message(rdram);
        check_running_queue(rdram);
    }
}

}  // namespace halvane
