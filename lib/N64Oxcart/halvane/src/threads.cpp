#include "halvane/threads.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "halvane/callbacks.h"
#include "host_sync.h"
#include "platform/thread.h"
#include "vantor/runtime.h"

namespace halvane {

namespace {

// Head word of the run queue. Like the thread records, only the running game thread touches it.
std::uint32_t run_queue_head = 0;

thread_local std::uint32_t current_thread = 0;
// The context of the game thread this host thread runs. Kept here rather than re-read from the
// record, which the game can overwrite.
thread_local UltraThreadContext* current_context = nullptr;
thread_local bool game_thread_flag = false;

// Contexts of finished game threads, for the cleaner to join and free. A locked list rather than
// a lock-free queue: a game thread that hands its context over ends right away, and the queue's
// per-thread producer of an ended thread passes to the next new thread, unsynchronised.
struct FinishedThreads {
    std::mutex mutex;  // guards `contexts`
    std::condition_variable added;
    std::vector<UltraThreadContext*> contexts;
};

// The cleaner and its list are never destroyed: parked game threads outlive static destruction.
FinishedThreads& finished_threads() {
    static auto* finished = new FinishedThreads;
    return *finished;
}
std::thread& cleaner_thread() {
    static auto* thread = new std::thread;
    return *thread;
}

// A link is a word that holds a thread's address: a queue's head word, or a thread's `next`
// word. `next` sits at offset 0, so a thread's own address names its link word.
std::uint32_t load_link(const std::uint8_t* rdram, std::uint32_t link) {
    return link == run_queue ? run_queue_head : vantor::read_u32(rdram, link);
}
void store_link(std::uint8_t* rdram, std::uint32_t link, std::uint32_t thread) {
    if (link == run_queue) {
        run_queue_head = thread;
    } else {
        vantor::write_u32(rdram, link, thread);
    }
}

// The thread that a 0 argument stands for.
std::uint32_t thread_or_running(std::uint32_t thread) {
    if (thread != 0) {
        return thread;
    }
    if (current_thread == 0) {
        throw std::logic_error("this host thread runs no game thread");
    }
    return current_thread;
}

// Only a game thread can give up the processor and wait to get it back.
UltraThreadContext* running_context() {
    if (current_context == nullptr) {
        throw std::logic_error("a host thread that runs no game thread cannot wait for the processor");
    }
    return current_context;
}

// Releases the run queue's head; the caller then waits or ends.
void resume_run_queue_head(std::uint8_t* rdram) {
    if (run_queue_head == 0) {
        throw std::runtime_error("No threads left to run!\n");
    }
    GameThread{rdram, thread_queue_pop(rdram, run_queue)}.context()->running.signal();
}

std::string game_thread_name(std::uint8_t* rdram, std::uint32_t thread) {
    const GameThread record{rdram, thread};
    if (const auto name = get_threads_callbacks().get_game_thread_name) {
        return name(record);
    }
    return "Game Thread " + std::to_string(record.id());
}

void game_thread_func(std::uint8_t* rdram, std::uint32_t thread, std::uint32_t entry, std::uint32_t argument,
                      UltraThreadContext* context) {
    current_thread = thread;
    current_context = context;
    game_thread_flag = true;
    set_native_thread_name(game_thread_name(rdram, thread));
    context->initialized.signal();

    GameThread record{rdram, thread};
    try {
        // A thread destroyed before it first ran unwinds from here without running game code.
        wait_for_resumed(rdram, context);
        try {
            vantor::run_thread_entry(rdram, entry, record.stack(), argument);
        } catch (const thread_terminated&) {
        }
        // Returning from the entry function ends the thread like destroying itself. A thread
        // destroyed by another one has no context left and hands nothing on: the destroyer runs.
        if (record.context() == context) {
            record.set_context(nullptr);
            resume_run_queue_head(rdram);
        }
    } catch (const thread_terminated&) {
    }
    FinishedThreads& finished = finished_threads();
    {
        std::lock_guard lock{finished.mutex};
        finished.contexts.push_back(context);
    }
    finished.added.notify_one();
}

void thread_cleaner_func() {
    constexpr auto wait = std::chrono::milliseconds(10);
    FinishedThreads& finished = finished_threads();
    std::vector<UltraThreadContext*> taken;
    while (!vantor::exit_flag.load()) {
        {
            std::unique_lock lock{finished.mutex};
            finished.added.wait_for(lock, wait, [&finished] { return !finished.contexts.empty(); });
            taken.swap(finished.contexts);
        }
        for (UltraThreadContext* context : taken) {
            context->host_thread.join();
            delete context;
        }
        taken.clear();
    }
}

}  // namespace

void thread_queue_insert(std::uint8_t* rdram, std::uint32_t queue, std::uint32_t thread) {
    GameThread inserted{rdram, thread};
    const std::int32_t priority = inserted.priority();
    // Stop at the first thread of lower or equal priority: among equals the last inserted runs first.
    std::uint32_t link = queue;
    std::uint32_t found;
    while ((found = load_link(rdram, link)) != 0 && GameThread{rdram, found}.priority() > priority) {
        link = found;
    }
    inserted.set_next(found);
    store_link(rdram, link, thread);
    inserted.set_queue(queue);
}

std::uint32_t thread_queue_pop(std::uint8_t* rdram, std::uint32_t queue) {
    const std::uint32_t head = load_link(rdram, queue);
    if (head != 0) {
        GameThread popped{rdram, head};
        store_link(rdram, queue, popped.next());
        popped.set_queue(0);
    }
    return head;
}

bool thread_queue_remove(std::uint8_t* rdram, std::uint32_t queue, std::uint32_t thread) {
    if (queue == 0) {
        return false;
    }
    for (std::uint32_t link = queue, found; (found = load_link(rdram, link)) != 0; link = found) {
        if (found == thread) {
            store_link(rdram, link, GameThread{rdram, thread}.next());
            return true;
        }
    }
    return false;
}

bool thread_queue_empty(std::uint8_t* rdram, std::uint32_t queue) { return load_link(rdram, queue) == 0; }

std::uint32_t thread_queue_peek(std::uint8_t* rdram, std::uint32_t queue) { return load_link(rdram, queue); }

void schedule_running_thread(std::uint8_t* rdram, std::uint32_t thread) {
    thread_queue_insert(rdram, run_queue, thread);
    GameThread{rdram, thread}.set_state(1);
}

void check_running_queue(std::uint8_t* rdram) {
    // The Game Start Thread runs no game thread, so there is nothing to preempt there.
    if (run_queue_head == 0 || current_thread == 0) {
        return;
    }
    GameThread running{rdram, current_thread};
    if (running.priority() >= GameThread{rdram, run_queue_head}.priority()) {
        return;
    }
    const std::uint32_t head = thread_queue_pop(rdram, run_queue);
    thread_queue_insert(rdram, run_queue, current_thread);
    running.set_state(1);
    resume_thread_and_wait(rdram, head);
}

void run_next_thread(std::uint8_t* rdram) {
    UltraThreadContext* own = running_context();
    resume_run_queue_head(rdram);
    wait_for_resumed(rdram, own);
}

void resume_thread_and_wait(std::uint8_t* rdram, std::uint32_t thread) {
    UltraThreadContext* own = running_context();
    GameThread{rdram, thread}.context()->running.signal();
    wait_for_resumed(rdram, own);
}

void wait_for_resumed(std::uint8_t* rdram, UltraThreadContext* context) {
    context->running.wait();
    if (GameThread{rdram, current_thread}.context() != context) {
        throw thread_terminated{};
    }
}

void create_thread(std::uint8_t* rdram, std::uint32_t thread, std::int32_t id, std::uint32_t entry,
                   std::uint32_t argument, std::uint32_t stack_top, std::int32_t priority) {
    GameThread record{rdram, thread};
    record.set_next(0);
    record.set_queue(0);
    record.set_priority(priority);
    record.set_id(id);
    record.set_state(0);
    record.set_stack(stack_top - 16);

    // A record re-created while its old thread lives simply points to the new context: the old
    // host thread stays parked until the process ends.
    auto context = std::make_unique<UltraThreadContext>();
    context->host_thread = std::thread(game_thread_func, rdram, thread, entry, argument, context.get());
    UltraThreadContext* started = context.release();
    record.set_context(started);
    started->initialized.wait();
}

void start_thread(std::uint8_t* rdram, std::uint32_t thread) {
    if (current_thread != 0) {
        schedule_running_thread(rdram, thread);
        check_running_queue(rdram);
        return;
    }
    // During boot the Game Start Thread starts the game's first thread directly; it then runs
    // beside the caller.
    GameThread record{rdram, thread};
    record.set_state(1);
    record.context()->running.signal();
}

void destroy_thread(std::uint8_t* rdram, std::uint32_t thread) {
    if (thread == 0 || thread == current_thread) {
        throw thread_terminated{};
    }
    GameThread record{rdram, thread};
    if (record.state() != 0 && record.queue() != 0) {
        thread_queue_remove(rdram, record.queue(), thread);
    }
    UltraThreadContext* context = record.context();
    if (context == nullptr) {
        return;
    }
    // The host thread wakes, finds its record no longer pointing to its context and unwinds.
    record.set_context(nullptr);
    context->running.signal();
}

void set_thread_priority(std::uint8_t* rdram, std::uint32_t thread, std::int32_t priority) {
    thread = thread_or_running(thread);
    GameThread record{rdram, thread};
    if (priority == record.priority()) {
        return;
    }
    record.set_priority(priority);
    if (thread != current_thread && record.state() != 0 && record.queue() != 0) {
        const std::uint32_t queue = record.queue();
        thread_queue_remove(rdram, queue, thread);
        thread_queue_insert(rdram, queue, thread);
    }
    check_running_queue(rdram);
}

std::int32_t get_thread_priority(std::uint8_t* rdram, std::uint32_t thread) {
    return GameThread{rdram, thread_or_running(thread)}.priority();
}

std::uint32_t this_thread() { return current_thread; }

bool is_game_thread() { return game_thread_flag; }

void set_is_game_thread() { game_thread_flag = true; }

void set_native_thread_name(std::string_view name) { platform::set_current_thread_name(name); }

void set_native_thread_priority(unsigned level) {
    // The levels are the runtime's own (VI 4, timer 3, graphics and task 1); none is applied.
    if (level > 4) {
        throw std::runtime_error("Invalid thread priority!");
    }
}

void start_thread_cleaner() { cleaner_thread() = std::thread(thread_cleaner_func); }

void join_thread_cleaner() {
    if (cleaner_thread().joinable()) {
        cleaner_thread().join();
    }
}

}  // namespace halvane
