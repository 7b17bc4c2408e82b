/*
 * Keeps the process-wide list of hazard slots: a thread claims one on first use and holds it until
 * it ends, while writers walk the list to see whether an object is still announced.
 */
#include "hazard_pointer.h"

namespace vantor::config::detail {

namespace {

std::atomic<HazardSlot*> all_slots{nullptr};

HazardSlot& take_slot() {
    for (HazardSlot* slot = all_slots.load(std::memory_order_acquire); slot != nullptr; slot = slot->next) {
        bool free = false;
        if (slot->in_use.compare_exchange_strong(free, true, std::memory_order_acquire)) {
            return *slot;
        }
    }
    // Slots are never freed: a writer may be scanning the list at any time.
    auto* slot = new HazardSlot;
    slot->in_use.store(true, std::memory_order_relaxed);
    HazardSlot* head = all_slots.load(std::memory_order_relaxed);
    do {
        // A failed exchange reloads head, so next must be set again on each try; the release order
        // makes the slot's fields visible to threads that load the list.
        slot->next = head;
    } while (!all_slots.compare_exchange_weak(head, slot, std::memory_order_release, std::memory_order_relaxed));
    return *slot;
}

struct ThreadSlot {
    HazardSlot& slot = take_slot();
    ~ThreadSlot() { slot.in_use.store(false, std::memory_order_release); }
};

}  // namespace

HazardSlot& this_threads_hazard_slot() {
    thread_local ThreadSlot thread_slot;
    return thread_slot.slot;
}

bool is_protected(const void* object) {
    for (HazardSlot* slot = all_slots.load(std::memory_order_acquire); slot != nullptr; slot = slot->next) {
        if (slot->protected_object.load(std::memory_order_seq_cst) == object) {
            return true;
        }
    }
    return false;
}

}  // namespace vantor::config::detail
