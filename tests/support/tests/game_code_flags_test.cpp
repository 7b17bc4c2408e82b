/*
 * Inspects compiled probe functions to show that the flags for translated code had their effect.
 * The probes have C linkage and are built apart from this test, which reads the bytes at their
 * entry points and also calls them, since padding and folding show in the machine code and
 * rounding shows only in a result.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

extern "C" {
int game_code_probe_first(int value);
int game_code_probe_second(int value);
double game_code_probe_multiply_add(double a, double b, double c);
}

namespace {

// Views code as data, which needs code pages that can be read.
const std::uint8_t* entry_of(int (*function)(int)) { return reinterpret_cast<const std::uint8_t*>(function); }

TEST(GameCodeFlags, every_function_starts_16_byte_aligned_with_16_bytes_of_patchable_padding) {
    for (auto* function : {&game_code_probe_first, &game_code_probe_second}) {
        const std::uint8_t* entry = entry_of(function);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(entry) % 16, 0u);
        // Each byte must be its own NOP: one longer NOP would fill the space too, but would not
        // match 0x90 in every byte.
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(entry[i], 0x90) << "byte " << i << " of the entry is not a one-byte NOP";
        }
    }
}

TEST(GameCodeFlags, identical_functions_keep_their_own_code) {
    EXPECT_NE(entry_of(&game_code_probe_first), entry_of(&game_code_probe_second));
    EXPECT_EQ(game_code_probe_first(1), 2);
    EXPECT_EQ(game_code_probe_second(1), 2);
}

TEST(GameCodeFlags, multiply_add_rounds_the_product_first) {
    // (1 + 2^-27)^2 = 1 + 2^-26 + 2^-54: the product alone rounds the last term away, so
    // subtracting 1 + 2^-26 gives exactly 0; a fused multiply-add would keep 2^-54.
    const double a = 1.0 + 0x1p-27;
    EXPECT_EQ(game_code_probe_multiply_add(a, a, -(1.0 + 0x1p-26)), 0.0);
}

}  // namespace
