#pragma once

// The live code generator: x86-64 code for a body of MIPS functions, written as the function
// translation walks them, then finished into executable memory whose calls out of the body the
// mod's code handle patches.
//
// Every generated function has the signature of a translated game function, (RDRAM base,
// register context). Within it the console's registers stay in the `RegisterContext`; five
// callee-saved host registers hold the RDRAM base plus 0x80000000 (S0), the context (S1), the
// float condition (S2), HI (S3) and LO (S4), which live only within one function.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "N64Vantor/generator.h"

namespace vantor {
struct RegisterContext;
}

namespace N64Vantor {

// The same type as `vantor::GameFunction`.
using HostFunction = void(std::uint8_t* rdram, vantor::RegisterContext* ctx);
// A host function with a value bound in by a trampoline.
using HostFunctionWithValue = void(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint64_t value);

// What the code handle hands to the generator; copied when the generator is made.
struct LiveGeneratorSetup {
    std::uint32_t first_event_index = 0;  // added to every event number of the mod
    void (*status_write)(vantor::RegisterContext* ctx, std::uint32_t value) = nullptr;
    std::int64_t (*status_read)(vantor::RegisterContext* ctx) = nullptr;
    void (*switch_error)(const char* function_name, std::uint32_t address, std::uint32_t jump_table) = nullptr;
    void (*do_break)(std::uint32_t address) = nullptr;
    HostFunction* (*get_function)(std::uint32_t address) = nullptr;
    void (*system_call)(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t address) = nullptr;
    void (*park)(std::uint8_t* rdram) = nullptr;
    void (*trigger_event)(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t event_index) = nullptr;
    const std::int32_t* reference_section_addresses = nullptr;  // one load address per game section
    const std::int32_t* local_section_addresses = nullptr;      // one per section of the translated code
    HostFunctionWithValue* run_hook = nullptr;                  // (RDRAM base, context, hook slot)
    std::unordered_map<std::uint64_t, std::uint64_t> entry_hooks;   // function number -> hook slot
    std::unordered_map<std::uint64_t, std::uint64_t> return_hooks;  // function number -> hook slot
    // When not empty, entry s (its low 16 bits) is the index into `local_section_addresses` of
    // section s; when empty, section s uses index s.
    std::vector<std::uint64_t> section_index_map;
};

// Executable memory owned by its holder. It is written where it runs: every write makes the
// pages read-write-execute for its duration, so code that other threads may be running never
// loses execute permission.
class ExecutableCode {
public:
    ExecutableCode() = default;
    ~ExecutableCode();
    ExecutableCode(ExecutableCode&& other) noexcept;
    ExecutableCode& operator=(ExecutableCode&& other) noexcept;
    ExecutableCode(const ExecutableCode&) = delete;
    ExecutableCode& operator=(const ExecutableCode&) = delete;

    // Read-write memory of `size` bytes, to be filled and then sealed; empty when the system
    // refuses.
    static ExecutableCode allocate(std::size_t size);
    // From now on read and execute only (but for `write`). False when the system refuses.
    bool seal();
    // Copies `size` bytes to `address`, which must lie inside the block.
    void write(void* address, const void* data, std::size_t size);
    void release();

    std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    bool valid() const { return data_ != nullptr; }

private:
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

// The result of `LiveGenerator::finalize_output`; moved, never copied.
struct LiveGeneratedCode {
    bool good = false;
    std::vector<std::unique_ptr<char[]>> names;           // function names handed to switch_error
    std::vector<std::unique_ptr<std::uint64_t[]>> tables;  // jump tables of host code addresses
    ExecutableCode code;
    std::size_t code_size = 0;
    std::vector<HostFunction*> functions;  // by function number; null for one never begun
    // (key, address of the call's 64-bit target) in emission order; the key holds the game
    // section number (signed 16-bit) in its low 16 bits and the offset within it in its high 32.
    std::vector<std::pair<std::uint64_t, std::uint8_t*>> reference_jumps;
    std::unordered_multimap<std::uint64_t, std::uint8_t*> import_jumps;  // import number -> target
    // From a target's writable address to its executable one; 0, as code is written in place.
    std::ptrdiff_t executable_offset = 0;

    std::size_t count_reference_jumps() const { return reference_jumps.size(); }
    std::uint64_t get_reference_jump_target(std::size_t index) const { return reference_jumps.at(index).first; }
    void set_reference_jump(std::size_t index, HostFunction* function);
    // Every call recorded under the import; an import never called changes nothing.
    void set_import_jumps(std::uint64_t import_number, HostFunction* function);
};

struct GeneratedTrampoline {
    ExecutableCode code;
    HostFunction* entry = nullptr;

    void release();
};

// Generates a function that, called as (rdram, ctx), tail-calls target(rdram, ctx, value); empty
// when no executable memory could be had.
GeneratedTrampoline create_export_trampoline(HostFunctionWithValue* target, std::uint64_t value);

// One per body of code. Operations that meet input they cannot translate set `failed` and emit
// nothing more for it; `finalize_output` then yields `good` false. The data operations give the
// console's results, the float-to-integer conversions through the helpers of
// vantor/console_math.h.
class LiveGenerator final : public Generator {
public:
    LiveGenerator(std::size_t function_count, const LiveGeneratorSetup& setup);
    ~LiveGenerator() override;
    LiveGenerator(const LiveGenerator&) = delete;
    LiveGenerator& operator=(const LiveGenerator&) = delete;

    // Binds the calls between functions, the jump tables and the switch-error stubs, and makes
    // the code executable. Called once, after the last function (also after a failure).
    LiveGeneratedCode finalize_output();
    bool failed() const { return failed_; }

    void binary_op(const BinaryOperation& operation, const InstructionFields& fields) override;
    void unary_op(const UnaryOperation& operation, const InstructionFields& fields) override;
    void store_op(const StoreOperation& operation, const InstructionFields& fields) override;
    void begin_function(std::string_view name, std::size_t function_number) override;
    void end_function() override;
    void call_by_lookup(std::uint32_t address) override;
    void call_by_register(int reg) override;
    void call_reference(const CodeContext& context, std::uint16_t section, std::size_t symbol,
                        std::uint32_t target_offset) override;
    void call_local(const CodeContext& context, std::size_t function_number) override;
    void call_named(std::string_view name) override;
    void goto_label(std::string_view name) override;
    void place_label(std::string_view name) override;
    void table_addend(const JumpTableInfo&, int) override {}
    void begin_conditional(const BranchCondition& condition, const InstructionFields& fields) override;
    void end_conditional() override;
    void jump_table_switch(const CodeContext& context, const JumpTableInfo& table, int reg) override;
    void table_case(std::size_t, std::string_view) override {}
    void table_default(std::uint32_t, std::uint32_t) override {}
    void table_end() override {}
    void function_return(const CodeContext& context, std::size_t function_number) override;
    void check_float_mode(int) override {}
    void check_float_value(int, bool) override {}
    void read_status(int reg) override;
    void write_status(int reg) override;
    void read_float_control(int reg) override;
    void write_float_control(int reg) override;
    void multiply_divide(InstrId instruction, int rs, int rt) override;
    void system_call(std::uint32_t instruction_address) override;
    void break_trap(std::uint32_t instruction_address) override;
    void pause_thread() override;
    void call_event(std::uint32_t event_number) override;
    void annotate(std::string_view) override {}
    void hold_jump_target(int reg) override;
    bool wants_annotations() const override { return false; }

private:
    struct Assembler;
    struct State;

    void emit_hook_call(std::uint64_t slot);
    void emit_lookup_call();
    // R0 = integer register `reg` (64-bit), or the value `hold_jump_target` kept.
    void load_jump_register(int reg);

    std::unique_ptr<Assembler> assembler_;  // released by a successful finalize_output
    LiveGeneratorSetup setup_;
    std::unique_ptr<State> state_;
    bool failed_ = false;
};

}  // namespace N64Vantor
