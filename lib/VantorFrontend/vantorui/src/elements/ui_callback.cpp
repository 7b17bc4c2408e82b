#include "vantorui/ui_callback.h"

#include <memory>
#include <mutex>

namespace vantorui {

namespace {

using Consumer = std::function<void(QueuedCallback)>;

// Swapped whole, so an event delivered while another thread installs a consumer sees one or
// the other.
std::mutex consumer_mutex;
std::shared_ptr<const Consumer> installed_consumer;

std::shared_ptr<const Consumer> consumer() {
    std::lock_guard lock{consumer_mutex};
    return installed_consumer;
}

}  // namespace

void queue_ui_callback(ResourceId resource, const Event& event, const UICallback& callback) {
    if (const std::shared_ptr<const Consumer> consume = consumer()) {
        (*consume)(QueuedCallback{resource, event, callback});
    }
}

void set_ui_callback_consumer(std::function<void(QueuedCallback)> consume) {
    auto replacement = consume ? std::make_shared<const Consumer>(std::move(consume)) : nullptr;
    std::lock_guard lock{consumer_mutex};
    installed_consumer = std::move(replacement);
}

}  // namespace vantorui
