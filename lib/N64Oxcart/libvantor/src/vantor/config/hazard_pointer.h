#pragma once

// Lock-free reads of an object that writers replace now and then: the reader announces the object
// it is about to read in a slot of its own thread, and a writer frees a replaced object only once
// no slot names it. A read costs one store and one load on lines no other reader writes, so readers
// on many threads do not slow each other down.

#include <atomic>
#include <memory>
#include <vector>

namespace vantor::config::detail {

// One thread's announcement. Slots live for the whole process in a list that only grows; a thread
// takes a free one on its first read and gives it back when it ends.
struct alignas(64) HazardSlot {
    std::atomic<const void*> protected_object{nullptr};
    std::atomic<bool> in_use{false};
    HazardSlot* next = nullptr;
};

HazardSlot& this_threads_hazard_slot();
bool is_protected(const void* object);

// A pointer to an immutable `T` read by any thread without a lock. `publish` is called by one
// writer at a time (the owner's lock serialises them) and never while the owner is being destroyed.
template <class T>
class HazardPointer {
public:
    explicit HazardPointer(std::unique_ptr<const T> initial) : current_{initial.release()} {}
    HazardPointer(const HazardPointer&) = delete;
    HazardPointer& operator=(const HazardPointer&) = delete;

    ~HazardPointer() {
        delete current_.load(std::memory_order_relaxed);
        for (const T* object : retired_) {
            delete object;
        }
    }

    // Calls `read(const T&)` while the current object cannot be freed, and returns its result.
    template <class Read>
    auto read(Read&& read) const {
        HazardSlot& slot = this_threads_hazard_slot();
        const T* object = current_.load(std::memory_order_acquire);
        for (;;) {
            slot.protected_object.store(object, std::memory_order_seq_cst);
            // Re-reading after the announcement proves the writer had not replaced it yet, so its
            // scan will see the slot.
            const T* again = current_.load(std::memory_order_seq_cst);
            if (again == object) {
                break;
            }
            object = again;
        }
        struct Release {
            HazardSlot& slot;
            ~Release() { slot.protected_object.store(nullptr, std::memory_order_release); }
        } release{slot};
        return read(*object);
    }

    // The object in place, for the writer only.
    const T& current() const { return *current_.load(std::memory_order_relaxed); }

    void publish(std::unique_ptr<const T> next) {
        retired_.push_back(current_.exchange(next.release(), std::memory_order_seq_cst));
        std::erase_if(retired_, [](const T* object) {
            if (is_protected(object)) {
                return false;
            }
            delete object;
            return true;
        });
    }

private:
    std::atomic<const T*> current_;
    std::vector<const T*> retired_;  // replaced objects some reader may still hold
};

}  // namespace vantor::config::detail
