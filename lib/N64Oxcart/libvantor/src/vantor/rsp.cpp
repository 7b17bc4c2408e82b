/*
 * Runs RSP tasks as native functions: it asks a registered callback for the microcode, prepares
 * the shared dmem and calls it. set_callbacks must come before run_task, and init before the
 * lookup tables are read.
 */
#include "vantor/rsp.h"

#include <cstdio>

namespace vantor::rsp {

alignas(16) std::uint8_t dmem[dmem_size];

namespace {

rsp_callbacks platform_callbacks{};

std::array<std::uint16_t, 512> reciprocals{};
std::array<std::uint16_t, 512> inverse_square_roots{};

constexpr std::uint32_t task_address = 0xFC0;
constexpr std::uint32_t ucode_data_bytes = 0xF80;

// Smallest b >= 2^17 with a * (b + 1)^2 >= 2^44. For a in 256..1023, b + 1 lies below 2^19.
std::uint64_t inverse_sqrt_root(std::uint64_t a) {
    constexpr std::uint64_t limit = std::uint64_t{1} << 44;
    std::uint64_t low = (std::uint64_t{1} << 17) + 1, high = std::uint64_t{1} << 19;
    while (low < high) {
        const std::uint64_t middle = (low + high) / 2;
        if (a * middle * middle >= limit) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    return low - 1;
}

}  // namespace

void set_callbacks(const rsp_callbacks& callbacks) { platform_callbacks = callbacks; }

void init() {
    // The formula gives 0x20000 for entry 0, which would be cut to 0 in 16 bits.
    reciprocals[0] = 0xFFFF;
    for (std::uint64_t i = 1; i < reciprocals.size(); ++i) {
        // The cast drops a leading one bit: entry 1 computes 0x1FF00 and stores 0xFF00.
        reciprocals[i] = static_cast<std::uint16_t>(((std::uint64_t{1} << 34) / (i + 512) + 1) >> 8);
    }
    for (std::uint64_t i = 0; i < inverse_square_roots.size(); ++i) {
        // Odd entries use half the value: entry 1 has a = 256 and stores 0xFFFF, entry 0 has a =
        // 512 and stores 0x6A09.
        const std::uint64_t a = (i + 512) >> (i & 1);
        inverse_square_roots[i] = static_cast<std::uint16_t>(inverse_sqrt_root(a) >> 1);
    }
}

const std::array<std::uint16_t, 512>& reciprocal_table() { return reciprocals; }
const std::array<std::uint16_t, 512>& inverse_sqrt_table() { return inverse_square_roots; }

// Returns false if no microcode is found, leaving dmem untouched, or if it stops for a reason
// other than exit_reason_done.
bool run_task(std::uint8_t* rdram, const OSTask* task) {
    Microcode* microcode =
        platform_callbacks.get_rsp_microcode != nullptr ? platform_callbacks.get_rsp_microcode(task) : nullptr;
    if (microcode == nullptr) {
        std::fprintf(stderr, "No registered RSP ucode for %u (returned `nullptr`)\n", task->type);
        return false;
    }

    std::memcpy(dmem + task_address, task, sizeof(OSTask));
    // Both sides keep the byte rule and start on a word boundary (the address is rounded down to
    // 8), so the byte-by-byte copy is a plain copy of words.
    const std::uint32_t data = task->ucode_data & 0xFFFFF8u;
    // Stops at 0xF80, below the task copied to 0xFC0.
    std::memcpy(dmem, rdram + data, ucode_data_bytes);

    const std::int32_t exit_reason = microcode(rdram, task->ucode);
    if (exit_reason != exit_reason_done) {
        std::fprintf(stderr, "RSP ucode %u exited unexpectedly. exit_reason: %i\n", task->type, exit_reason);
        return false;
    }
    return true;
}

}  // namespace vantor::rsp
