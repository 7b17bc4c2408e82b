#include "vantorui/ui_callback.h"

#include <concurrentqueue/concurrentqueue.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

namespace vantorui {

namespace {

using Consumer = std::function<void(QueuedCallback)>;

// The queue keeps each thread's entries in order but not the order between threads; the stamp
// restores the order in which they were queued.
struct StampedCallback {
    std::uint64_t order = 0;
    QueuedCallback entry;
};

// Room for 1024 entries before the first allocation, in blocks of 32 (the queue's block size).
// Each thread enqueues through its own implicit producer.
moodycamel::ConcurrentQueue<StampedCallback>& queued_callbacks() {
    static moodycamel::ConcurrentQueue<StampedCallback> queue{1024};
    return queue;
}
std::atomic<std::uint64_t> next_order{0};

// Swapped whole under the mutex; `consuming` lets delivery skip the lock.
std::mutex consumer_mutex;
std::shared_ptr<const Consumer> installed_consumer;
std::atomic<bool> consuming{false};
// Set while entries are refused for want of a consumer, so the log says it once per spell.
std::atomic<bool> refusing{false};

std::shared_ptr<const Consumer> consumer() {
    std::lock_guard lock{consumer_mutex};
    return installed_consumer;
}

}  // namespace

void queue_ui_callback(ResourceId resource, const Event& event, const UICallback& callback) {
    if (!consuming.load(std::memory_order_acquire) && queued_callbacks().size_approx() >= max_waiting_callbacks) {
        if (!refusing.exchange(true)) {
            std::fprintf(stderr,
                         "[vantorui] %zu mod UI callbacks are waiting for the UI; further ones are dropped until it "
                         "runs them\n",
                         max_waiting_callbacks);
        }
        return;
    }
    queued_callbacks().enqueue(StampedCallback{next_order.fetch_add(1), QueuedCallback{resource, event, callback}});
}

void set_ui_callback_consumer(std::function<void(QueuedCallback)> consume) {
    auto replacement = consume ? std::make_shared<const Consumer>(std::move(consume)) : nullptr;
    std::lock_guard lock{consumer_mutex};
    consuming.store(replacement != nullptr, std::memory_order_release);
    installed_consumer = std::move(replacement);
}

std::size_t run_ui_callbacks() {
    const std::shared_ptr<const Consumer> consume = consumer();
    if (!consume) {
        return 0;
    }
    refusing.store(false);
    // Only what is queued now: entries the consumer's own work queues wait for the next run.
    std::vector<StampedCallback> batch(queued_callbacks().size_approx());
    batch.resize(queued_callbacks().try_dequeue_bulk(batch.begin(), batch.size()));
    std::sort(batch.begin(), batch.end(),
              [](const StampedCallback& a, const StampedCallback& b) { return a.order < b.order; });
    for (StampedCallback& stamped : batch) {
        (*consume)(std::move(stamped.entry));
    }
    return batch.size();
}

}  // namespace vantorui
