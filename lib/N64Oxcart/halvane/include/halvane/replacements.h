#pragma once

// The console-library functions of the game that the runtime replaces with host code. Each has
// the signature of a translated function: it reads a0..a3 and the stack words from sp + 0x10,
// calls one runtime operation and writes v0 (and v1).

#include <cstddef>
#include <cstdint>
#include <span>

#include "vantor/register_context.h"

namespace halvane {

// Physical address of a game address: the two direct-mapped segments (0x80000000-0xBFFFFFFF)
// lose their top bits; any other value is its own physical address.
constexpr std::uint32_t virtual_to_physical(std::uint32_t address) {
    return address >= 0x80000000u && address <= 0xBFFFFFFFu ? address & 0x1FFFFFFFu : address;
}

// What the game's EEPROM detection reports for a save type: 1 for a 4-Kbit EEPROM, 2 for a
// 16-Kbit one, 0 for none.
std::int32_t eeprom_kind_of_save_type(int save_type);

struct Replacement {
    std::uint32_t address;  // of the replaced function in the game's code section 0
    vantor::GameFunction* function;
    const char* name;
};

// Every bound replacement (65 game addresses), including those of the EEPROM, controller-pak and
// cartridge services declared with them; the game's section 0 lists them with a code size of 0.
std::span<const Replacement> replacement_table();

}  // namespace halvane

// The replacements, named after the console calls.
#define HALVANE_REPLACEMENT(name) void name(std::uint8_t* rdram, vantor::RegisterContext* ctx)
HALVANE_REPLACEMENT(osThreadCreate_vantor);
HALVANE_REPLACEMENT(osThreadStart_vantor);
HALVANE_REPLACEMENT(osThreadDestroy_vantor);
HALVANE_REPLACEMENT(osThreadPrioritySet_vantor);
HALVANE_REPLACEMENT(osThreadPriorityGet_vantor);
HALVANE_REPLACEMENT(osMessageQueueCreate_vantor);
HALVANE_REPLACEMENT(osMessageReceive_vantor);
HALVANE_REPLACEMENT(osMessageSend_vantor);
HALVANE_REPLACEMENT(osMessageJam_vantor);
HALVANE_REPLACEMENT(osEventMessageSet_vantor);
HALVANE_REPLACEMENT(osViEventSet_vantor);
HALVANE_REPLACEMENT(osViModeSet_vantor);
HALVANE_REPLACEMENT(osViFeaturesSet_vantor);
HALVANE_REPLACEMENT(osViBlackSet_vantor);
HALVANE_REPLACEMENT(osViFramebufferSwap_vantor);
HALVANE_REPLACEMENT(osViCurrentFramebufferGet_vantor);
HALVANE_REPLACEMENT(osViNextFramebufferGet_vantor);
HALVANE_REPLACEMENT(osSpTaskSubmit_vantor);
HALVANE_REPLACEMENT(osCountGet_vantor);
HALVANE_REPLACEMENT(osTimeGet_vantor);
HALVANE_REPLACEMENT(osTimerSet_vantor);
HALVANE_REPLACEMENT(osAddressToPhysical_vantor);
HALVANE_REPLACEMENT(divide_u64_vantor);
HALVANE_REPLACEMENT(divide_s64_vantor);
HALVANE_REPLACEMENT(remainder_u64_vantor);
HALVANE_REPLACEMENT(multiply_64_vantor);
HALVANE_REPLACEMENT(osAudioFrequencySet_vantor);
HALVANE_REPLACEMENT(osAudioBufferQueue_vantor);
HALVANE_REPLACEMENT(osAudioRemainingGet_vantor);
HALVANE_REPLACEMENT(osControllerInit_vantor);
HALVANE_REPLACEMENT(osControllerReadStart_vantor);
HALVANE_REPLACEMENT(osControllerReadGet_vantor);
HALVANE_REPLACEMENT(osRumbleInit_vantor);
HALVANE_REPLACEMENT(osRumbleStart_vantor);
HALVANE_REPLACEMENT(osRumbleStop_vantor);
HALVANE_REPLACEMENT(osEepromDetect_vantor);
HALVANE_REPLACEMENT(osNoOperation_vantor);
HALVANE_REPLACEMENT(osReturnZero_vantor);
#undef HALVANE_REPLACEMENT
