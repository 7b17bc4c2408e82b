#include "platform/thread.h"

#include <gtest/gtest.h>

#include <thread>

namespace platform {
namespace {

std::string name_read_back_after_naming(std::string_view name) {
    std::string seen;
    std::thread([&] {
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
