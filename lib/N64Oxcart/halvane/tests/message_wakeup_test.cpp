// Blocking and waking through message queues between game threads, each scenario in a child
// process of its own (see game_world.h).

#include <string>

#include "game_world.h"
#include "halvane/message_queues.h"
#include "halvane/threads.h"

namespace {

using game_world::create;
using game_world::trace;
using testing::ExitedWithCode;

// Checks who runs when a thread blocks on a full or empty queue and another makes room or sends.
// Each sender makes the queue before it starts the other thread, and both share it through a
// namespace variable. The order of the trace words shows exactly where the processor changed
// hands.
constexpr std::uint32_t scratch_word = 0x80380000;

// Call it right after a receive: all receives here write to the same word.
std::string received(std::uint8_t* rdram) { return "got-" + std::to_string(vantor::read_u32(rdram, scratch_word)); }

namespace blocking_send {

std::uint32_t queue;

void receiver(std::uint8_t* rdram, vantor::RegisterContext*) {
    // Taking 10 wakes the sender at priority 10, which preempts this thread at 5 inside the call.
    // That is why "sent-11" comes before "got-10".
    halvane::receive_message(rdram, queue, scratch_word, 1);
    trace(received(rdram));
    halvane::receive_message(rdram, queue, scratch_word, 1);
    trace(received(rdram));
    game_world::finish();
}

void sender(std::uint8_t* rdram, vantor::RegisterContext*) {
    queue = game_world::make_queue(1);
    halvane::send_message(rdram, queue, 10, 1);
    trace("full=" + std::to_string(halvane::send_message(rdram, queue, 11, 0)));
    halvane::start_thread(rdram, create(5, 5, receiver));
    // Parks in the queue's send list; the receiver's take wakes it and, being lower, yields to it.
    halvane::send_message(rdram, queue, 11, 1);
    trace("sent-11");
    // Hands the processor back to the receiver, which is still inside its first receive.
    game_world::block_forever(rdram);
}

void boot(std::uint8_t* rdram, vantor::RegisterContext*) { halvane::start_thread(rdram, create(3, 10, sender)); }

}  // namespace blocking_send

TEST(MessageQueues, a_blocking_send_to_a_full_queue_waits_until_a_receive_takes_a_message) {
    EXPECT_EXIT(game_world::run(blocking_send::boot), ExitedWithCode(0),
                game_world::traced("full=-1 sent-11 got-10 got-11"));
}

namespace woken_waiter {

std::uint32_t queue;

void waiter(std::uint8_t* rdram, vantor::RegisterContext*) {
    halvane::receive_message(rdram, queue, scratch_word, 1);
    trace("waiter-" + received(rdram));
}

void sender(std::uint8_t* rdram, vantor::RegisterContext*) {
    queue = game_world::make_queue(2);
    // At 20 against 10 the waiter runs at once and blocks on the empty queue, so it is already
    // waiting when "sending" is traced.
    halvane::start_thread(rdram, create(20, 20, waiter));
    trace("sending");
    // The waiter preempts inside this call, so its word lands between "sending" and
    // "send-returned".
    halvane::send_message(rdram, queue, 5, 1);
    trace("send-returned");
    game_world::finish();
    game_world::block_forever(rdram);
}

void boot(std::uint8_t* rdram, vantor::RegisterContext*) { halvane::start_thread(rdram, create(3, 10, sender)); }

}  // namespace woken_waiter

TEST(MessageQueues, a_higher_priority_waiter_woken_by_a_send_runs_before_the_send_returns) {
    EXPECT_EXIT(game_world::run(woken_waiter::boot), ExitedWithCode(0),
                game_world::traced("sending waiter-got-5 send-returned"));
}

}  // namespace
