/*
 * Finds the jump tables behind a function's jr instructions by tracking, per register and per
 * stack word, how an address was built. Instructions are taken once in listed order, whatever the
 * branches do, and update shared register and stack traces, so that a lui, addu and lw leave their
 * addresses in the trace the jr finally reads. Tables are collected first and sized afterwards,
 * because the start of the next table by address limits how far one may be read.
 */
#include "N64Vantor/analysis.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdio>

namespace N64Vantor {

namespace {

constexpr unsigned global_pointer = 28;
constexpr unsigned stack_pointer = 29;
constexpr unsigned return_address = 31;

// The slot of a word-sized stack access, grown on demand; null, after the message, for an
// offset the analysis cannot follow.
RegisterTrace* stack_slot(std::vector<RegisterTrace>& stack, std::int16_t offset, const char* access) {
    // Alignment is tested first, so -2 is reported as misaligned and -4 as negative, while 24
    // passes and gives slot 6.
    if (offset % 4 != 0) {
        fmt::print(stderr, "Invalid alignment on offset for {}: {}\n", access, offset);
        return nullptr;
    }
    if (offset < 0) {
        fmt::print(stderr, "Negative offset for {}: {}\n", access, offset);
        return nullptr;
    }
    const std::size_t slot = static_cast<std::size_t>(offset) / 4;
    if (stack.size() <= slot) {
        // New slots start with an empty trace. Growing may move the storage, so a returned pointer
        // holds only until the next call.
        stack.resize(slot + 1);
    }
    return &stack[slot];
}

// An lw through a register that holds a table address (a lui plus addu, with the low half as
// the offset or in an addiu), or through a global-pointer-relative sum.
void trace_load(const Instruction& instruction, std::span<RegisterTrace, 32> registers, bool has_global_pointer) {
    // A copy, not a reference: in lw $t0, 0($t0) both names mean one register, and clearing
    // `loaded` would wipe the base before it is read.
    const RegisterTrace base = registers[instruction.rs()];
    RegisterTrace& loaded = registers[instruction.rt()];
    const std::int16_t offset = instruction.immediate();
    loaded = {};
    if (base.has_lui && base.has_addu) {
        if (offset != 0 && base.has_addiu) {
            return;  // an offset on top of an addiu is not a table load
        }
        // The low half is signed, so lui 0x800A with a low half of -0x7FF0 gives 0x80098010.
        const std::int32_t low = offset != 0 ? offset : base.addiu_value;
        loaded.loaded_table_address = base.lui_value + static_cast<std::uint32_t>(low);
        loaded.loaded_lw_address = instruction.vram();
        loaded.loaded_addu_address = base.addu_address;
        loaded.loaded_addend_register = base.addend_register;
        loaded.has_loaded_table = true;
    } else if (base.has_got_offset && base.has_addu) {
        loaded.loaded_table_address = instruction.immediate_unsigned();
        loaded.loaded_lw_address = instruction.vram();
        loaded.loaded_addu_address = base.addu_address;
        loaded.loaded_addend_register = base.addend_register;
        loaded.got_offset = base.got_offset;
        loaded.has_loaded_got_table = true;
    } else if (has_global_pointer && instruction.rs() == global_pointer) {
        // No table yet: the trace becomes one only after an addu adds an index and a second lw
        // reads through the sum.
        loaded.got_offset = instruction.immediate_unsigned();
        loaded.has_got_offset = true;
    }
}

void trace_addu(const Instruction& instruction, std::span<RegisterTrace, 32> registers) {
    const unsigned rs = instruction.rs();
    const unsigned rt = instruction.rt();
    const RegisterTrace& left = registers[rs];
    const RegisterTrace& right = registers[rt];
    RegisterTrace& result = registers[instruction.rd()];

    // Builds the result in a copy, since the destination register may also be one of the operands.
    const auto with_index = [&](const RegisterTrace& address, unsigned index) {
        RegisterTrace trace = address;
        trace.has_addu = true;
        trace.addu_address = instruction.vram();
        trace.addend_register = static_cast<std::uint8_t>(index);
        return trace;
    };
    // Exactly one side must carry the address; the other register is then taken as the index.
    if (left.has_got_offset != right.has_got_offset) {
        result = left.has_got_offset ? with_index(left, rt) : with_index(right, rs);
    } else if ((rs == global_pointer || rt == global_pointer) &&
               left.has_loaded_got_table != right.has_loaded_got_table) {
        // Adding the global pointer to an entry already loaded from a table leaves its trace
        // whole, so a later jr still finds the table.
        result = left.has_loaded_got_table ? left : right;
    } else if (left.has_lui != right.has_lui) {
        result = left.has_lui ? with_index(left, rt) : with_index(right, rs);
    } else if (rs == 0) {
        result = right;
    } else if (rt == 0) {
        result = left;
    } else {
        result = {};
    }
}

// The targets of a table, read from the code image until a word is not an address inside the
// function, the next table begins, or the image ends.
void size_table(const CodeContext& context, const CodeFunction& function, JumpTableInfo& table,
                std::uint64_t limit) {
    // Exclusive end, computed in 64 bits so that a function near the top of the address space does
    // not wrap.
    const std::uint64_t function_end = std::uint64_t{function.vram} + 4 * std::uint64_t{function.words.size()};
    const std::vector<std::uint8_t>& image = context.code_image;
    std::uint64_t offset = table.image_offset;
    for (std::uint64_t address = table.address; address < limit && offset + 4 <= image.size();
         address += 4, offset += 4) {
        const std::uint32_t word = (std::uint32_t{image[offset]} << 24) | (std::uint32_t{image[offset + 1]} << 16) |
                                   (std::uint32_t{image[offset + 2]} << 8) | image[offset + 3];
        // For 64 instructions at 0x80001000 the end is 0x80001100: an entry of 0x800010FC is kept,
        // 0x80001100 ends the table.
        if (word < function.vram || word >= function_end) {
            break;
        }
        table.targets.push_back(word);
    }
}

}  // namespace

// Applies one instruction to the traces and appends to `tables` when a jr goes through a loaded
// table entry. Returns false only for a stack offset that stack_slot rejects; anything else it
// cannot follow just empties the destination's trace.
bool analyze_instruction(const Instruction& instruction, std::span<RegisterTrace, 32> registers,
                         std::vector<RegisterTrace>& stack, std::vector<JumpTableInfo>& tables,
                         bool has_global_pointer) {
    const unsigned rs = instruction.rs();
    const unsigned rt = instruction.rt();
    const unsigned rd = instruction.rd();
    switch (instruction.id()) {
        case InstrId::lui:
            registers[rt] = {};
            registers[rt].lui_value = std::uint32_t{instruction.immediate_unsigned()} << 16;
            registers[rt].has_lui = true;
            break;
        case InstrId::addiu: {
            RegisterTrace trace = registers[rs];
            // The trace has room for one low half, so a second addiu makes the address unknown.
            if (trace.has_addiu) {
                trace = {};
            } else {
                trace.addiu_value = instruction.immediate();
                trace.has_addiu = true;
            }
            registers[rt] = trace;
            break;
        }
        case InstrId::addu: trace_addu(instruction, registers); break;
        case InstrId::or_:
        case InstrId::daddu:
        case InstrId::move:  // the decoder's own name for the same moves
            // With two real operands the result is no copy of either; with $zero on one side the
            // other side's trace moves over.
            if (rs != 0 && rt != 0) {
                registers[rd] = {};
            } else {
                registers[rd] = rs == 0 ? registers[rt] : registers[rs];
            }
            break;
        case InstrId::lw:
            if (rs == stack_pointer) {
                RegisterTrace* slot = stack_slot(stack, instruction.immediate(), "lw from stack");
                if (slot == nullptr) {
                    return false;
                }
                // A spilled address gets back the trace its sw saved, so a table load can span a
                // spill.
                registers[rt] = *slot;
            } else {
                trace_load(instruction, registers, has_global_pointer);
            }
            break;
        case InstrId::sw:
            if (rs == stack_pointer) {
                RegisterTrace* slot = stack_slot(stack, instruction.immediate(), "sw to stack");
                if (slot == nullptr) {
                    return false;
                }
                *slot = registers[rt];
            }
            break;
        case InstrId::jr: {
            const RegisterTrace& target = registers[rs];
            // A return, or a jump through a register with no table behind it, is not an error here
            // and records nothing.
            if (rs == return_address || (!target.has_loaded_table && !target.has_loaded_got_table)) {
                break;
            }
            JumpTableInfo table;
            table.address = target.loaded_table_address;
            table.addend_register = target.loaded_addend_register;
            table.lw_address = target.loaded_lw_address;
            table.addu_address = target.loaded_addu_address;
            table.jr_address = instruction.vram();
            if (!target.has_loaded_table) {
                table.got_offset = target.got_offset;
            }
            tables.push_back(std::move(table));
            break;
        }
        default:
            // An overwritten register must lose its trace, or a later jr could be matched to a
            // table address it no longer holds.
            if (instruction.writes_rd()) {
                registers[rd] = {};
            }
            if (instruction.writes_rt()) {
                registers[rt] = {};
            }
            break;
    }
    return true;
}

// Runs the trace over the whole function, then sizes what it found. `tables` is replaced only on
// success and keeps its old content on failure.
bool analyze_function(const CodeContext& context, const CodeFunction& function,
                      std::span<const Instruction> instructions, std::vector<JumpTableInfo>& tables) {
    std::array<RegisterTrace, 32> registers{};
    std::vector<RegisterTrace> stack;
    const bool has_global_pointer =
        function.section < context.sections.size() && context.sections[function.section].global_pointer.has_value();
    std::vector<JumpTableInfo> found;
    for (const Instruction& instruction : instructions) {
        if (!analyze_instruction(instruction, registers, stack, found, has_global_pointer)) {
            return false;
        }
    }

    // Sizing relies on this order, since each table is bounded by the address of its successor.
    std::stable_sort(found.begin(), found.end(),
                     [](const JumpTableInfo& a, const JumpTableInfo& b) { return a.address < b.address; });
    for (std::size_t i = 0; i < found.size(); ++i) {
        JumpTableInfo& table = found[i];
        // Assumes the table lies as far from the function in the image as in memory: function at
        // 0x80001000 and offset 0x2000, table at 0x80005000, gives 0x6000.
        table.image_offset = table.address - function.vram + function.rom_offset;
        table.section = function.section;
        // The last table has no successor, so in practice a word outside the function or the
        // image's end stops it.
        const std::uint64_t limit = i + 1 < found.size() ? found[i + 1].address : 0xFFFFFFFFu;
        size_table(context, function, table, limit);
        // A table whose first word is already no address inside the function fails the whole
        // function.
        if (table.targets.empty()) {
            fmt::print("Failed to determine size of jump table at 0x{:08X} for instruction at 0x{:08X}\n", table.address,
                       table.jr_address);
            return false;
        }
    }
    tables = std::move(found);
    return true;
}

}  // namespace N64Vantor
