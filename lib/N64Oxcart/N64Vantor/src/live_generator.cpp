/*
 * Emits x86-64 code for MIPS functions one operation at a time, then places it in executable
 * memory and returns host entry points. begin_function opens a function, the operation methods
 * append to one shared assembler, and end_function resolves the jump table names while the
 * function's labels still exist. finalize_output adds the switch error paths, copies the code out
 * and fills in what needed final addresses. Failures set failed_ or the assembler's error flag,
 * and finalize_output then returns before setting good. Calls of imports and reference symbols
 * start with placeholder targets, which the jump setters overwrite in the finished code.
 */
#include "N64Vantor/live_generator.h"

#include <asmjit/x86.h>
#include <fmt/format.h>

#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "N64Vantor/analysis.h"
#include "N64Vantor/code_context.h"
#include "generator_assembler.h"
#include "host_abi.h"
#include "operands.h"
#include "vantor/register_context.h"

namespace N64Vantor {

namespace x86 = asmjit::x86;
using namespace host_abi;

namespace {

constexpr std::uint64_t import_placeholder = ~std::uint64_t{0};     // -1
constexpr std::uint64_t reference_placeholder = ~std::uint64_t{1};  // -2

// The jump that skips a conditional block: taken when the MIPS condition is false.
std::optional<asmjit::InstId> skip_jump(BinaryKind comparison, bool is_signed) {
    // Each jump is the opposite of its comparison, since it leaves the block out. With left = -1
    // and right = 0, a signed Less uses jge, which is not taken, so the block runs; an unsigned
    // Less uses jae, which is taken because -1 counts as the largest 64-bit value. Kinds with no
    // such jump give nullopt, which begin_conditional turns into a failure.
    switch (comparison) {
        case BinaryKind::Equal: return x86::Inst::kIdJne;
        case BinaryKind::NotEqual: return x86::Inst::kIdJe;
        case BinaryKind::Less: return is_signed ? x86::Inst::kIdJge : x86::Inst::kIdJae;
        case BinaryKind::LessEqual: return is_signed ? x86::Inst::kIdJg : x86::Inst::kIdJa;
        case BinaryKind::Greater: return is_signed ? x86::Inst::kIdJle : x86::Inst::kIdJbe;
        case BinaryKind::GreaterEqual: return is_signed ? x86::Inst::kIdJl : x86::Inst::kIdJb;
        default: return std::nullopt;
    }
}

// An x86-64 add takes at most a 32-bit immediate, sign-extended to 64 bits; a wider value has to
// go through a register.
bool fits_int32(std::int64_t value) { return value >= INT32_MIN && value <= INT32_MAX; }

std::mutex code_write_mutex;  // protection changes of one page must not interleave

// HI, LO and the float condition stay in S3, S4 and S2 within a function. They are taken from the
// context on entry and after every call, and given back to it before every call and return, so
// that callers and callees, and code of other bodies, see the console's values.
void load_carried_registers(x86::Assembler& a) {
    a.mov(S3, hi_slot());
    a.mov(S4, lo_slot());
    // The condition is one byte in the context; zero-extending it clears the rest of S2, and the
    // store writes back just that byte.
    a.movzx(S2.r32(), condition_slot());
}

void store_carried_registers(x86::Assembler& a) {
    a.mov(hi_slot(), S3);
    a.mov(lo_slot(), S4);
    a.mov(condition_slot(), S2.r8());
}

// A call of code that may read or change them, or the console's registers; the argument moves
// clobber cache registers, so the copies are forgotten first.
template <typename EmitCall>
void call_with_carried_registers(x86::Assembler& a, RegisterCache& cache, EmitCall emit_call) {
    // The order matters: the context must hold HI, LO and the condition before the callee runs,
    // and they are read again afterwards because the callee may have changed them there. S2-S4
    // survive the call as host registers, but their values could be stale.
    cache.forget();
    store_carried_registers(a);
    emit_call();
    load_carried_registers(a);
}

}  // namespace

// ---- executable memory ----

ExecutableCode::~ExecutableCode() { release(); }

// The source is left null with size 0, so its destructor releases nothing and the memory keeps a
// single owner.
ExecutableCode::ExecutableCode(ExecutableCode&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

ExecutableCode& ExecutableCode::operator=(ExecutableCode&& other) noexcept {
    // Without this test a self-move would release the very memory it is meant to keep.
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

// The memory starts writable and not executable, so the code has to be copied in before seal(). A
// size of 0 or a failed allocation gives an empty object, which callers detect with valid().
ExecutableCode ExecutableCode::allocate(std::size_t size) {
    ExecutableCode code;
    void* memory = nullptr;
    if (size == 0 || asmjit::VirtMem::alloc(&memory, size, asmjit::VirtMem::MemoryFlags::kAccessRW) != asmjit::kErrorOk) {
        return code;
    }
    code.data_ = static_cast<std::uint8_t*>(memory);
    code.size_ = size;
    return code;
}

bool ExecutableCode::seal() {
    return asmjit::VirtMem::protect(data_, size_, asmjit::VirtMem::MemoryFlags::kAccessRX) == asmjit::kErrorOk;
}

// Overwrites bytes in code that is already sealed. The pages stay executable during the copy, so
// other code on them can still run.
void ExecutableCode::write(void* address, const void* data, std::size_t size) {
    // Only the pages the write touches change protection.
    const std::uintptr_t page_size = asmjit::VirtMem::info().pageSize;
    // Rounds down to a page boundary. With 4096-byte pages, 8 bytes at 0x10FFC give start 0x10000
    // and end 0x11004; the length of 0x1004 reaches into the second page, so both pages change
    // protection.
    const auto start = reinterpret_cast<std::uintptr_t>(address) & ~(page_size - 1);
    const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(address) + size;
    void* const pages = reinterpret_cast<void*>(start);
    std::lock_guard lock{code_write_mutex};
    asmjit::VirtMem::protect(pages, end - start, asmjit::VirtMem::MemoryFlags::kAccessRWX);
    std::memcpy(address, data, size);
    asmjit::VirtMem::protect(pages, end - start, asmjit::VirtMem::MemoryFlags::kAccessRX);
}

// Clears the fields as it frees, so a second release, or the destructor after an explicit one,
// does nothing.
void ExecutableCode::release() {
    if (data_ != nullptr) {
        asmjit::VirtMem::release(std::exchange(data_, nullptr), std::exchange(size_, 0));
    }
}

void LiveGeneratedCode::set_reference_jump(std::size_t index, HostFunction* function) {
    // The recorded address is that of the 8-byte immediate in the call's mov r11, so writing the
    // function's address there redirects the call. The index follows the order in which the
    // reference calls were emitted; at() throws if it is out of range.
    const auto target = reinterpret_cast<std::uint64_t>(function);
    code.write(reference_jumps.at(index).second - executable_offset, &target, sizeof target);
}

void LiveGeneratedCode::set_import_jumps(std::uint64_t import_number, HostFunction* function) {
    const auto target = reinterpret_cast<std::uint64_t>(function);
    // One import may be called from many places, each with its own immediate, so every entry under
    // the number is patched. An import with no calls gives an empty range and nothing is written.
    const auto [first, last] = import_jumps.equal_range(import_number);
    for (auto jump = first; jump != last; ++jump) {
        code.write(jump->second - executable_offset, &target, sizeof target);
    }
}

void GeneratedTrampoline::release() {
    code.release();
    // The entry points into the released memory, so it must not outlive it.
    entry = nullptr;
}

namespace {

// Lays the finished code out in new executable memory; empty on any failure.
ExecutableCode place_code(asmjit::CodeHolder& code) {
    // Flattening gives the sections their offsets and the links between them are then resolved;
    // the total size is read after both.
    if (code.flatten() != asmjit::kErrorOk || code.resolveUnresolvedLinks() != asmjit::kErrorOk) {
        return {};
    }
    const std::size_t size = code.codeSize();
    ExecutableCode memory = ExecutableCode::allocate(size);
    // Relocation needs the final address, so the memory is allocated first. Sealing comes last
    // because the copy needs write access. If a step fails, the destructor of `memory` frees the
    // block on return.
    if (!memory.valid() || code.relocateToBase(reinterpret_cast<std::uint64_t>(memory.data())) != asmjit::kErrorOk ||
        code.copyFlattenedData(memory.data(), size, asmjit::CopySectionFlags::kPadTargetBuffer) != asmjit::kErrorOk ||
        !memory.seal()) {
        return {};
    }
    return memory;
}

}  // namespace

GeneratedTrampoline create_export_trampoline(HostFunctionWithValue* target, std::uint64_t value) {
    AssemblerBase base;
    x86::Assembler a{&base.code};
    const asmjit::Label entry = a.newLabel();
    a.bind(entry);
    // The two arguments stay where they arrived; the value becomes the third, and the target
    // returns straight to our caller.
    a.mov(arguments[2], asmjit::imm(value));
    // r11 is free for the callee to clobber in both calling conventions and carries no argument.
    // Jumping instead of calling leaves the caller's return address on top of the stack, so no
    // frame is needed.
    a.mov(x86::r11, asmjit::imm(reinterpret_cast<const void*>(target)));
    a.jmp(x86::r11);

    GeneratedTrampoline trampoline;
    // Both failure paths return a trampoline whose entry was not set; the entry is filled in once
    // its code is known to be in place.
    if (base.error) {
        return trampoline;
    }
    trampoline.code = place_code(base.code);
    if (trampoline.code.valid()) {
        trampoline.entry = reinterpret_cast<HostFunction*>(trampoline.code.data() + base.code.labelOffsetFromBase(entry));
    }
    return trampoline;
}

// ---- the generator ----

struct LiveGenerator::State {
    // What is needed to report a jump outside its table. The function name is copied because
    // state.function_name will have changed by the time finalize_output emits the stub.
    struct SwitchErrorStub {
        std::uint32_t jr_address;
        std::uint32_t table_address;
        asmjit::Label label;
        std::string function_name;
    };
    // A table whose names have become labels, in entry order. Its storage is filled in
    // finalize_output, when the labels have addresses.
    struct ResolvedTable {
        std::vector<asmjit::Label> labels;
        std::unique_ptr<std::uint64_t[]> storage;
    };

    std::string function_name;
    std::map<std::string, asmjit::Label, std::less<>> labels;         // placed in this function
    std::map<std::string, asmjit::Label, std::less<>> pending_gotos;  // jumped to, not yet placed
    // A label is created by whichever comes first, a call of the function or its body, so
    // functions can call ones that are emitted later.
    std::vector<asmjit::Label> function_labels;                       // by function number
    std::vector<bool> function_begun;
    std::vector<std::size_t> local_calls;  // function numbers called
    // Runs parallel to table_storage: index t in both belongs to the same table of the current
    // function. end_function moves the pair into resolved_tables and empties both.
    std::vector<std::vector<std::string>> table_label_names;
    std::vector<std::unique_ptr<std::uint64_t[]>> table_storage;
    std::vector<ResolvedTable> resolved_tables;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> reference_calls;  // (key, target offset)
    std::unordered_multimap<std::uint64_t, std::uint64_t> import_calls;    // import -> target offset
    std::vector<SwitchErrorStub> switch_error_stubs;
    std::optional<asmjit::Label> open_conditional;
    bool jump_target_held = false;  // on the stack, until the jump after the delay slot takes it
};

LiveGenerator::LiveGenerator(std::size_t function_count, const LiveGeneratorSetup& setup)
    : assembler_(std::make_unique<Assembler>()), setup_(setup), state_(std::make_unique<State>()) {
    // Both vectors get their full size here, and function numbers are checked against it later.
    // The labels start invalid, meaning neither called nor begun.
    state_->function_labels.resize(function_count);
    state_->function_begun.resize(function_count, false);
}

LiveGenerator::~LiveGenerator() = default;

void LiveGenerator::begin_function(std::string_view name, std::size_t function_number) {
    State& state = *state_;
    // A number out of range or a second body for the same function fails the generation, as a
    // label can be bound only once.
    if (function_number >= state.function_labels.size() || state.function_begun[function_number]) {
        failed_ = true;
        return;
    }
    x86::Assembler& a = assembler_->a;
    state.function_name = name;
    asmjit::Label& entry = state.function_labels[function_number];
    // An earlier call_local may have created the label already; binding that same one is what
    // completes the call.
    if (!entry.isValid()) {
        entry = a.newLabel();
    }
    // Entries are call targets: aligned like the compiler's own functions.
    a.align(asmjit::AlignMode::kCode, 16);
    a.bind(entry);
    state.function_begun[function_number] = true;
    assembler_->cache.forget();
    enter_generated_function(a);
    // This has to follow the prologue, which saves the caller's S2-S4 before they are overwritten
    // here. The entry hook comes after it because a hook call first stores these registers to the
    // context.
    load_carried_registers(a);
    if (const auto hook = setup_.entry_hooks.find(function_number); hook != setup_.entry_hooks.end()) {
        emit_hook_call(hook->second);
    }
}

void LiveGenerator::emit_hook_call(std::uint64_t slot) {
    x86::Assembler& a = assembler_->a;
    call_with_carried_registers(a, assembler_->cache, [&] {
        pass_rdram_and_context(a);
        a.mov(arguments[2], asmjit::imm(slot));
        call_absolute(a, reinterpret_cast<const void*>(setup_.run_hook));
    });
}

void LiveGenerator::function_return(const CodeContext&, std::size_t function_number) {
    // The hook runs while the frame still exists. Its call reloads HI, LO and the condition, so
    // changes it makes to them in the context are carried into the final store below.
    if (const auto hook = setup_.return_hooks.find(function_number); hook != setup_.return_hooks.end()) {
        emit_hook_call(hook->second);
    }
    store_carried_registers(assembler_->a);
    leave_generated_function(assembler_->a);
    assembler_->cache.forget();
}

void LiveGenerator::end_function() {
    State& state = *state_;
    // A name left here was jumped to but not placed in this function, so its jump has no
    // destination.
    if (!state.pending_gotos.empty()) {
        failed_ = true;
    }
    // Names must be looked up before the labels are cleared, since the next function starts with
    // an empty set. A target that was not placed in this function fails the generation.
    for (std::size_t t = 0; t < state.table_label_names.size(); ++t) {
        State::ResolvedTable resolved;
        for (const std::string& name : state.table_label_names[t]) {
            const auto label = state.labels.find(name);
            if (label == state.labels.end()) {
                failed_ = true;
                break;
            }
            resolved.labels.push_back(label->second);
        }
        // Moving the pointer keeps the array at its heap address, which the emitted switch already
        // contains as an immediate.
        resolved.storage = std::move(state.table_storage[t]);
        state.resolved_tables.push_back(std::move(resolved));
    }
    state.table_label_names.clear();
    state.table_storage.clear();
    state.labels.clear();
    state.pending_gotos.clear();
    if (state.open_conditional) {
        failed_ = true;  // a block left open would close inside the next function
        state.open_conditional.reset();
    }
    if (state.jump_target_held) {
        failed_ = true;  // the stack would stay one slot deeper
        state.jump_target_held = false;
    }
}

// The value stays on the stack while the delay slot runs: 16 bytes keep calls from the slot
// aligned, and it sits above the shadow space those calls may use.
void LiveGenerator::hold_jump_target(int reg) {
    State& state = *state_;
    if (state.jump_target_held || reg <= 0) {
        failed_ = true;
        return;
    }
    x86::Assembler& a = assembler_->a;
    a.sub(x86::rsp, 16);
    // The register is read before the delay slot is emitted, so a slot that changes it does not
    // alter the jump's target.
    load_operand(a, R0, assembler_->cache.read(reg));
    a.mov(x86::qword_ptr(x86::rsp, shadow_space), R0);
    state.jump_target_held = true;
}

void LiveGenerator::load_jump_register(int reg) {
    State& state = *state_;
    x86::Assembler& a = assembler_->a;
    // Takes back the value saved by hold_jump_target and returns its 16 bytes of stack. This must
    // happen before the jump leaves this code, or the epilogue would pop the wrong slots.
    if (reg == held_jump_target) {
        if (!state.jump_target_held) {
            failed_ = true;
            return;
        }
        a.mov(R0, x86::qword_ptr(x86::rsp, shadow_space));
        a.add(x86::rsp, 16);
        state.jump_target_held = false;
    } else if (reg == 0) {
        // Register 0 reads as zero; clearing the low 32 bits clears the upper half too.
        a.xor_(R0.r32(), R0.r32());
    } else {
        load_operand(a, R0, assembler_->cache.read(reg));
    }
}

void LiveGenerator::goto_label(std::string_view name) {
    State& state = *state_;
    x86::Assembler& a = assembler_->a;
    assembler_->cache.forget();  // what follows is reached only through a label
    if (const auto placed = state.labels.find(name); placed != state.labels.end()) {
        a.jmp(placed->second);
        return;
    }
    // All forward jumps to one name share one unbound label, so place_label resolves them together
    // with a single bind.
    auto pending = state.pending_gotos.find(name);
    if (pending == state.pending_gotos.end()) {
        pending = state.pending_gotos.emplace(std::string{name}, a.newLabel()).first;
    }
    a.jmp(pending->second);
}

void LiveGenerator::place_label(std::string_view name) {
    State& state = *state_;
    if (state.labels.contains(name)) {
        return;  // a label placed twice keeps its first place
    }
    x86::Assembler& a = assembler_->a;
    assembler_->cache.forget();  // jumps arrive with other values in the cache registers
    asmjit::Label label;
    if (const auto pending = state.pending_gotos.find(name); pending != state.pending_gotos.end()) {
        label = pending->second;
        state.pending_gotos.erase(pending);
    } else {
        label = a.newLabel();
    }
    a.bind(label);
    state.labels.emplace(std::string{name}, label);
}

void LiveGenerator::begin_conditional(const BranchCondition& condition, const InstructionFields& fields) {
    State& state = *state_;
    if (state.open_conditional) {
        failed_ = true;  // blocks do not nest
        return;
    }
    // Only the left operand may have a modifier, and only Signed64, which picks the signed jumps
    // below. Anything else is refused rather than compared wrongly.
    const bool modifiers_fit =
        (condition.modifiers[0] == UnaryKind::None || condition.modifiers[0] == UnaryKind::Signed64) &&
        condition.modifiers[1] == UnaryKind::None;
    const std::optional<asmjit::InstId> jump =
        skip_jump(condition.comparison, condition.modifiers[0] == UnaryKind::Signed64);
    const std::optional<Operand> left = assembler_->cache.read(condition.operands[0], fields);
    const std::optional<Operand> right = assembler_->cache.read(condition.operands[1], fields);
    if (!modifiers_fit || !jump || !left || !right || is_word_float(condition.operands[0]) ||
        is_word_float(condition.operands[1]) || fields.relocation_type != 0) {
        failed_ = true;
        return;
    }

    x86::Assembler& a = assembler_->a;
    // x86 compares a register with a register, memory or a 32-bit value.
    x86::Gp first = R0;
    // A left operand already in a register is compared there; memory and constants are first
    // brought into R0.
    if (const x86::Gp* reg = std::get_if<x86::Gp>(&*left)) {
        first = *reg;
    } else if (const x86::Mem* slot = std::get_if<x86::Mem>(&*left)) {
        a.mov(R0, *slot);
    } else {
        a.mov(R0, asmjit::imm(std::get<std::int64_t>(*left)));
    }
    if (const x86::Gp* reg = std::get_if<x86::Gp>(&*right)) {
        a.cmp(first, *reg);
    } else if (const x86::Mem* slot = std::get_if<x86::Mem>(&*right)) {
        a.cmp(first, *slot);
    } else {
        a.cmp(first, asmjit::imm(std::get<std::int64_t>(*right)));
    }
    const asmjit::Label skip = a.newLabel();
    // The jump goes past the block, to where end_conditional binds the label. Register copies stay
    // valid inside the block, which is entered by falling through from here.
    a.emit(*jump, skip);
    state.open_conditional = skip;
}

void LiveGenerator::end_conditional() {
    State& state = *state_;
    if (!state.open_conditional) {
        failed_ = true;
        return;
    }
    assembler_->a.bind(*state.open_conditional);
    state.open_conditional.reset();
    assembler_->cache.forget();  // the block may have changed what the skipping path did not
}

void LiveGenerator::jump_table_switch(const CodeContext& context, const JumpTableInfo& table, int reg) {
    State& state = *state_;
    x86::Assembler& a = assembler_->a;
    const std::size_t count = table.targets.size();
    if (table.section >= context.sections.size() || count == 0) {
        failed_ = true;
        return;
    }

    // Targets are kept as label names, such as L_80001000 for 0x80001000, because many of those
    // labels are not placed yet. end_function looks them up.
    std::vector<std::string> names;
    names.reserve(count);
    for (const std::uint32_t target : table.targets) {
        names.push_back(fmt::format("L_{:08X}", target));
    }
    // The array is allocated now because its address goes into the code below; the host addresses
    // that fill it are known only in finalize_output.
    auto storage = std::make_unique<std::uint64_t[]>(count);

    load_jump_register(reg);
    // R0 = the entry's byte offset within the table.
    const CodeSection& section = context.sections[table.section];
    if (section.relocatable) {
        std::uint64_t index = table.section;
        // With a map, the section's number is translated first and its low 16 bits index the
        // address array; an empty map means the number is used as it is.
        if (!setup_.section_index_map.empty()) {
            if (table.section >= setup_.section_index_map.size()) {
                failed_ = true;
                return;
            }
            index = setup_.section_index_map[table.section] & 0xFFFF;
        }
        if (setup_.local_section_addresses == nullptr) {
            failed_ = true;
            return;
        }
        // The section's address is read when the switch runs, so the code follows wherever the
        // section is loaded then. For a section with vram 0x80100000 and a table at 0x80100040,
        // the offset is 0x40; loaded at 0x80200000, the table is found at 0x80200040.
        a.mov(R1, asmjit::imm(setup_.local_section_addresses + index));
        a.movsxd(R1, x86::dword_ptr(R1));
        const std::int64_t offset = std::int64_t{table.address} - std::int64_t{section.vram};
        if (offset != 0) {
            if (fits_int32(offset)) {
                a.add(R1, asmjit::imm(offset));
            } else {
                a.mov(R2, asmjit::imm(offset));
                a.add(R1, R2);
            }
        }
        a.sub(R0, R1);
    } else {
        // The cast makes the immediate sign-extend to 64 bits, matching a sign-extended console
        // address in R0: 0xFFFFFFFF80001008 less a table at 0x80001000 leaves 8.
        a.sub(R0, asmjit::imm(static_cast<std::int32_t>(table.address)));
    }
    // Unsigned, so an address below the table fails too.
    const asmjit::Label out_of_bounds = a.newLabel();
    // The limit is in bytes. With 5 entries it is 20: offset 8 passes, 20 fails, and -4 fails as a
    // huge unsigned value.
    a.cmp(R0, asmjit::imm(4 * count));
    a.jae(out_of_bounds);
    state.switch_error_stubs.push_back({table.jr_address, table.address, out_of_bounds, state.function_name});
    // A 4-byte console entry becomes an 8-byte host entry.
    a.mov(R1, asmjit::imm(storage.get()));
    // The index is shifted left by 1, that is doubled: console offset 8, the third entry, reads
    // the host address at byte 16.
    a.jmp(x86::qword_ptr(R1, R0, 1));
    assembler_->cache.forget();

    state.table_label_names.push_back(std::move(names));
    state.table_storage.push_back(std::move(storage));
}

void LiveGenerator::emit_lookup_call() {
    // R0 holds the console address.
    x86::Assembler& a = assembler_->a;
    // The lookup is a host call too and may clobber rsi and rdi, so the copies go before it. HI,
    // LO and the condition need no store here, as they sit in callee-saved registers.
    assembler_->cache.forget();
    move_arguments(a, {R0});
    call_absolute(a, reinterpret_cast<const void*>(setup_.get_function));
    // R3 is neither of the first two argument registers in either convention, so the function
    // found survives pass_rdram_and_context.
    a.mov(R3, R0);
    call_with_carried_registers(a, assembler_->cache, [&] {
        pass_rdram_and_context(a);
        a.call(R3);
    });
}

void LiveGenerator::call_by_lookup(std::uint32_t address) {
    assembler_->a.mov(R0.r32(), asmjit::imm(address));
    emit_lookup_call();
}

void LiveGenerator::call_by_register(int reg) {
    load_jump_register(reg);  // get_function takes the low 32 bits
    emit_lookup_call();
}

void LiveGenerator::call_local(const CodeContext&, std::size_t function_number) {
    State& state = *state_;
    if (function_number >= state.function_labels.size()) {
        failed_ = true;
        return;
    }
    x86::Assembler& a = assembler_->a;
    asmjit::Label& entry = state.function_labels[function_number];
    if (!entry.isValid()) {
        entry = a.newLabel();
    }
    call_with_carried_registers(a, assembler_->cache, [&] {
        pass_rdram_and_context(a);
        a.call(entry);
    });
    // Recorded so that finalize_output can refuse a call of a function whose body was not emitted.
    state.local_calls.push_back(function_number);
}

void LiveGenerator::call_reference(const CodeContext&, std::uint16_t section, std::size_t symbol,
                                   std::uint32_t target_offset) {
    State& state = *state_;
    x86::Assembler& a = assembler_->a;
    call_with_carried_registers(a, assembler_->cache, [&] {
        pass_rdram_and_context(a);
        if (section == import_section) {
            state.import_calls.emplace(symbol, call_patchable(a, import_placeholder));
        } else {
            // The key packs the offset above the section: offset 0x120 in section 3 gives
            // 0x0000012000000003. The offset that call_patchable returns is relative to the
            // section and becomes an address in finalize_output.
            const std::uint64_t key = (std::uint64_t{target_offset} << 32) | section;
            state.reference_calls.emplace_back(key, call_patchable(a, reference_placeholder));
        }
    });
}

// A call by name has no form here, so meeting one fails the whole generation.
void LiveGenerator::call_named(std::string_view) { failed_ = true; }

void LiveGenerator::call_event(std::uint32_t event_number) {
    x86::Assembler& a = assembler_->a;
    call_with_carried_registers(a, assembler_->cache, [&] {
        pass_rdram_and_context(a);
        // The event number is made global when the code is generated, by adding the first index
        // from the setup; a later change of that index would not reach this code.
        a.mov(arguments[2].r32(), asmjit::imm(event_number + setup_.first_event_index));
        call_absolute(a, reinterpret_cast<const void*>(setup_.trigger_event));
    });
}

void LiveGenerator::system_call(std::uint32_t instruction_address) {
    if (setup_.system_call == nullptr) {
        failed_ = true;  // a call of no handler would jump to address 0
        return;
    }
    x86::Assembler& a = assembler_->a;
    call_with_carried_registers(a, assembler_->cache, [&] {
        pass_rdram_and_context(a);
        a.mov(arguments[2].r32(), asmjit::imm(instruction_address));
        call_absolute(a, reinterpret_cast<const void*>(setup_.system_call));
    });
}

void LiveGenerator::break_trap(std::uint32_t instruction_address) {
    x86::Assembler& a = assembler_->a;
    // The callee gets just the instruction address, not the context, so HI, LO and the condition
    // are not stored; S2-S4 keep them across the call.
    assembler_->cache.forget();
    a.mov(R0.r32(), asmjit::imm(instruction_address));
    move_arguments(a, {R0});
    call_absolute(a, reinterpret_cast<const void*>(setup_.do_break));
}

void LiveGenerator::pause_thread() {
    x86::Assembler& a = assembler_->a;
    assembler_->cache.forget();
    a.lea(arguments[0], rdram_base());
    call_absolute(a, reinterpret_cast<const void*>(setup_.park));
}

LiveGeneratedCode LiveGenerator::finalize_output() {
    LiveGeneratedCode result;
    // A successful run gives up the assembler, so a second call ends here with an empty result.
    if (!assembler_ || failed_ || assembler_->error) {
        return result;
    }
    State& state = *state_;
    // An entry label that was called but not bound has no address, so the code cannot be placed.
    for (const std::size_t called : state.local_calls) {
        if (!state.function_begun[called]) {
            return result;
        }
    }

    x86::Assembler& a = assembler_->a;
    if (!state.switch_error_stubs.empty()) {
        const asmjit::Label after_error = a.newLabel();
        for (const State::SwitchErrorStub& stub : state.switch_error_stubs) {
            a.bind(stub.label);
            // The code holds a raw pointer to this copy of the name, so result.names must own it
            // for as long as the code can run.
            auto name = std::make_unique<char[]>(stub.function_name.size() + 1);
            std::memcpy(name.get(), stub.function_name.c_str(), stub.function_name.size() + 1);
            a.mov(R0, asmjit::imm(name.get()));
            a.mov(R1.r32(), asmjit::imm(stub.jr_address));
            a.mov(R2.r32(), asmjit::imm(stub.table_address));
            // On System V these moves are rax to rdi, rdx to rsi and r8 to rdx. rdx is both a
            // source and a destination, so move_arguments emits rdx to rsi before it overwrites
            // rdx.
            move_arguments(a, {R0, R1, R2});
            call_absolute(a, reinterpret_cast<const void*>(setup_.switch_error));
            a.jmp(after_error);
            result.names.push_back(std::move(name));
        }
        // If switch_error returns, the stubs leave through one shared epilogue. That works because
        // each function has the same frame and a held jump target was popped before the bounds
        // check.
        a.bind(after_error);
        leave_generated_function(a);
        state.switch_error_stubs.clear();
    }
    // Checked again because emitting the stubs may itself have raised an assembler error.
    if (assembler_->error) {
        result.names.clear();
        return result;
    }

    asmjit::CodeHolder& code = assembler_->code;
    result.code = place_code(code);
    if (!result.code.valid()) {
        result.names.clear();
        return result;
    }
    std::uint8_t* const base = result.code.data();
    // Offsets recorded by call_patchable count from the start of the text section and need this
    // added; labelOffsetFromBase already counts from the base of the code.
    const std::uint64_t text_offset = code.textSection()->offset();
    result.code_size = result.code.size();

    result.functions.reserve(state.function_labels.size());
    // Numbers without a body get a null pointer, so an index into functions remains the function
    // number.
    for (std::size_t n = 0; n < state.function_labels.size(); ++n) {
        result.functions.push_back(
            state.function_begun[n]
                ? reinterpret_cast<HostFunction*>(base + code.labelOffsetFromBase(state.function_labels[n]))
                : nullptr);
    }
    state.function_labels.clear();
    for (const auto& [key, offset] : state.reference_calls) {
        result.reference_jumps.emplace_back(key, base + text_offset + offset);
    }
    state.reference_calls.clear();
    result.import_jumps.reserve(state.import_calls.size());
    for (const auto& [import_number, offset] : state.import_calls) {
        result.import_jumps.emplace(import_number, base + text_offset + offset);
    }
    state.import_calls.clear();
    for (State::ResolvedTable& table : state.resolved_tables) {
        for (std::size_t i = 0; i < table.labels.size(); ++i) {
            // The code reads these entries through the pointer embedded earlier, so they must be
            // filled before any switch runs. The storage then passes to the result, which keeps it
            // alive beside the code.
            table.storage[i] = reinterpret_cast<std::uint64_t>(base + code.labelOffsetFromBase(table.labels[i]));
        }
        result.tables.push_back(std::move(table.storage));
    }
    state.resolved_tables.clear();

    result.executable_offset = 0;
    // Dropped only after the last label lookup, which needs its code holder. The operation methods
    // use assembler_ without a check, so nothing more may be emitted through this generator.
    assembler_.reset();
    failed_ = false;
    result.good = true;
    return result;
}

}  // namespace N64Vantor
