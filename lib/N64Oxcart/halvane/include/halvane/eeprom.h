#pragma once

// The game's EEPROM calls: copies between console memory and the save buffer, with no serial
// traffic and no delay. Each has the signature of a translated function.

#include <cstdint>

#include "vantor/register_context.h"

// Result of a block range that does not lie inside the save memory (the console's range error).
inline constexpr std::int32_t eeprom_range_error = -1;

void osEepromWrite_vantor(std::uint8_t* rdram, vantor::RegisterContext* ctx);
void osEepromLongWrite_vantor(std::uint8_t* rdram, vantor::RegisterContext* ctx);
void osEepromRead_vantor(std::uint8_t* rdram, vantor::RegisterContext* ctx);
void osEepromLongRead_vantor(std::uint8_t* rdram, vantor::RegisterContext* ctx);
