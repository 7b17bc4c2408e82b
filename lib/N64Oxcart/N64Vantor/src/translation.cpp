/*
 * Turns one MIPS function into a sequence of generator calls, walking its instructions once in
 * address order after a first sweep has gathered the addresses that need labels. A delay slot is
 * emitted ahead of the jump or call it belongs to, and again at its own place in the walk, because
 * a branch may not be taken or other code may land on the slot. The labels after_N and skip_N
 * carry execution past that second copy. Relocations are matched to instructions by a cursor that
 * moves forward with the walk. A failure is printed and returned as false, which ends the
 * translation.
 */
#include "N64Vantor/translation.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "N64Vantor/analysis.h"
#include "N64Vantor/code_context.h"
#include "N64Vantor/generator.h"
#include "N64Vantor/mips.h"
#include "operands.h"
#include "operation_tables.h"

namespace N64Vantor {

namespace {

constexpr std::uint16_t unrelocated_section = 0xFFFE;  // an absolute address: nothing to relocate
constexpr unsigned cop0_status = 12;
constexpr unsigned float_control_status = 31;
constexpr unsigned return_address = 31;
constexpr std::uint8_t jump_relocation = 4;  // R_MIPS_26
constexpr std::uint8_t high_relocation = 5;  // R_MIPS_HI16
constexpr std::uint8_t low_relocation = 6;   // R_MIPS_LO16

// Converts between the byte order of the stored words and the one the decoder takes: 0x12345678
// becomes 0x78563412.
std::uint32_t byte_swap(std::uint32_t word) {
    return (word >> 24) | ((word >> 8) & 0xFF00) | ((word << 8) & 0xFF0000) | (word << 24);
}

// The range tests here and below rest on the order of OperandKind: the float kinds have to sit in
// one unbroken run from FdSingle to FtLong, with the singles first and the doubles right after
// them. A kind inserted in the wrong place changes which registers get checked.
bool is_float_operand(OperandKind kind) { return kind >= OperandKind::FdSingle && kind <= OperandKind::FtLong; }

bool is_single_or_double(OperandKind kind) { return kind >= OperandKind::FdSingle && kind <= OperandKind::FtDouble; }
bool is_double(OperandKind kind) { return kind >= OperandKind::FdDouble && kind <= OperandKind::FtDouble; }

// What a jal target resolves to.
struct CallTarget {
    // `function` means one match was settled on. `inside_but_none` means the address lies in the
    // searched section but no usable function of it starts there, `ambiguous` leaves the choice to
    // a lookup at run time, and `nothing` makes the call fail to translate.
    enum class Kind { function, inside_but_none, ambiguous, nothing } kind = Kind::nothing;
    std::size_t function = 0;
};

// The relocation facts of one instruction.
struct RelocationFields {
    bool present = false;  // an entry of the section's list names this address
    std::uint16_t section = 0;
    // Set only for an entry that targets a reference and still needs its symbol; when it is empty,
    // a call is resolved by address.
    std::optional<std::uint32_t> symbol;
};

// Serves for one function and one call of run, which fills the instruction and table lists without
// clearing them first. The generator, context, listing and static function lists are held by
// reference and must outlive it.
class FunctionTranslator {
public:
    // A function without a name is called after its index, so number 7 becomes mod_func_7. name_
    // is built from function_, which therefore has to stay declared before it.
    FunctionTranslator(Generator& emitter, const CodeContext& context, std::size_t function_number,
                       std::string& listing, StaticFunctionLists& static_functions, bool tag_reference_relocations)
        : g_(emitter),
          context_(context),
          number_(function_number),
          function_(context.functions[function_number]),
          name_(function_.name.empty() ? fmt::format("mod_func_{}", function_number) : function_.name),
          listing_(listing),
          static_functions_(static_functions),
          tag_(tag_reference_relocations) {}

    bool run();

private:
    const Instruction& at(std::size_t i) const { return instructions_[i]; }
    std::uint32_t end_address() const { return function_.vram + 4 * static_cast<std::uint32_t>(instructions_.size()); }
    // Half-open range that needs instructions_ filled: a function of four words at 0x80001000 ends
    // at 0x80001010, and a jump to 0x80001010 counts as outside.
    bool inside(std::uint32_t address) const { return address >= function_.vram && address < end_address(); }
    std::span<const Relocation> relocations() const {
        if (function_.section >= context_.sections.size()) {
            return {};
        }
        return context_.sections[function_.section].relocations;
    }
    std::uint16_t linked(std::uint16_t section) const {
        const auto link = context_.section_links.find(section);
        return link == context_.section_links.end() ? section : link->second;
    }
    const JumpTableInfo* table_with_jr(std::uint32_t address) const {
        for (const JumpTableInfo& table : tables_) {
            if (table.jr_address == address) {
                return &table;
            }
        }
        return nullptr;
    }
    const JumpTableInfo* table_with_addu(std::uint32_t address) const {
        for (const JumpTableInfo& table : tables_) {
            if (table.addu_address == address) {
                return &table;
            }
        }
        return nullptr;
    }

    // `emit_link_branch` asks for the after_ label once the instruction is out. The last two
    // parameters are results about the next instruction: that it must be followed by that label,
    // and that it is the slot of a likely branch.
    bool translate_instruction(std::size_t i, bool emit_link_branch, std::size_t link_counter, std::size_t cursor,
                               bool& needs_link_branch, bool& is_likely);
    bool translate_delay_slot(std::size_t i, std::size_t link_counter, std::size_t cursor);
    int jump_register(std::size_t i, int reg);
    RelocationFields relocation_fields(std::uint32_t address, std::size_t cursor, InstructionFields& fields) const;
    bool call_step(std::size_t i, std::uint32_t target, bool link, std::size_t link_counter, std::size_t cursor,
                   const RelocationFields& relocation, const InstructionFields& fields, bool& needs_link_branch);
    bool branch_step(std::size_t i, std::uint32_t target, std::size_t link_counter, std::size_t cursor,
                     const RelocationFields& relocation, const InstructionFields& fields, bool& needs_link_branch);
    CallTarget find_call_target(std::uint16_t section, std::uint32_t target) const;
    void float_checks(std::span<const OperandKind> outputs, std::span<const OperandKind> inputs, bool check_value,
                      const InstructionFields& fields);

    Generator& g_;
    const CodeContext& context_;
    std::size_t number_;
    const CodeFunction& function_;
    std::string name_;
    std::string& listing_;
    StaticFunctionLists& static_functions_;
    bool tag_;
    std::vector<Instruction> instructions_;
    std::vector<JumpTableInfo> tables_;
    std::unordered_set<std::uint32_t> table_loads_;
};

bool FunctionTranslator::run() {
    g_.begin_function(name_, number_);
    if (function_.no_body) {
        // Nothing to translate, but the function must still return to its caller.
        g_.function_return(context_, number_);
        g_.end_function();
        return true;
    }

    if (context_.trace_entries) {
        listing_ += "    TRACE_ENTRY()\n";
    }
    instructions_.reserve(function_.words.size());
    for (std::size_t i = 0; i < function_.words.size(); ++i) {
        instructions_.emplace_back(byte_swap(function_.words[i]), function_.vram + 4 * static_cast<std::uint32_t>(i));
    }

    // Branch targets inside the function, ascending: a label goes before each.
    std::vector<std::uint32_t> targets;
    for (const Instruction& instruction : instructions_) {
        if (instruction.is_branch()) {
            targets.push_back(instruction.branch_target());
        } else if (instruction.id() == InstrId::j) {
            targets.push_back(instruction.jump_target());
        }
    }
    // Runs before the walk, because the tables it finds add both label addresses and loads that
    // have to be rewritten.
    if (!analyze_function(context_, function_, instructions_, tables_)) {
        fmt::print(stderr, "Failed to analyze {}\n", name_);
        return false;
    }
    for (const JumpTableInfo& table : tables_) {
        table_loads_.insert(table.lw_address);
        targets.insert(targets.end(), table.targets.begin(), table.targets.end());
    }
    // A target outside the function gets no label here: a branch there is a tail call, or it
    // fails for want of its label instead of landing on the function's first instruction.
    std::erase_if(targets, [this](std::uint32_t target) { return !inside(target); });
    // The walk takes the targets in step with the addresses, so they must ascend, and unique
    // removes only neighbouring duplicates, so the sort has to come first. Two branches to one
    // address would otherwise ask for its label twice.
    std::sort(targets.begin(), targets.end());
    targets.erase(std::unique(targets.begin(), targets.end()), targets.end());

    const std::span<const Relocation> relocs = relocations();
    std::size_t next_target = 0;
    std::size_t skip_counter = 0;
    std::size_t link_counter = 0;
    std::size_t cursor = 0;
    bool previous_likely = false;
    bool previous_needs_link = false;
    // Index -1 is the hook that goes before the first instruction; the others are keyed by
    // instruction index.
    if (const auto hook = function_.instruction_hooks.find(-1); hook != function_.instruction_hooks.end()) {
        listing_ += fmt::format("    {}\n", hook->second);
    }
    for (std::size_t i = 0; i < instructions_.size(); ++i) {
        const std::uint32_t address = at(i).vram();
        if (const auto hook = function_.instruction_hooks.find(static_cast<std::int32_t>(i));
            hook != function_.instruction_hooks.end()) {
            listing_ += fmt::format("    {}\n", hook->second);
        }
        // When a likely branch is not taken its delay slot must not run, and this jump passes over
        // it. It goes out before the slot's own label, so code that branches straight to the slot
        // still executes it.
        if (previous_likely) {
            g_.goto_label(fmt::format("skip_{}", skip_counter));
        }
        if (next_target < targets.size() && targets[next_target] <= address) {
            g_.place_label(fmt::format("L_{:08X}", targets[next_target]));
            ++next_target;
        }
        // Needs the relocations in ascending address order. The cursor stops at the last entry, so
        // it stays a valid index unless the list is empty; whether the entry really belongs to
        // this address is decided in relocation_fields.
        while (cursor + 1 < relocs.size() && relocs[cursor].vram < address) {
            ++cursor;
        }
        bool needs_link = false;
        bool likely = false;
        if (!translate_instruction(i, previous_needs_link, link_counter, cursor, needs_link, likely)) {
            fmt::print(stderr, "Error in vantorizing {}, clearing output file\n", name_);
            return false;
        }
        if (previous_likely) {
            g_.place_label(fmt::format("skip_{}", skip_counter));
            ++skip_counter;
        }
        // Counted up only after the slot, so that the call and its label share a number: a jal at
        // index 5 with the counter at 2 jumps to after_2, index 6 places after_2, and the next
        // call uses after_3.
        if (previous_needs_link) {
            ++link_counter;
        }
        previous_likely = likely;
        previous_needs_link = needs_link;
    }
    g_.end_function();
    return true;
}

// Emits the instruction after i ahead of the transfer at i, since the console runs the slot before
// control arrives at the target. A jump that is the last instruction has no slot, which counts as
// success. The after_ label is not requested here, as the walk places it on reaching the slot
// itself, and what the slot reports about linking and likely branches is dropped.
bool FunctionTranslator::translate_delay_slot(std::size_t i, std::size_t link_counter, std::size_t cursor) {
    if (i + 1 >= instructions_.size()) {
        return true;
    }
    const std::span<const Relocation> relocs = relocations();
    // The cursor is a copy, so moving it does not disturb the walk. It may still rest on the
    // jump's own relocation: with entries at 0x100 and 0x104 and a jal at 0x100, it steps to the
    // one at 0x104 for the slot.
    if (cursor < relocs.size() && relocs[cursor].vram < at(i).vram() + 4 && cursor + 1 < relocs.size()) {
        ++cursor;
    }
    bool needs_link = false;
    bool likely = false;
    return translate_instruction(i + 1, false, link_counter, cursor, needs_link, likely);
}

// The register a jr or jalr at instruction i jumps through: `reg` itself, or the value it held
// before the delay slot when the slot writes it, since the console reads it first.
int FunctionTranslator::jump_register(std::size_t i, int reg) {
    if (reg == 0 || i + 1 >= instructions_.size()) {
        return reg;
    }
    const Instruction& slot = at(i + 1);
    const auto written = static_cast<unsigned>(reg);
    // The hold is emitted at once, so jump_register must be called before translate_delay_slot. In
    // `jr t9` followed by `addiu t9, t9, 4` the jump goes to t9 as it was before the addition.
    if ((slot.writes_rd() && slot.rd() == written) || (slot.writes_rt() && slot.rt() == written)) {
        g_.hold_jump_target(reg);
        return held_jump_target;
    }
    return reg;
}

RelocationFields FunctionTranslator::relocation_fields(std::uint32_t address, std::size_t cursor,
                                                       InstructionFields& fields) const {
    RelocationFields result;
    const std::span<const Relocation> relocs = relocations();
    // No entry for this address: the relocation members of `fields` keep their defaults and the
    // immediate is used as decoded.
    if (cursor >= relocs.size() || relocs[cursor].vram != address) {
        return result;
    }
    const Relocation& relocation = relocs[cursor];
    result.present = true;
    if (!relocation.targets_reference) {
        const bool relocatable = relocation.target_section != unrelocated_section &&
                                 relocation.target_section < context_.sections.size() &&
                                 context_.sections[relocation.target_section].relocatable;
        if (relocatable) {
            fields.relocation_type = relocation.type;
            fields.relocation_target_offset = relocation.target_offset;
            result.section = linked(relocation.target_section);
        } else {
            result.section = relocation.target_section;  // the instruction's own immediate stands
        }
    } else {
        fields.relocation_type = relocation.type;
        fields.relocation_target_offset = relocation.target_offset;
        if (relocation.type == jump_relocation || relocation.type == high_relocation ||
            relocation.type == low_relocation) {
            result.symbol = relocation.symbol_index;
        }
        const std::uint16_t section = relocation.target_section;
        const bool always_relocated =
            section == event_section || section == import_section || context_.all_references_relocatable;
        // A section number beyond the list of reference sections counts as fixed.
        const bool fixed_game_section =
            section == unrelocated_section ||
            (section < context_.reference_sections.size() ? !context_.reference_sections[section].relocatable : true);
        // For a fixed section the instruction's immediate already holds the right half of the
        // address, so the relocation is dropped. A jump relocation is left in place, so that a jal
        // still calls through its symbol.
        if (!always_relocated && fixed_game_section &&
            (relocation.type == high_relocation || relocation.type == low_relocation)) {
            fields.relocation_type = 0;
            fields.relocation_target_offset = 0;
            result.symbol.reset();
        }
        result.section = linked(section);
    }
    fields.relocation_section = fields.relocation_type != 0 ? result.section : 0;
    fields.reference = result.symbol.has_value() && tag_ ? 1 : 0;
    return result;
}

// Finds the function that a call to `target` means, given the section the call refers to. A
// function of that section wins if the address lies in it; otherwise functions at the same address
// in non-relocatable sections are considered, and a single one is accepted.
CallTarget FunctionTranslator::find_call_target(std::uint16_t section, std::uint32_t target) const {
    if (context_.lookup_all_calls) {
        return {CallTarget::Kind::ambiguous};
    }
    // The first comparison keeps the subtraction from wrapping. With vram 0x80001000 and size
    // 0x20, 0x8000101C gives 0x1C and is inside, while 0x80001020 gives 0x20 and is not.
    const bool inside_section = section < context_.sections.size() && target >= context_.sections[section].vram &&
                                target - context_.sections[section].vram < context_.sections[section].size;
    const auto listed = context_.functions_by_vram.find(target);
    if (listed == context_.functions_by_vram.end()) {
        return {inside_section ? CallTarget::Kind::inside_but_none : CallTarget::Kind::nothing};
    }
    std::vector<std::size_t> candidates;
    bool ended = false;
    for (const std::uint64_t number : listed->second) {
        if (number >= context_.functions.size()) {
            continue;
        }
        const CodeFunction& candidate = context_.functions[number];
        // A function without words is passed over, except at addresses whose top byte is 0x8F,
        // where it still counts.
        if (candidate.words.empty() && (candidate.vram >> 24) != 0x8F) {
            continue;
        }
        if (candidate.section == section) {
            if (inside_section) {
                return {CallTarget::Kind::function, number};
            }
            // The function claims this section although the target is outside the section's
            // bounds. It ends the search, but candidates gathered before it still count, so the
            // result can be ambiguous.
            candidates.push_back(number);
            ended = true;
            break;
        }
        // A relocatable section may be loaded elsewhere, so a function there that merely shares
        // the address is no candidate.
        if (candidate.section < context_.sections.size() && !context_.sections[candidate.section].relocatable) {
            candidates.push_back(number);
        }
    }
    // The address belongs to the searched section, so functions of other sections that share it
    // are ignored, even if exactly one was collected.
    if (!ended && inside_section) {
        return {CallTarget::Kind::inside_but_none};
    }
    if (candidates.size() == 1) {
        return {CallTarget::Kind::function, candidates.front()};
    }
    return {candidates.empty() ? CallTarget::Kind::nothing : CallTarget::Kind::ambiguous};
}

// Emits the delay slot and then the call; `link` is false for a tail call, where the caller of
// this method emits the return. An event is triggered through its symbol, a reference is called
// through its relocation, and any other target is searched by address. With `link` a jump to the
// after_ label follows, to pass over the slot's second copy.
bool FunctionTranslator::call_step(std::size_t i, std::uint32_t target, bool link, std::size_t link_counter,
                                   std::size_t cursor, const RelocationFields& relocation,
                                   const InstructionFields& fields, bool& needs_link_branch) {
    const std::string after = fmt::format("after_{}", link_counter);
    if (relocation.present && relocation.section == event_section) {
        needs_link_branch = link;
        if (!translate_delay_slot(i, link_counter, cursor)) {
            return false;
        }
        // A relocation type outside the three known ones carries no symbol, so the index is then
        // read from the relocation itself; `present` guarantees that the cursor points to it.
        g_.call_event(relocation.symbol.value_or(relocations()[cursor].symbol_index));
        if (needs_link_branch) {
            g_.goto_label(after);
        }
        return true;
    }

    // Chosen first, emitted after the delay slot.
    std::function<void()> call;
    if (!relocation.symbol) {
        // Section numbers from 65500 up are not used for the search: an absolute target has
        // 0xFFFE, which is 65534, so it is looked up from the calling function's own section
        // instead.
        const std::uint16_t section =
            relocation.present && relocation.section < 65500 ? relocation.section : function_.section;
        const CallTarget resolved = find_call_target(section, target);
        switch (resolved.kind) {
            case CallTarget::Kind::function:
                call = [this, number = resolved.function] { g_.call_local(context_, number); };
                break;
            case CallTarget::Kind::inside_but_none: {
                // The call goes to a made-up name, such as static_3_80001234 for section 3. The
                // address is handed back through the lists once per call emitted, so it may appear
                // there more than once.
                std::string name = fmt::format("static_{}_{:08X}", function_.section, target);
                if (function_.section < static_functions_.size()) {
                    static_functions_[function_.section].push_back(target);
                }
                call = [this, name = std::move(name)] { g_.call_named(name); };
                break;
            }
            case CallTarget::Kind::ambiguous:
                if (!context_.lookup_all_calls) {
                    fmt::print(stderr,
                               "[Info] Ambiguous jal target 0x{:08X} in function {}, falling back to function lookup\n",
                               target, name_);
                }
                call = [this, target] { g_.call_by_lookup(target); };
                break;
            case CallTarget::Kind::nothing:
                fmt::print(stderr, "No function found for jal target: 0x{:08X}\n", target);
                return false;
        }
    } else {
        // A reference can be called only through a jump relocation; a symbol kept for a high or
        // low half is refused here.
        if (fields.relocation_type != jump_relocation) {
            fmt::print(stderr, "Unsupported reloc type {} on jal instruction in {}\n", fields.relocation_type, name_);
            return false;
        }
        const std::uint32_t symbol = *relocation.symbol;
        // Unless addends are allowed, the relocation must point exactly at the start of the
        // symbol: an offset of 0x44 against a symbol at 0x40 is refused. So is a symbol index
        // beyond its list, since the bounds test fails before any element is read.
        if (!context_.allow_call_addends) {
            const bool is_import = relocation.section == import_section;
            const std::size_t count = is_import ? context_.imports.size() : context_.reference_symbols.size();
            const bool exact = symbol < count && (is_import ? context_.imports[symbol].section_offset
                                                            : context_.reference_symbols[symbol].section_offset) ==
                                                     fields.relocation_target_offset;
            if (!exact) {
                fmt::print(stderr, "Function {} uses a MIPS_R_26 addend, which is not supported yet\n", name_);
                return false;
            }
        }
        call = [this, section = relocation.section, symbol, offset = fields.relocation_target_offset] {
            g_.call_reference(context_, section, symbol, offset);
        };
    }

    needs_link_branch = link;
    if (!translate_delay_slot(i, link_counter, cursor)) {
        return false;
    }
    call();
    if (needs_link_branch) {
        g_.goto_label(after);
    }
    return true;
}

// Emits the taken side of a conditional branch, between the begin and end that
// translate_instruction puts around it. A target outside the function at which another one is
// listed becomes a call without a link, followed by a return.
bool FunctionTranslator::branch_step(std::size_t i, std::uint32_t target, std::size_t link_counter,
                                     std::size_t cursor, const RelocationFields& relocation,
                                     const InstructionFields& fields, bool& needs_link_branch) {
    if (!inside(target)) {
        if (context_.functions_by_vram.contains(target)) {
            fmt::print("Tail call in {} to 0x{:08X}\n", name_, target);
            if (!call_step(i, target, false, link_counter, cursor, relocation, fields, needs_link_branch)) {
                return false;
            }
            g_.function_return(context_, number_);
            return true;
        }
        // The goto below names a label never placed: the generation fails at the function's end.
        fmt::print(stderr, "[Warn] Function {} is branching outside of the function (to 0x{:08X})\n", name_, target);
    }
    if (!translate_delay_slot(i, link_counter, cursor)) {
        return false;
    }
    g_.goto_label(fmt::format("L_{:08X}", target));
    return true;
}

// The checks go out ahead of the operation itself. Each float operand, output or input, gets the
// mode check; with `check_value` only the single and double inputs get the value check, as words
// and 64-bit integers have no float value to test.
void FunctionTranslator::float_checks(std::span<const OperandKind> outputs, std::span<const OperandKind> inputs,
                                      bool check_value, const InstructionFields& fields) {
    for (const std::span<const OperandKind> kinds : {outputs, inputs}) {
        for (const OperandKind kind : kinds) {
            if (is_float_operand(kind)) {
                g_.check_float_mode(float_register(kind, fields));
            }
        }
    }
    if (check_value) {
        for (const OperandKind kind : inputs) {
            if (is_single_or_double(kind)) {
                g_.check_float_value(float_register(kind, fields), is_double(kind));
            }
        }
    }
}

bool FunctionTranslator::translate_instruction(std::size_t i, bool emit_link_branch, std::size_t link_counter,
                                               std::size_t cursor, bool& needs_link_branch, bool& is_likely) {
    needs_link_branch = false;
    is_likely = false;
    const Instruction& instruction = at(i);
    const std::uint32_t address = instruction.vram();
    if (g_.wants_annotations()) {
        g_.annotate(fmt::format("0x{:08X}: {}", address, instruction.disassemble()));
    }

    // The load of a jump table entry becomes the address of the entry, which the switch takes.
    const InstrId id = table_loads_.contains(address) ? InstrId::addiu : instruction.id();

    InstructionFields fields;
    fields.rd = static_cast<std::int32_t>(instruction.rd());
    fields.rs = static_cast<std::int32_t>(instruction.rs());
    fields.rt = static_cast<std::int32_t>(instruction.rt());
    fields.sa = static_cast<std::int32_t>(instruction.sa());
    fields.fd = static_cast<std::int32_t>(instruction.fd());
    fields.fs = static_cast<std::int32_t>(instruction.fs());
    fields.ft = static_cast<std::int32_t>(instruction.ft());
    fields.float_control = static_cast<std::int32_t>(instruction.rd());
    fields.immediate = instruction.immediate();
    const RelocationFields relocation = relocation_fields(address, cursor, fields);

    switch (id) {
        case InstrId::j:
        case InstrId::b: {
            const std::uint32_t target = id == InstrId::j ? instruction.jump_target() : instruction.branch_target();
            if (target == address) {
                g_.pause_thread();  // the idle loop
                break;
            }
            if (!inside(target)) {
                if (!context_.functions_by_vram.contains(target)) {
                    fmt::print(stderr, "Unhandled branch in {} at 0x{:08X} to 0x{:08X}\n", name_, address, target);
                    return false;
                }
                fmt::print("[Info] Tail call in {} to 0x{:08X}\n", name_, target);
                if (!call_step(i, target, false, link_counter, cursor, relocation, fields, needs_link_branch)) {
                    return false;
                }
                g_.function_return(context_, number_);
                break;
            }
            if (!translate_delay_slot(i, link_counter, cursor)) {
                return false;
            }
            g_.goto_label(fmt::format("L_{:08X}", target));
            break;
        }
        case InstrId::jal:
            if (!call_step(i, instruction.jump_target(), true, link_counter, cursor, relocation, fields,
                           needs_link_branch)) {
                return false;
            }
            break;
        case InstrId::jr:
            if (instruction.rs() == return_address) {
                if (!translate_delay_slot(i, link_counter, cursor)) {
                    return false;
                }
                g_.function_return(context_, number_);
            } else if (const JumpTableInfo* table = table_with_jr(address)) {
                // The load that filled this register was emitted as an addiu, so it holds the
                // address of the table entry and not the code address, and the switch has to work
                // from that.
                const int entry = jump_register(i, fields.rs);
                if (!translate_delay_slot(i, link_counter, cursor)) {
                    return false;
                }
                g_.jump_table_switch(context_, *table, entry);
                for (std::size_t k = 0; k < table->targets.size(); ++k) {
                    g_.table_case(k, fmt::format("L_{:08X}", table->targets[k]));
                }
                g_.table_default(address, table->address);
                g_.table_end();
            } else {
                // No table matches, so the target is known only at run time: it is called, and
                // when it comes back this function returns as well.
                fmt::print("[Info] Indirect tail call in {}\n", name_);
                const int target = jump_register(i, fields.rs);
                if (!translate_delay_slot(i, link_counter, cursor)) {
                    return false;
                }
                g_.call_by_register(target);
                g_.function_return(context_, number_);
            }
            break;
        case InstrId::jalr: {
            if (instruction.rd() != return_address) {
                fmt::print(stderr, "Invalid return address reg for jalr: f{}\n", instruction.rd());
                return false;
            }
            needs_link_branch = true;
            // Settled before the slot is emitted, so a slot that writes rs cannot change where the
            // call goes.
            const int target = jump_register(i, fields.rs);
            if (!translate_delay_slot(i, link_counter, cursor)) {
                return false;
            }
            g_.call_by_register(target);
            g_.goto_label(fmt::format("after_{}", link_counter));
            break;
        }
        // These write both HI and LO, while a table entry has room for a single output, so they go
        // straight to the generator.
        case InstrId::mult:
        case InstrId::multu:
        case InstrId::div:
        case InstrId::divu:
        case InstrId::dmult:
        case InstrId::dmultu:
        case InstrId::ddiv:
        case InstrId::ddivu: g_.multiply_divide(id, fields.rs, fields.rt); break;
        case InstrId::break_: g_.break_trap(address); break;
        case InstrId::nop: listing_ += '\n'; break;
        case InstrId::mfc0:
        case InstrId::mtc0: {
            const bool read = id == InstrId::mfc0;
            if (instruction.rd() != cop0_status) {
                fmt::print(stderr, "Unhandled cop0 register in {}: {}\n", read ? "mfc0" : "mtc0", instruction.rd());
                return false;
            }
            read ? g_.read_status(fields.rt) : g_.write_status(fields.rt);
            break;
        }
        case InstrId::cfc1:
        case InstrId::ctc1: {
            const bool read = id == InstrId::cfc1;
            if (instruction.rd() != float_control_status) {
                fmt::print(stderr, "Invalid FP control register for {}: {}\n", read ? "cfc1" : "ctc1",
                           instruction.rd());
                return false;
            }
            read ? g_.read_float_control(fields.rt) : g_.write_float_control(fields.rt);
            break;
        }
        default:
            if ((id == InstrId::add || id == InstrId::addu)) {
                // This add forms the address of a jump table entry. Its addend register is
                // reported before the add is emitted, as the result may overwrite that register.
                if (const JumpTableInfo* table = table_with_addu(address)) {
                    g_.table_addend(*table, static_cast<int>(table->addend_register));
                }
            }
            // No instruction appears in more than one of the four tables, so the order of these
            // lookups does not affect the result.
            if (const BinaryEntry* entry = find_binary_operation(id)) {
                const BinaryOperation& operation = entry->operation;
                if (entry->check_float_mode) {
                    float_checks({&operation.output, 1}, operation.operands, entry->check_float_value, fields);
                }
                g_.binary_op(operation, fields);
            } else if (const UnaryEntry* entry = find_unary_operation(id)) {
                const UnaryOperation& operation = entry->operation;
                if (entry->check_float_mode) {
                    float_checks({&operation.output, 1}, {&operation.input, 1}, entry->check_float_value, fields);
                }
                g_.unary_op(operation, fields);
            } else if (const BranchEntry* entry = find_branch_condition(id)) {
                // The condition is opened ahead of the delay slot, so a slot that writes a
                // compared register does not affect it. What is emitted up to end_conditional
                // belongs to the taken branch, the slot's copy included. When the branch is not
                // taken, execution falls through to the slot at its own place in the walk, or past
                // it for a likely branch.
                g_.begin_conditional(entry->condition, fields);
                const bool stepped =
                    entry->link ? call_step(i, instruction.branch_target(), true, link_counter, cursor, relocation,
                                            fields, needs_link_branch)
                                : branch_step(i, instruction.branch_target(), link_counter, cursor, relocation, fields,
                                              needs_link_branch);
                if (!stepped) {
                    return false;
                }
                g_.end_conditional();
                is_likely = entry->likely;
            } else if (const StoreOperation* store = find_store_operation(id)) {
                // Store records have no check flags, so the mode check for the 64-bit float store
                // is made here; swc1 goes without one.
                if (id == InstrId::sdc1) {
                    g_.check_float_mode(fields.ft);
                }
                g_.store_op(*store, fields);
            } else {
                // syscall among them: the mod system has no handler for it.
                fmt::print(stderr, "Unhandled instruction: {}\n", instruction.disassemble());
                return false;
            }
            break;
    }

    // Placed after the whole instruction, so that the return from a call lands behind the slot it
    // has already executed.
    if (emit_link_branch) {
        g_.place_label(fmt::format("after_{}", link_counter));
    }
    return true;
}

}  // namespace

// Returns false without touching the generator when the number is out of range; any other false
// comes from run, after output has begun. The translator lives only for this call.
bool translate_function_to_stream(Generator& emitter, const CodeContext& context, std::size_t function_number,
                                  std::string& listing, StaticFunctionLists& static_functions,
                                  bool tag_reference_relocations) {
    if (function_number >= context.functions.size()) {
        return false;
    }
    FunctionTranslator translator{emitter, context, function_number, listing, static_functions,
                                  tag_reference_relocations};
    return translator.run();
}

}  // namespace N64Vantor
