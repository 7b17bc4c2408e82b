#pragma once

// Jump tables of a MIPS function, found before it is translated. The analysis follows, in
// instruction order and without regard to branches, what each general register and each stack
// slot may hold: a table address being built with lui, addiu and addu, or an entry loaded from
// such a table. A jr through a loaded entry records a table, which is then sized by reading its
// words from the code image.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "N64Vantor/code_context.h"
#include "N64Vantor/mips.h"

namespace N64Vantor {

// What the analysis knows of one register or stack slot.
struct RegisterTrace {
    std::uint32_t lui_value = 0;  // the immediate shifted left 16
    std::int32_t addiu_value = 0;
    std::uint32_t addu_address = 0;  // of the addu that added an index register
    std::uint8_t addend_register = 0;
    std::uint32_t got_offset = 0;  // an offset loaded relative to the global pointer
    bool has_lui = false;
    bool has_addiu = false;
    bool has_addu = false;
    bool has_got_offset = false;
    std::uint32_t loaded_lw_address = 0;    // of the lw that loaded this register from a table
    std::uint32_t loaded_addu_address = 0;  // the addu_address of the register it read through
    std::uint32_t loaded_table_address = 0;
    std::uint8_t loaded_addend_register = 0;
    bool has_loaded_table = false;
    bool has_loaded_got_table = false;
};

struct JumpTableInfo {
    std::uint32_t address = 0;  // console address of the table
    std::uint32_t addend_register = 0;
    std::uint32_t image_offset = 0;  // of the table in the code image
    std::uint32_t lw_address = 0;
    std::uint32_t addu_address = 0;
    std::uint32_t jr_address = 0;
    std::uint16_t section = 0;
    std::optional<std::uint32_t> got_offset;
    std::vector<std::uint32_t> targets;  // one per entry, in table order
};

// One step. False, with a message on standard error, for a stack access at an offset that is
// negative or not a multiple of 4; the stack list grows as slots are touched.
bool analyze_instruction(const Instruction& instruction, std::span<RegisterTrace, 32> registers,
                         std::vector<RegisterTrace>& stack, std::vector<JumpTableInfo>& tables,
                         bool has_global_pointer);

// Every jump table of `function`, sorted by address, each with its targets. False, with a
// message, when a step fails or a table's first word is not an address inside the function.
bool analyze_function(const CodeContext& context, const CodeFunction& function,
                      std::span<const Instruction> instructions, std::vector<JumpTableInfo>& tables);

}  // namespace N64Vantor
