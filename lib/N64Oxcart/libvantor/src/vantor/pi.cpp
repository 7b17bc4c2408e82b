/*
 * Carries out the game's cartridge transfers at once, on the calling thread, instead of through a
 * device. The guest entry points at the end unpack register and stack arguments; do_dma then picks
 * ROM or save memory by physical address and direction. A completion message is posted to the
 * game's queue only after the data has been moved.
 */
#include "vantor/pi.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "halvane/callbacks.h"
#include "halvane/message_queues.h"
#include "vantor/games.h"
#include "vantor/rdram.h"
#include "vantor/save.h"

namespace vantor {

namespace {

// Runs before either save access in do_dma, so a game with another save type stops here instead of
// using its save memory as SRAM.
void require_sram_save_type() {
    if (!save_type_uses_sram()) {
        halvane::report_error("Attempted to use SRAM saving with other save type");
        halvane::exit_program("lib/N64Oxcart/libvantor/src/pi", __LINE__, "do_dma", 1);
    }
}

void post_completion(std::uint32_t queue) { halvane::enqueue_external_message(queue, 0, false, true); }

}  // namespace

// Fills all `length` bytes, with zeros for the part past the end of the image. With a 0x1000-byte
// image, reading 0x20 bytes at offset 0xFF0 copies 16 and zeroes 16. `physical` must not be below
// pi_rom_base.
void do_rom_read(std::uint8_t* rdram, std::uint32_t ram, std::uint32_t physical, std::uint32_t length) {
    const std::span<const std::uint8_t> rom_image = get_rom_image();
    const std::uint64_t offset = physical - pi_rom_base;
    const std::uint64_t available = offset < rom_image.size() ? rom_image.size() - offset : 0;
    const std::uint32_t copied = static_cast<std::uint32_t>(std::min<std::uint64_t>(length, available));
    // Applies the offset only when something is copied, so no pointer beyond the image is formed.
    const std::uint8_t* source = rom_image.data() + (copied != 0 ? offset : 0);

    std::uint32_t k = 0;
    if ((ram & 3u) == 0) {
        // Word-aligned destination: four image bytes become one host word, reversed.
        for (; k + 4 <= copied; k += 4) {
            // Builds the word in big-endian order: bytes 12 34 56 78 give 0x12345678.
            const std::uint32_t word = std::uint32_t{source[k]} << 24 | std::uint32_t{source[k + 1]} << 16 |
                                       std::uint32_t{source[k + 2]} << 8 | source[k + 3];
            write_u32(rdram, ram + k, word);
        }
    }
    // Takes the last one to three bytes after the word loop, or the whole copy when `ram` is not
    // aligned.
    for (; k < copied; ++k) {
        write_u8(rdram, ram + k, source[k]);
    }
    for (; k < length; ++k) {
        write_u8(rdram, ram + k, 0);
    }
}

// Direction 0 reads into RAM and any other value writes from it. The unknown-region and
// out-of-range paths return without posting, so a thread waiting on `queue` gets no message from
// them.
void do_dma(std::uint8_t* rdram, std::uint32_t queue, std::uint32_t ram, std::uint32_t physical, std::uint32_t length,
            std::uint32_t direction) {
    if (direction == 0) {
        if (physical < pi_sram_base) {
            std::fprintf(stderr, "[WARN] PI DMA read from unknown region, phys address 0x%08X\n", physical);
            return;
        }
        if (physical < pi_rom_base) {
            require_sram_save_type();
            if (!save_read(rdram, ram, physical - pi_sram_base, length)) {
                std::fprintf(stderr, "[WARN] PI DMA read beyond the save memory, phys address 0x%08X\n", physical);
                return;
            }
        } else {
            do_rom_read(rdram, ram, physical, length);
        }
        post_completion(queue);
        return;
    }

    if (physical >= pi_rom_base) {
        throw std::runtime_error("ROM DMA write unimplemented");
    }
    if (physical < pi_sram_base) {
        std::fprintf(stderr, "[WARN] PI DMA write to unknown region, phys address 0x%08X\n", physical);
        return;
    }
    require_sram_save_type();
    if (!save_write(rdram, ram, physical - pi_sram_base, length)) {
        std::fprintf(stderr, "[WARN] PI DMA write beyond the save memory, phys address 0x%08X\n", physical);
        return;
    }
    post_completion(queue);
}

}  // namespace vantor

// Follows the MIPS calling convention: the third and fourth arguments arrive in r6 and r7, later
// ones on the stack from sp + 0x10, and the result goes in r2.
void osPiDmaStart_vantor(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    const auto sp = static_cast<std::uint32_t>(ctx->r29);
    const auto direction = static_cast<std::uint32_t>(ctx->r6);
    // Drops the top four address bits, so 0xB0001000 becomes 0x1000 before the ROM base is merged
    // in. The result cannot be below pi_rom_base, so do_dma takes its ROM path for calls from
    // here.
    const std::uint32_t device = (static_cast<std::uint32_t>(ctx->r7) & 0x0FFFFFFFu) | vantor::pi_rom_base;
    const std::uint32_t ram = vantor::read_u32(rdram, sp + 0x10);
    const std::uint32_t length = vantor::read_u32(rdram, sp + 0x14);
    const std::uint32_t queue = vantor::read_u32(rdram, sp + 0x18);
    vantor::do_dma(rdram, queue, ram, device, length, direction);
    ctx->r2 = 0;
}

// The handle lives at a fixed guest address, so a repeated call rewrites the same fields and
// returns the same pointer, sign-extended through the signed cast.
void osCartRomInit_vantor(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    vantor::write_u8(rdram, vantor::cart_handle_address + 0x4, 0);
    vantor::write_u8(rdram, vantor::cart_handle_address + 0x9, 0);
    vantor::write_u32(rdram, vantor::cart_handle_address + 0xC, 0xB0000000u);
    ctx->r2 = static_cast<std::int32_t>(vantor::cart_handle_address);
}
