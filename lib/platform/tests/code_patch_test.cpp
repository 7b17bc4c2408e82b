// Patching the program's own code in place, on pages that stay executable.

#include "platform/code_patch.h"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#endif

#include <array>
#include <cstdint>
#include <cstring>

#include "platform/virtual_memory.h"

namespace {

// Built like translated game code: room for a jump at the entry.
__attribute__((noinline, patchable_function_entry(16))) int patched_target() { return 1; }
__attribute__((noinline)) int replacement() { return 2; }

// Pages that may be read and run but not written, as loaded code is.
class ExecutablePages {
public:
    explicit ExecutablePages(std::size_t size) : size_(size) {
#if defined(_WIN32)
        void* pages = VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_EXECUTE_READ);
        data_ = static_cast<std::uint8_t*>(pages);
#else
        void* pages = mmap(nullptr, size, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        data_ = pages == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(pages);
#endif
    }
    ~ExecutablePages() {
        if (data_ == nullptr) return;
#if defined(_WIN32)
        VirtualFree(data_, 0, MEM_RELEASE);
#else
        munmap(data_, size_);
#endif
    }
    ExecutablePages(const ExecutablePages&) = delete;
    ExecutablePages& operator=(const ExecutablePages&) = delete;
    std::uint8_t* data() const { return data_; }

private:
    std::size_t size_;
    std::uint8_t* data_ = nullptr;
};

TEST(CodePatch, an_entry_jump_redirects_a_function_and_the_saved_bytes_restore_it) {
    int (*volatile call)() = patched_target;
    auto* entry = reinterpret_cast<std::uint8_t*>(patched_target);
    std::array<std::uint8_t, 16> saved{};
    std::memcpy(saved.data(), entry, saved.size());

    ASSERT_TRUE(platform::patch_code(entry, platform::absolute_jump(reinterpret_cast<const void*>(replacement))));
    EXPECT_EQ(call(), 2);
    ASSERT_TRUE(platform::patch_code(entry, saved));
    EXPECT_EQ(call(), 1);
}

TEST(CodePatch, bytes_across_a_page_boundary_land_on_both_pages_which_stay_executable) {
    const std::size_t page = platform::page_size();
    const ExecutablePages pages{2 * page};
    std::uint8_t* const code = pages.data();
    ASSERT_NE(code, nullptr);
    // mov eax, 7; ret  placed so that it starts 3 bytes before the second page.
    const std::array<std::uint8_t, 6> body{0xB8, 0x07, 0x00, 0x00, 0x00, 0xC3};
    std::uint8_t* start = code + page - 3;
    ASSERT_TRUE(platform::patch_code(start, body));
    EXPECT_EQ(std::memcmp(start, body.data(), body.size()), 0);
    EXPECT_EQ(reinterpret_cast<int (*)()>(start)(), 7);
}

}  // namespace
