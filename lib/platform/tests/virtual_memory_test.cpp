#include "platform/virtual_memory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <cstring>
#include <unistd.h>
#endif

namespace platform {
namespace {

constexpr std::size_t reserved_size = std::size_t{4} << 30;
constexpr std::size_t committed_size = std::size_t{512} << 20;

#ifdef _WIN32
// Windows raises no signal to catch the fault with; the system's own account of the page says
// whether a touch faults: reserved but not committed.
void expect_fault_on_touch(volatile std::uint8_t* address) {
    MEMORY_BASIC_INFORMATION info{};
    ASSERT_NE(VirtualQuery(const_cast<std::uint8_t*>(address), &info, sizeof(info)), 0u);
    EXPECT_EQ(info.State, static_cast<DWORD>(MEM_RESERVE));
}
#else
// Turns a memory fault in a death-test child into a recognisable exit, whatever else
// (a sanitizer, say) would have handled it.
void exit_on_fault(int) {
    static const char text[] = "memory fault\n";
    (void)!write(STDERR_FILENO, text, sizeof text - 1);
    _exit(77);
}

void expect_fault_on_touch(volatile std::uint8_t* address) {
    EXPECT_EXIT(
        {
            struct sigaction action {};
            action.sa_handler = exit_on_fault;
            sigaction(SIGSEGV, &action, nullptr);
            sigaction(SIGBUS, &action, nullptr);
            *address = 1;
            _exit(0);
        },
        ::testing::ExitedWithCode(77), "memory fault");
}
#endif

class ConsoleMemory : public ::testing::Test {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        memory = MemoryReservation::reserve(reserved_size);
        ASSERT_TRUE(memory.valid());
        ASSERT_TRUE(memory.commit_read_write(0, committed_size));
    }
    MemoryReservation memory;
};

TEST_F(ConsoleMemory, the_committed_prefix_reads_as_zero_and_is_writable) {
    const std::size_t page = page_size();
    for (std::size_t offset = 0; offset < committed_size; offset += page) {
        ASSERT_EQ(memory.data()[offset], 0) << "offset " << offset;
    }
    EXPECT_EQ(memory.data()[committed_size - 1], 0);
    memory.data()[0] = 0x5A;
    memory.data()[committed_size - 1] = 0xA5;
    EXPECT_EQ(memory.data()[0], 0x5A);
    EXPECT_EQ(memory.data()[committed_size - 1], 0xA5);
}

TEST_F(ConsoleMemory, touching_past_the_committed_prefix_faults) {
    expect_fault_on_touch(memory.data() + committed_size);
    expect_fault_on_touch(memory.data() + reserved_size - 1);
}

TEST(MemoryReservation, commits_only_inside_the_block_and_releases_once) {
    MemoryReservation memory = MemoryReservation::reserve(page_size() * 4);
    ASSERT_TRUE(memory.valid());
    EXPECT_FALSE(memory.commit_read_write(page_size() * 3, page_size() * 2));
    EXPECT_TRUE(memory.commit_read_write(page_size() * 3, page_size()));

    MemoryReservation moved = std::move(memory);
    EXPECT_FALSE(memory.valid());
    EXPECT_TRUE(moved.valid());
    moved.release();
    EXPECT_FALSE(moved.valid());
    EXPECT_EQ(moved.size(), 0u);
}

// The sanitizers bring allocators of their own, which keep what is freed.
#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Their runtimes' entry points, present where a runtime is linked in: the sanitizer build links
// this file as the normal build compiled it.
extern "C" [[gnu::weak]] void __asan_init();
extern "C" [[gnu::weak]] void __tsan_init();

std::size_t resident_bytes() {
    long total = 0;
    long resident = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return 0;
    const int read = std::fscanf(statm, "%ld %ld", &total, &resident);
    std::fclose(statm);
    return read == 2 ? static_cast<std::size_t>(resident) * page_size() : 0;
}

// What a finished thread freed stays in its heap until it is released, as after a compile on a
// thread of a driver's own; one block kept alive pins the end of that heap.
TEST(FreeHeapMemory, what_a_finished_thread_freed_goes_back_to_the_system) {
    if (&__asan_init != nullptr || &__tsan_init != nullptr)
        GTEST_SKIP() << "a sanitizer's allocator keeps what is freed";
    constexpr std::size_t block = 64 << 10;
    constexpr std::size_t blocks = 512;
    void* kept = nullptr;
    std::thread([&] {
        std::vector<void*> freed;
        for (std::size_t i = 0; i < blocks; i++) {
            freed.push_back(std::malloc(block));
            std::memset(freed.back(), 1, block);
        }
        kept = std::malloc(block);
        for (void* memory : freed) std::free(memory);
    }).join();
    const std::size_t before = resident_bytes();
    release_free_heap_memory();
    const std::size_t after = resident_bytes();
    std::free(kept);
    EXPECT_GT(before, after + blocks * block / 2) << "resident before " << before << ", after " << after;
}
#endif

}  // namespace
}  // namespace platform
