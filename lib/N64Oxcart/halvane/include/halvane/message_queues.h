#pragma once

// The game's message queues: rings of 32-bit messages in RDRAM with two lists of blocked
// threads. Game threads apply their calls at once; every other host thread posts an external
// message, which the running game thread applies at its next message-queue call, or the game's
// idle thread as soon as it arrives.

#include <cstdint>

#include "vantor/rdram.h"

namespace halvane {

// The game's queue record in RDRAM (24 bytes), read and written in place.
class GameMessageQueue {
public:
    GameMessageQueue(std::uint8_t* rdram, std::uint32_t address) : rdram_(rdram), address_(address) {}

    // Thread queues (head words) of the threads blocked because the ring is empty or full.
    std::uint32_t recv_waiters() const { return address_ + 0x00; }
    std::uint32_t send_waiters() const { return address_ + 0x04; }

    std::int32_t valid_count() const { return vantor::read_s32(rdram_, address_ + 0x08); }
    void set_valid_count(std::int32_t value) { write_s32(0x08, value); }
    // Ring index of the oldest message.
    std::int32_t first() const { return vantor::read_s32(rdram_, address_ + 0x0C); }
    void set_first(std::int32_t value) { write_s32(0x0C, value); }
    std::int32_t slot_count() const { return vantor::read_s32(rdram_, address_ + 0x10); }
    // Slot i is the word at messages + 4 * i.
    std::uint32_t messages() const { return vantor::read_u32(rdram_, address_ + 0x14); }

    std::uint32_t slot(std::int32_t index) const {
        return vantor::read_u32(rdram_, messages() + 4 * static_cast<std::uint32_t>(index));
    }
    void set_slot(std::int32_t index, std::uint32_t message) {
        vantor::write_u32(rdram_, messages() + 4 * static_cast<std::uint32_t>(index), message);
    }

    // What the game's queue creation writes: empty ring and waiting lists over `slot_count` slots.
    void initialize(std::uint32_t messages, std::int32_t slot_count) {
        vantor::write_u32(rdram_, address_ + 0x00, 0);
        vantor::write_u32(rdram_, address_ + 0x04, 0);
        write_s32(0x08, 0);
        write_s32(0x0C, 0);
        write_s32(0x10, slot_count);
        vantor::write_u32(rdram_, address_ + 0x14, messages);
    }

private:
    void write_s32(std::uint32_t offset, std::int32_t value) {
        vantor::write_u32(rdram_, address_ + offset, static_cast<std::uint32_t>(value));
    }

    std::uint8_t* rdram_;
    std::uint32_t address_;
};

// A message for one of the game's queues, posted from a host thread.
struct QueuedMessage {
    std::uint32_t queue;  // game address of the GameMessageQueue
    std::uint32_t message;
    bool jam;  // insert at the head of the ring instead of appending
    // When the ring is full at delivery: keep the message and retry it later, or drop it.
    bool requeue_when_full;
};

// 0 when the message was stored (or posted from a host thread that is not a game thread), -1 when
// the ring was full and the call did not block. Only block == 1 blocks.
std::int32_t send_message(std::uint8_t* rdram, std::uint32_t queue, std::uint32_t message, std::int32_t block);
std::int32_t jam_message(std::uint8_t* rdram, std::uint32_t queue, std::uint32_t message, std::int32_t block);
// 0 when a message was taken (into the word at `destination`, or discarded when it is 0), -1
// when the ring was empty and the call did not block. Game threads only.
std::int32_t receive_message(std::uint8_t* rdram, std::uint32_t queue, std::uint32_t destination, std::int32_t block);

// Callable from any host thread; never blocks.
void enqueue_external_message(std::uint32_t queue, std::uint32_t message, bool jam, bool requeue_when_full);
// Applies every pending external message without blocking.
void drain_external_messages(std::uint8_t* rdram);
// Blocks until one external message arrives and applies it.
void wait_for_external_message(std::uint8_t* rdram);
// The game's idle thread: applies external messages as they arrive and hands the processor to
// any thread they make runnable. Never returns.
[[noreturn]] void idle_thread_loop(std::uint8_t* rdram);

// The ring operations under the calls above. A thread they wake joins the run queue; it runs
// only when the caller checks the run queue, blocks or idles.
bool mesg_queue_insert(std::uint8_t* rdram, std::uint32_t queue, std::uint32_t message, bool jam, bool block);
bool mesg_queue_take(std::uint8_t* rdram, std::uint32_t queue, std::uint32_t destination, bool block);

}  // namespace halvane
