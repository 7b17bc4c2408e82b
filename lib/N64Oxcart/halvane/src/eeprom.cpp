/*
 * Serves the game's EEPROM calls from the save store. The four entry points differ only in
 * direction and byte count, and all go through one transfer, which takes its arguments from the
 * register context and leaves the result in r2.
 */
#include "halvane/eeprom.h"

#include "halvane/callbacks.h"
#include "vantor/save.h"

namespace {

constexpr std::uint32_t block_bytes = 8;

void require_eeprom_save_type(const char* function) {
    if (!vantor::save_type_uses_eeprom()) {
        halvane::report_error("Attempted to use EEPROM saving with other save type");
        halvane::exit_program("lib/N64Oxcart/libvantor/src/eep", __LINE__, function, 1);
    }
}

// Only the low byte of r5 counts as the block number: block 3 starts at byte 24, and the highest
// reachable offset is 2040.
std::uint32_t block_offset(const vantor::RegisterContext* ctx) {
    return (static_cast<std::uint32_t>(ctx->r5) & 0xFFu) * block_bytes;
}

void transfer(std::uint8_t* rdram, vantor::RegisterContext* ctx, const char* function, bool write,
              std::uint32_t count) {
    // Checked before the save is touched.
    require_eeprom_save_type(function);
    const auto address = static_cast<std::uint32_t>(ctx->r6);
    const bool inside = write ? vantor::save_write(rdram, address, block_offset(ctx), count)
                              : vantor::save_read(rdram, address, block_offset(ctx), count);
    ctx->r2 = inside ? 0 : eeprom_range_error;
}

}  // namespace

void osEepromWrite_vantor(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    transfer(rdram, ctx, "osEepromWrite_vantor", true, block_bytes);
}

void osEepromLongWrite_vantor(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    // r7 is a length in bytes, passed on without rounding to whole blocks.
    transfer(rdram, ctx, "osEepromLongWrite_vantor", true, static_cast<std::uint32_t>(ctx->r7));
}

void osEepromRead_vantor(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    transfer(rdram, ctx, "osEepromRead_vantor", false, block_bytes);
}

void osEepromLongRead_vantor(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    transfer(rdram, ctx, "osEepromLongRead_vantor", false, static_cast<std::uint32_t>(ctx->r7));
}
