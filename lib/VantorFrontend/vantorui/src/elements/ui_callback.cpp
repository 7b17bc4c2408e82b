#include "vantorui/ui_callback.h"

#include <concurrentqueue/concurrentqueue.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace vantorui {

namespace {

using Consumer = std::function<void(QueuedCallback)>;

// Room for 1024 entries before the first allocation, in blocks of 32 (the queue's block size).
// Each thread enqueues through its own implicit producer.
moodycamel::ConcurrentQueue<QueuedCallback>& queued_callbacks() {
    static moodycamel::ConcurrentQueue<QueuedCallback> queue{1024};
    return queue;
}

// Swapped whole under the mutex; `accepting` lets delivery skip the lock.
std::mutex consumer_mutex;
std::shared_ptr<const Consumer> installed_consumer;
std::atomic<bool> accepting{false};

std::shared_ptr<const Consumer> consumer() {
    std::lock_guard lock{consumer_mutex};
    return installed_consumer;
}

void drop_queued() {
    QueuedCallback entry;
    while (queued_callbacks().try_dequeue(entry)) {
    }
}

}  // namespace

void queue_ui_callback(ResourceId resource, const Event& event, const UICallback& callback) {
    if (accepting.load(std::memory_order_acquire)) {
        queued_callbacks().enqueue(QueuedCallback{resource, event, callback});
    }
}

void set_ui_callback_consumer(std::function<void(QueuedCallback)> consume) {
    auto replacement = consume ? std::make_shared<const Consumer>(std::move(consume)) : nullptr;
    std::lock_guard lock{consumer_mutex};
    accepting.store(replacement != nullptr, std::memory_order_release);
    installed_consumer = std::move(replacement);
    if (!installed_consumer) {
        drop_queued();
    }
}

std::size_t run_ui_callbacks() {
    const std::shared_ptr<const Consumer> consume = consumer();
    if (!consume) {
        return 0;
    }
    // Only what is queued now: entries the consumer's own work queues wait for the next run.
    std::size_t count = 0;
    QueuedCallback entry;
    for (std::size_t pending = queued_callbacks().size_approx(); pending > 0 && queued_callbacks().try_dequeue(entry);
         --pending) {
        (*consume)(std::move(entry));
        ++count;
    }
    return count;
}

}  // namespace vantorui
