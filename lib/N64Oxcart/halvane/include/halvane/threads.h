#pragma once

// Game threads: every game OS thread runs on a host thread of its own, and exactly one of them
// runs game code at a time. A switch releases the semaphore of the thread that is to run and then
// waits on one's own. The run queue, the thread records and the message queues are touched only
// by the running game thread (and by the Game Start Thread during boot), so they take no lock:
// the release/wait pair orders every memory access of the two threads.

#include <cstdint>
#include <cstring>
#include <exception>
#include <string_view>

#include "vantor/rdram.h"

namespace halvane {

struct UltraThreadContext;

// The game's thread record in RDRAM, read and written in place.
class GameThread {
public:
    GameThread(std::uint8_t* rdram, std::uint32_t address) : rdram_(rdram), address_(address) {}

    std::uint32_t address() const { return address_; }

    // Next thread of the queue this thread waits in; 0 ends the list.
    std::uint32_t next() const { return vantor::read_u32(rdram_, address_ + 0x00); }
    void set_next(std::uint32_t thread) { vantor::write_u32(rdram_, address_ + 0x00, thread); }

    // Larger values run first.
    std::int32_t priority() const { return vantor::read_s32(rdram_, address_ + 0x04); }
    void set_priority(std::int32_t value) {
        vantor::write_u32(rdram_, address_ + 0x04, static_cast<std::uint32_t>(value));
    }

    // Head word of the queue this thread waits in: `run_queue`, a waiting list, or 0 for none.
    std::uint32_t queue() const { return vantor::read_u32(rdram_, address_ + 0x08); }
    void set_queue(std::uint32_t queue) { vantor::write_u32(rdram_, address_ + 0x08, queue); }

    // 0 = created and never started; 1 = started (never set back).
    std::uint16_t state() const { return vantor::read_u16(rdram_, address_ + 0x10); }
    void set_state(std::uint16_t value) { vantor::write_u16(rdram_, address_ + 0x10, value); }

    std::int32_t id() const { return vantor::read_s32(rdram_, address_ + 0x14); }
    void set_id(std::int32_t value) { vantor::write_u32(rdram_, address_ + 0x14, static_cast<std::uint32_t>(value)); }

    // Host pointer over the two words at 0x20 and 0x24, in host byte order; null once the
    // thread has ended or been destroyed.
    UltraThreadContext* context() const {
        UltraThreadContext* context;
        std::memcpy(&context, vantor::host_address(rdram_, address_ + 0x20), sizeof context);
        return context;
    }
    void set_context(UltraThreadContext* context) {
        std::memcpy(vantor::host_address(rdram_, address_ + 0x20), &context, sizeof context);
    }

    // The stack pointer the thread starts with.
    std::uint32_t stack() const { return vantor::read_u32(rdram_, address_ + 0x28); }
    void set_stack(std::uint32_t value) { vantor::write_u32(rdram_, address_ + 0x28, value); }

private:
    std::uint8_t* rdram_;
    std::uint32_t address_;
};

// Names the run queue wherever a thread queue's head word is expected; its head is a host variable.
inline constexpr std::uint32_t run_queue = 0xFFFFFFFFu;

// Thrown on a game thread's host thread to unwind it when the thread is destroyed.
class thread_terminated : public std::exception {
public:
    const char* what() const noexcept override { return "game thread terminated"; }
};

// Game-facing operations. A thread argument of 0 means the running thread where noted.

// Prepares the record and starts its host thread, which waits until the thread is first resumed.
// Returns once the host thread has set itself up; throws std::system_error when it cannot start.
void create_thread(std::uint8_t* rdram, std::uint32_t thread, std::int32_t id, std::uint32_t entry,
                   std::uint32_t argument, std::uint32_t stack_top, std::int32_t priority);
// From a game thread the new thread joins the run queue and runs at once if its priority is higher;
// from any other host thread (the boot) it is released directly and runs beside the caller.
void start_thread(std::uint8_t* rdram, std::uint32_t thread);
// Destroying the running thread (or 0) unwinds it with thread_terminated.
void destroy_thread(std::uint8_t* rdram, std::uint32_t thread);
void set_thread_priority(std::uint8_t* rdram, std::uint32_t thread, std::int32_t priority);
std::int32_t get_thread_priority(std::uint8_t* rdram, std::uint32_t thread);

// Scheduling primitives for the message queues and the idle loop; game threads only.

// Queues the thread to run (state 1).
void schedule_running_thread(std::uint8_t* rdram, std::uint32_t thread);
// Hands the processor to the run queue's head when its priority is strictly higher.
void check_running_queue(std::uint8_t* rdram);
// The running thread gives up the processor without being queued to run (it has put itself into
// a waiting list first). Throws std::runtime_error "No threads left to run!\n" when nothing can run.
void run_next_thread(std::uint8_t* rdram);
// Hands the processor to `thread` and waits until the running thread is resumed.
void resume_thread_and_wait(std::uint8_t* rdram, std::uint32_t thread);
// Waits on the context's semaphore; throws thread_terminated when the thread was destroyed meanwhile.
void wait_for_resumed(std::uint8_t* rdram, UltraThreadContext* context);

// Thread queues: lists through `next`, named by their head word's address (or `run_queue`), kept
// in descending priority order.
void thread_queue_insert(std::uint8_t* rdram, std::uint32_t queue, std::uint32_t thread);
std::uint32_t thread_queue_pop(std::uint8_t* rdram, std::uint32_t queue);
bool thread_queue_remove(std::uint8_t* rdram, std::uint32_t queue, std::uint32_t thread);
bool thread_queue_empty(std::uint8_t* rdram, std::uint32_t queue);
std::uint32_t thread_queue_peek(std::uint8_t* rdram, std::uint32_t queue);

// The game thread the calling host thread runs; 0 on host threads that run none.
std::uint32_t this_thread();
// True on game threads' host threads and on the Game Start Thread: message-queue calls are
// applied at once there instead of being posted as external messages.
bool is_game_thread();
void set_is_game_thread();

// Host-thread services of every runtime thread.
void set_native_thread_name(std::string_view name);
// Validates the level (0 to 4) and changes nothing; above 4 throws std::runtime_error.
void set_native_thread_priority(unsigned level);

// Reaps the host threads of ended game threads until the exit flag is set.
void start_thread_cleaner();
void join_thread_cleaner();

}  // namespace halvane
