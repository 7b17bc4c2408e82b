/*
 * Checks that a thread_local object is destroyed at the address where it lived, and that a
 * thread's name reads back as set, cut to 15 bytes at a character boundary. Each check joins its
 * thread before reading the results, so the shared variables need no lock.
 */
#include "platform/thread.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace platform {
namespace {

// A thread-local object that notes, as it is destroyed, where the thread's object then lies.
struct Witness;
extern thread_local Witness witness;
// Plain globals, as they have to outlive the thread whose destructor writes them.
const void* destroyed_at = nullptr;
const void* thread_object_then = nullptr;
struct Witness {
    std::vector<int> kept{1, 2, 3};
    ~Witness() {
        destroyed_at = this;
        thread_object_then = &witness;
    }
};
thread_local Witness witness;

TEST(ThreadLocal, an_object_is_destroyed_where_it_lives_before_its_thread_lets_its_storage_go) {
    const void* object = nullptr;
    // Taking the address makes the thread construct its witness, and join returns only after the
    // destructor has run.
    std::thread([&] { object = &witness; }).join();
    EXPECT_EQ(destroyed_at, object);
    EXPECT_EQ(thread_object_then, object);
}

std::string name_read_back_after_naming(std::string_view name) {
    std::string seen;
    std::thread([&] {
        // Done on a thread of its own, so that the test's main thread keeps its name.
        set_current_thread_name(name);
        seen = current_thread_name();
    }).join();
    return seen;
}

TEST(ThreadName, a_name_that_fits_is_kept_whole) {
    EXPECT_EQ(name_read_back_after_naming("Gfx Thread"), "Gfx Thread");
    EXPECT_EQ(name_read_back_after_naming("exactly15bytes!"), "exactly15bytes!");
}

TEST(ThreadName, a_long_name_is_cut_to_15_bytes) {
    EXPECT_EQ(name_read_back_after_naming("Game Start Thread"), "Game Start Thre");
}

TEST(ThreadName, a_cut_never_splits_a_utf8_character) {
    // "é" takes bytes 15 and 16: the cut falls back before it.
    EXPECT_EQ(name_read_back_after_naming("Zorv Worker Th\xC3\xA9"), "Zorv Worker Th");
}

}  // namespace
}  // namespace platform
