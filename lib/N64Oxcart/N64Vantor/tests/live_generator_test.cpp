// The live generator driven directly, without MIPS: control flow, calls, jump tables, runtime
// calls and patching, each run on a register context.

#include "N64Vantor/live_generator.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "N64Vantor/analysis.h"
#include "N64Vantor/code_context.h"
#include "vantor/register_context.h"
#include "vantor/translated_code.h"

#include "testsupport/standard_streams.h"

namespace {

using N64Vantor::BinaryKind;
using N64Vantor::BranchCondition;
using N64Vantor::InstructionFields;
using N64Vantor::LiveGeneratedCode;
using N64Vantor::LiveGenerator;
using N64Vantor::LiveGeneratorSetup;
using N64Vantor::OperandKind;
using N64Vantor::UnaryKind;
using vantor::RegisterContext;

// What the host functions that generated code called saw, in order.
struct Call {
    // A callee's name, or "wrong arguments" when record finds a mismatch. Putting the mismatch in
    // the text makes an ordinary comparison of call lists catch it too.
    std::string what;
    // The zero default lets expected lists write {"a"} for a marker, since the markers record 0.
    std::uint64_t value = 0;
    // Lets EXPECT_EQ compare whole vectors of calls, so a missing, extra or reordered call fails a
    // test.
    bool operator==(const Call&) const = default;
};
// Global because generated code reaches the host through plain function pointers, which cannot
// carry a fixture. The fixture constructor clears it, and a test that runs code several times has
// to clear it between runs.
std::vector<Call> calls;
// Set by the fixture constructor together with expected_ctx, before any generated code runs.
// Record compares addresses, not contents.
std::uint8_t* expected_rdram = nullptr;
RegisterContext* expected_ctx = nullptr;

// Appends rather than asserts, so a bad call shows up in its place in the sequence when the test
// compares the list.
void record(const char* what, std::uint64_t value, std::uint8_t* rdram, RegisterContext* ctx) {
    // A callee that got the wrong base or context records so.
    calls.push_back({rdram == expected_rdram && ctx == expected_ctx ? what : "wrong arguments", value});
}

// Counts down r4 and records it.
void step(std::uint8_t* rdram, RegisterContext* ctx) { record("step", static_cast<std::uint64_t>(ctx->r4--), rdram, ctx); }
void mark_a(std::uint8_t* rdram, RegisterContext* ctx) { record("a", 0, rdram, ctx); }
void mark_b(std::uint8_t* rdram, RegisterContext* ctx) { record("b", 0, rdram, ctx); }
void mark_c(std::uint8_t* rdram, RegisterContext* ctx) { record("c", 0, rdram, ctx); }
void run_hook(std::uint8_t* rdram, RegisterContext* ctx, std::uint64_t slot) { record("hook", slot, rdram, ctx); }
void trigger_event(std::uint8_t* rdram, RegisterContext* ctx, std::uint32_t event) { record("event", event, rdram, ctx); }
// The generated code passes only the memory base here, so expected_ctx is filled in to make the
// context half of the check hold. Only the base is really tested.
void park(std::uint8_t* rdram) { record("park", 0, rdram, expected_ctx); }
void system_call(std::uint8_t* rdram, RegisterContext* ctx, std::uint32_t address) { record("syscall", address, rdram, ctx); }
// Receives neither base nor context, so it appends directly instead of going through record. It
// returns mark_b for each address, so a lookup followed by the call of its result reads as
// "lookup" with the address, then "b".
N64Vantor::HostFunction* looked_up(std::uint32_t address) {
    calls.push_back({"lookup", address});
    return mark_b;
}

// Entry 0 belongs to the one section the fixture creates and is where the relocated jump table
// case places it. Static storage keeps the array alive for every setup that refers to it.
constexpr std::int32_t local_section_addresses[] = {static_cast<std::int32_t>(0x81000000)};

// Wires the runtime entry points to the recorders above, but keeps the real switch_error and
// do_break, since the tests of those two expect the process to exit.
LiveGeneratorSetup test_setup() {
    LiveGeneratorSetup setup;
    // A nonzero base makes the addition visible: event 3 of the generated code has to arrive at
    // trigger_event as 13.
    setup.first_event_index = 10;
    setup.switch_error = vantor::switch_error;
    setup.do_break = vantor::do_break;
    setup.get_function = looked_up;
    setup.system_call = system_call;
    setup.park = park;
    setup.trigger_event = trigger_event;
    setup.local_section_addresses = local_section_addresses;
    setup.run_hook = run_hook;
    return setup;
}

// Builds "rs comparison rt". The modifier goes on the first operand only; Signed64 there selects
// the signed ordering, so -1 is less than 0 with it and greater without it.
BranchCondition compare(BinaryKind comparison, UnaryKind modifier = UnaryKind::None) {
    BranchCondition condition;
    condition.comparison = comparison;
    condition.modifiers[0] = modifier;
    condition.operands[0] = OperandKind::Rs;
    condition.operands[1] = OperandKind::Rt;
    return condition;
}

// The remaining fields keep their defaults. An rt of 0 names the zero register, which is how the
// tests write a comparison with zero.
InstructionFields registers(int rs, int rt) {
    InstructionFields fields;
    fields.rs = rs;
    fields.rt = rt;
    return fields;
}

std::string fmt_hex(std::uint32_t value) {
    // Eight digits and the terminator; a 32-bit value cannot need more.
    char text[9];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

// The faults report on standard output, which the dying child joins to standard error.
using testsupport::join_standard_output_to_error;

// Holds the memory and registers that generated code runs on, and helpers for the usual cycle:
// emit a body, finish it, run it, then compare the recorded calls. The framework builds a new
// fixture for each test, so register and call state does not carry over between tests.
class LiveGeneration : public ::testing::Test {
protected:
    LiveGeneration() {
        vantor::reset_register_context(ctx);
        expected_rdram = rdram.data();
        expected_ctx = &ctx;
        calls.clear();
        // The generator calls below refer to section 0, so it has to exist before any of them is
        // made.
        context.sections.resize(1);
    }

    // Binds import k to the k-th marker: 0 step, 1 a, 2 b, 3 c.
    static void bind_markers(LiveGeneratedCode& code) {
        // Works on finished code only, because the jumps are patched in place. An import the code
        // does not call is simply left without effect, so all four can be bound whatever the body
        // uses.
        code.set_import_jumps(0, step);
        code.set_import_jumps(1, mark_a);
        code.set_import_jumps(2, mark_b);
        code.set_import_jumps(3, mark_c);
    }

    // Returns from function 0, ends it and finishes the code with the markers bound.
    LiveGeneratedCode finish(LiveGenerator& generator) {
        // Suited to generators whose last open function is index 0. The return has to be emitted
        // before the function ends, and the binding has to follow finalize_output, which produces
        // the code to patch.
        generator.function_return(context, 0);
        generator.end_function();
        LiveGeneratedCode code = generator.finalize_output();
        bind_markers(code);
        return code;
    }

    void call_import(LiveGenerator& generator, std::size_t import) {
        // The special section number marks the callee as an import, so the index alone identifies
        // it and the offset is left at 0.
        generator.call_reference(context, N64Vantor::import_section, import, 0);
    }

    void run(const LiveGeneratedCode& code, std::size_t function = 0) {
        // A failed ASSERT leaves only this helper; the calling test goes on to its own
        // expectations, which then fail as well because nothing was run.
        ASSERT_TRUE(code.good);
        ASSERT_NE(code.functions.at(function), nullptr);
        code.functions[function](rdram.data(), &ctx);
    }

    // Passed as the memory base of each run. The recorders identify it by its address.
    std::array<std::uint8_t, 64> rdram{};
    RegisterContext ctx{};
    N64Vantor::CodeContext context;
};

// Covers both jump directions: a goto to a label already placed and one to a label placed later.
// With r4 = 3 the body runs three times, and the import after the loop must not be recorded.
TEST_F(LiveGeneration, a_backward_goto_under_a_conditional_loops_and_a_forward_goto_skips) {
    LiveGenerator generator{1, test_setup()};
    generator.begin_function("loop", 0);
    generator.place_label("top");
    call_import(generator, 0);  // step: r4 -= 1
    // Taken while r4 is not zero. Step has already lowered r4 in the context, so the comparison
    // has to see the new value: 3 becomes 2, then 1, then 0, which ends the loop.
    generator.begin_conditional(compare(BinaryKind::NotEqual), registers(4, 0));
    generator.goto_label("top");
    generator.end_conditional();
    generator.goto_label("done");
    call_import(generator, 1);  // skipped
    generator.place_label("done");
    LiveGeneratedCode code = finish(generator);

    ctx.r4 = 3;
    run(code);
    EXPECT_EQ(calls, (std::vector<Call>{{"step", 3}, {"step", 2}, {"step", 1}}));
    EXPECT_EQ(ctx.r4, 0);
}

TEST_F(LiveGeneration, two_conditionals_in_a_row_each_guard_their_own_block) {
    struct Case {
        BinaryKind comparison;
        UnaryKind modifier;
        std::int64_t r5, r6;
        bool first_runs;  // r5 against r6, then a second block on r5 == 0
    };
    // The unsigned rows compare the same bits as 64-bit numbers: 0 is not greater than -5, which
    // is 2^64 - 5, and -6 stays below -5 in either reading.
    const Case cases[] = {
        {BinaryKind::Equal, UnaryKind::None, 7, 7, true},
        {BinaryKind::Equal, UnaryKind::None, 7, 8, false},
        {BinaryKind::NotEqual, UnaryKind::None, 0, 8, true},
        {BinaryKind::Less, UnaryKind::Signed64, -1, 0, true},
        {BinaryKind::Less, UnaryKind::None, -1, 0, false},  // unsigned: all ones is large
        {BinaryKind::LessEqual, UnaryKind::Signed64, 4, 4, true},
        {BinaryKind::Greater, UnaryKind::Signed64, 0, -5, true},
        {BinaryKind::Greater, UnaryKind::None, 0, -5, false},
        {BinaryKind::GreaterEqual, UnaryKind::Signed64, -6, -5, false},
        {BinaryKind::GreaterEqual, UnaryKind::None, -6, -5, false},
    };
    for (const Case& c : cases) {
        // Code is generated anew for each row because the comparison is built into it; only the
        // register values are set at run time.
        LiveGenerator generator{1, test_setup()};
        generator.begin_function("f", 0);
        generator.begin_conditional(compare(c.comparison, c.modifier), registers(5, 6));
        call_import(generator, 1);
        generator.end_conditional();
        // Follows directly on the first block, so a skip from the first that landed too far would
        // lose this one. It runs in the three rows where r5 is 0, whether or not the first block
        // ran.
        generator.begin_conditional(compare(BinaryKind::Equal), registers(5, 0));
        call_import(generator, 2);
        generator.end_conditional();
        LiveGeneratedCode code = finish(generator);

        calls.clear();
        ctx.r5 = c.r5;
        ctx.r6 = c.r6;
        run(code);
        std::vector<Call> expected;
        if (c.first_runs) {
            expected.push_back({"a"});
        }
        if (c.r5 == 0) {
            expected.push_back({"b"});
        }
        EXPECT_EQ(calls, expected) << static_cast<int>(c.comparison) << " " << c.r5 << " " << c.r6;
    }
}

// With r4 = 2 the forward goto is not taken, step records 2, and the backward goto returns to the
// first placement for step 1. Had the second placement won, the list would read step 2, then "a".
TEST_F(LiveGeneration, a_label_placed_twice_keeps_its_first_place) {
    LiveGenerator generator{1, test_setup()};
    generator.begin_function("f", 0);
    generator.begin_conditional(compare(BinaryKind::Equal), registers(4, 0));
    generator.goto_label("x");  // to the first placement, forward
    generator.end_conditional();
    generator.place_label("x");
    call_import(generator, 0);  // step
    generator.begin_conditional(compare(BinaryKind::NotEqual), registers(4, 0));
    generator.goto_label("x");  // to the first placement, backward
    generator.end_conditional();
    generator.place_label("x");
    call_import(generator, 1);
    LiveGeneratedCode code = finish(generator);

    ctx.r4 = 2;
    run(code);
    EXPECT_EQ(calls, (std::vector<Call>{{"step", 2}, {"step", 1}, {"a"}}));
}

// Each lambda emits one faulty body between begin_function and end_function. The generator has to
// survive it and report through the good flag, so nothing here is ever run.
TEST_F(LiveGeneration, input_it_cannot_generate_makes_the_result_not_good) {
    const auto nested_conditional = [this](LiveGenerator& g) {
        // Conditionals do not nest: the second begin arrives while the first is still open, even
        // though the begins and ends balance.
        g.begin_conditional(compare(BinaryKind::Equal), registers(4, 0));
        g.begin_conditional(compare(BinaryKind::Equal), registers(4, 0));
        g.end_conditional();
        g.end_conditional();
        g.function_return(context, 0);
    };
    const auto goto_never_placed = [this](LiveGenerator& g) {
        g.goto_label("nowhere");
        g.function_return(context, 0);
    };
    const auto call_never_begun = [this](LiveGenerator& g) {
        // Index 1 is within the two functions the generator is made for below, so what is wrong is
        // that the function has no body, not that the index is out of range.
        g.call_local(context, 1);
        g.function_return(context, 0);
    };
    const auto close_without_open = [this](LiveGenerator& g) {
        g.end_conditional();
        g.function_return(context, 0);
    };
    const auto condition_on_a_word_float = [this](LiveGenerator& g) {
        BranchCondition condition = compare(BinaryKind::Equal);
        // Only the first operand differs from a condition the other tests accept, which ties the
        // refusal to the operand kind.
        condition.operands[0] = OperandKind::FsWord;
        g.begin_conditional(condition, registers(4, 0));
        g.function_return(context, 0);
    };
    const auto relocated_condition = [this](LiveGenerator& g) {
        InstructionFields fields = registers(4, 0);
        // The registers and comparison are ones accepted elsewhere, so the relocation type alone
        // causes the refusal.
        fields.relocation_type = 6;
        g.begin_conditional(compare(BinaryKind::Equal), fields);
        g.function_return(context, 0);
    };
    const auto call_by_name = [this](LiveGenerator& g) {
        // Refused, unlike calls by import, local index, lookup address or register, which all
        // succeed in other tests.
        g.call_named("static_0_80001000");
        g.function_return(context, 0);
    };
    // A held jump target is taken by exactly one jump of the same function.
    const auto held_target_never_taken = [this](LiveGenerator& g) {
        // No call takes the target before the function ends.
        g.hold_jump_target(25);
        g.function_return(context, 0);
    };
    const auto held_target_never_kept = [this](LiveGenerator& g) {
        // Takes a held target although none was stored.
        g.call_by_register(N64Vantor::held_jump_target);
        g.function_return(context, 0);
    };
    const auto held_target_kept_twice = [this](LiveGenerator& g) {
        g.hold_jump_target(25);
        // The second hold comes before the first was taken. The single call that follows cannot
        // make up for it.
        g.hold_jump_target(25);
        g.call_by_register(N64Vantor::held_jump_target);
        g.function_return(context, 0);
    };
    // Wrapping in std::function gives lambdas of different types one element type, so a single
    // loop can drive them all.
    for (const auto& body : std::vector<std::function<void(LiveGenerator&)>>{
             nested_conditional, goto_never_placed, call_never_begun, close_without_open, condition_on_a_word_float,
             relocated_condition, call_by_name, held_target_never_taken, held_target_never_kept,
             held_target_kept_twice}) {
        LiveGenerator generator{2, test_setup()};
        generator.begin_function("f", 0);
        body(generator);
        generator.end_function();
        EXPECT_FALSE(generator.finalize_output().good);
    }
}

// When call_local is emitted, function 1 has no code yet, so its address has to be filled in
// later. The "c" after "b" shows that the callee returned to the instruction after the call.
TEST_F(LiveGeneration, a_local_call_reaches_a_function_begun_after_the_caller) {
    LiveGenerator generator{2, test_setup()};
    generator.begin_function("caller", 0);
    call_import(generator, 1);
    generator.call_local(context, 1);
    call_import(generator, 3);
    generator.function_return(context, 0);
    generator.end_function();
    generator.begin_function("callee", 1);
    call_import(generator, 2);
    generator.function_return(context, 1);
    generator.end_function();
    LiveGeneratedCode code = generator.finalize_output();
    // The finish helper closes only function 0, so a test with two functions finalizes and binds
    // by itself.
    bind_markers(code);

    run(code, 0);
    EXPECT_EQ(calls, (std::vector<Call>{{"a"}, {"b"}, {"c"}}));
}

// A three-way switch: function "f" with jr at 0x8010000C through a table whose targets are the
// labels of three cases, each calling a marker.
struct SwitchCase {
    bool relocatable;
    // Also the address the out-of-bounds message prints, including when the section was loaded
    // elsewhere.
    std::uint32_t table_address;   // as linked
    std::uint32_t loaded_address;  // where the code runs
};

// Runs each test once for a fixed section and once for a relocated one. Build emits the same
// switch for both, and run_entry supplies the address that the console code would have computed.
class JumpTables : public LiveGeneration, public ::testing::WithParamInterface<SwitchCase> {
protected:
    LiveGeneratedCode build() {
        const SwitchCase& setup = GetParam();
        // The tables are linked at 0x80200040, which puts them 0x40 bytes into this section.
        context.sections[0].vram = 0x80200000;
        context.sections[0].relocatable = setup.relocatable;
        N64Vantor::JumpTableInfo table;
        table.address = setup.table_address;
        table.jr_address = 0x8010000C;
        // The order is the order of the entries: byte offset 0 selects the first target, 4 the
        // second and 8 the third.
        table.targets = {0x80100010, 0x80100020, 0x80100030};

        LiveGenerator generator{1, test_setup()};
        generator.begin_function("f", 0);
        // The last argument is the register with the entry's address, r8, which run_entry sets.
        generator.jump_table_switch(context, table, 8);
        for (std::size_t k = 0; k < 3; ++k) {
            // The name has to be "L_" and the target address in eight hex digits, since the switch
            // reaches its cases by label. Import k + 1 skips step, so the cases record a, b and c.
            generator.place_label(k == 0 ? "L_80100010" : k == 1 ? "L_80100020" : "L_80100030");
            call_import(generator, k + 1);
            generator.function_return(context, 0);
        }
        generator.end_function();
        LiveGeneratedCode code = generator.finalize_output();
        bind_markers(code);
        return code;
    }

    // r8 holds the console address of the entry to use, sign-extended.
    void run_entry(const LiveGeneratedCode& code, std::int64_t byte_offset) {
        // The cast makes the address negative before widening, so 0x81000040 with offset 8 becomes
        // 0xFFFFFFFF81000048, the form a 64-bit register holds.
        ctx.r8 = static_cast<std::int32_t>(GetParam().loaded_address) + byte_offset;
        run(code);
    }
};

TEST_P(JumpTables, each_entry_reaches_its_case) {
    const LiveGeneratedCode code = build();
    ASSERT_TRUE(code.good);
    ASSERT_EQ(code.tables.size(), 1u);
    const char* markers[] = {"a", "b", "c"};
    for (std::int64_t k = 0; k < 3; ++k) {
        calls.clear();
        // Entries are four bytes wide, so index k is at byte offset 4 * k.
        run_entry(code, 4 * k);
        EXPECT_EQ(calls, (std::vector<Call>{{markers[k]}}));
    }
}

TEST_P(JumpTables, an_entry_past_the_end_or_below_the_table_ends_the_program) {
    const LiveGeneratedCode code = build();
    ASSERT_TRUE(code.good);
    // The text has no characters special to a regular expression, so it can be placed in the
    // pattern below unescaped.
    const std::string message = "Switch-case out of bounds in f at 0x8010000C for jump table at 0x" +
                                fmt_hex(GetParam().table_address);
    // The nearest entries outside a table of three: 12 is entry 3, just past the end, and -4 is
    // one below the start, which an upper bound check on a signed index alone would let through.
    for (const std::int64_t byte_offset : {12, -4}) {
        // The statement runs in a child process, so the exit does not end the test run. The
        // anchors demand that the message is the whole output.
        EXPECT_EXIT(
            {
                join_standard_output_to_error();
                run_entry(code, byte_offset);
            },
            ::testing::ExitedWithCode(1), "^" + message + "\n$");
    }
}

INSTANTIATE_TEST_SUITE_P(SectionKinds, JumpTables,
                         ::testing::Values(SwitchCase{false, 0x80200040, 0x80200040},
                                           // linked at 0x80200000 + 0x40, loaded at 0x81000000 + 0x40
                                           SwitchCase{true, 0x80200040, 0x81000040}),
                         [](const auto& info) { return info.param.relocatable ? "relocated" : "fixed"; });

// rt = rs + value, as addiu.
void add_immediate(LiveGenerator& generator, int rt, int rs, std::int16_t value) {
    N64Vantor::BinaryOperation operation;
    operation.kind = BinaryKind::Add32;
    operation.output = OperandKind::Rt;
    operation.operands[0] = OperandKind::Rs;
    operation.operands[1] = OperandKind::ImmS16;
    // Note the order: registers takes rs first, while this helper takes the destination rt first.
    // A value of 0 makes the operation a copy of a 32-bit value.
    InstructionFields fields = registers(rs, rt);
    fields.immediate = value;
    generator.binary_op(operation, fields);
}

// Values just written stay in host registers for the code that follows, but not past a call,
// which may change the context, nor past a block that another path skips.
TEST_F(LiveGeneration, register_copies_do_not_outlive_a_call_or_a_conditional_block) {
    // With r5 = 0 the block runs, with 1 it is skipped. Both are needed, because a stale copy can
    // only show on the path that jumped over the writes.
    for (const std::int64_t r5 : {0, 1}) {
        LiveGenerator generator{1, test_setup()};
        generator.begin_function("f", 0);
        add_immediate(generator, 4, 4, 10);
        call_import(generator, 0);  // step: r4 -= 1 in the context
        // Step changed r4 from 11 to 10 in the context. Code that kept using its host copy would
        // put 11 into r6.
        add_immediate(generator, 6, 4, 0);
        generator.begin_conditional(compare(BinaryKind::Equal), registers(5, 0));
        for (int reg = 7; reg <= 9; ++reg) {  // one write more than there are copies
            add_immediate(generator, reg, 5, static_cast<std::int16_t>(reg));
        }
        generator.end_conditional();
        for (int reg = 7; reg <= 9; ++reg) {
            // Reads r7 to r9 after the paths have joined, so the values must come from the
            // context: 7, 8 and 9 if the block ran, the reset zeros if not.
            add_immediate(generator, reg + 3, reg, 0);
        }
        LiveGeneratedCode code = finish(generator);

        // Clears what the previous pass left in r7 to r12; otherwise the zeros expected for the
        // skipped block could not be told from old results.
        vantor::reset_register_context(ctx);
        ctx.r4 = 1;
        ctx.r5 = r5;
        run(code);
        EXPECT_EQ(ctx.r6, 10) << "after the call";
        EXPECT_EQ(ctx.r10, r5 == 0 ? 7 : 0) << "after the block, r5 = " << r5;
        EXPECT_EQ(ctx.r11, r5 == 0 ? 8 : 0) << "after the block, r5 = " << r5;
        EXPECT_EQ(ctx.r12, r5 == 0 ? 9 : 0) << "after the block, r5 = " << r5;
    }
}

TEST_F(LiveGeneration, every_call_of_an_import_and_each_game_call_is_patched) {
    LiveGenerator generator{1, test_setup()};
    generator.begin_function("f", 0);
    call_import(generator, 0);
    generator.call_reference(context, 3, 99, 0x1F0);  // a game function: section 3, offset 0x1F0
    call_import(generator, 0);
    generator.function_return(context, 0);
    generator.end_function();
    LiveGeneratedCode code = generator.finalize_output();
    ASSERT_TRUE(code.good);

    // One entry for each call site, so two calls of import 0 give two entries under the same key.
    EXPECT_EQ(code.import_jumps.count(0), 2u);
    ASSERT_EQ(code.count_reference_jumps(), 1u);
    // The section offset is in the upper half and the section number in the lower, here
    // 0x1F000000003. The index 99 passed to call_reference does not appear.
    EXPECT_EQ(code.get_reference_jump_target(0), (std::uint64_t{0x1F0} << 32) | 3);
    // A single call has to patch both sites; the run below records step 5 and step 4 around the
    // game call.
    code.set_import_jumps(0, step);
    code.set_import_jumps(7, mark_c);  // never called: nothing changes
    code.set_reference_jump(0, mark_a);

    ctx.r4 = 5;
    run(code);
    EXPECT_EQ(calls, (std::vector<Call>{{"step", 5}, {"a"}, {"step", 4}}));
}

TEST_F(LiveGeneration, runtime_calls_receive_the_base_the_context_and_their_values) {
    LiveGeneratorSetup setup = test_setup();
    // Each pair gives a function index and the slot number passed to run_hook, so 40 has to be
    // recorded first and 41 last.
    setup.entry_hooks = {{0, 40}};
    setup.return_hooks = {{0, 41}};
    LiveGenerator generator{1, setup};
    generator.begin_function("f", 0);
    generator.call_event(3);
    generator.system_call(0x80000010);
    generator.call_by_lookup(0x80001234);
    generator.call_by_register(6);  // the low 32 bits of r6
    generator.pause_thread();
    generator.function_return(context, 0);
    generator.end_function();
    LiveGeneratedCode code = generator.finalize_output();

    // The upper half is sign extension, which has to be dropped: the lookup is expected to see
    // 0x80005678.
    ctx.r6 = static_cast<std::int64_t>(0xFFFFFFFF80005678);
    run(code);
    EXPECT_EQ(calls, (std::vector<Call>{{"hook", 40},
                                        {"event", 13},
                                        {"syscall", 0x80000010},
                                        {"lookup", 0x80001234},
                                        {"b"},
                                        {"lookup", 0x80005678},
                                        {"b"},
                                        {"park"},
                                        {"hook", 41}}));
}

TEST_F(LiveGeneration, a_break_ends_the_program_with_its_address) {
    LiveGenerator generator{1, test_setup()};
    generator.begin_function("f", 0);
    generator.break_trap(0x80000420);
    // Closes the function as usual, but is not reached, because the break ends the process with
    // status 1.
    generator.function_return(context, 0);
    generator.end_function();
    const LiveGeneratedCode code = generator.finalize_output();
    ASSERT_TRUE(code.good);
    EXPECT_EXIT(
        {
            join_standard_output_to_error();
            run(code);
        },
        ::testing::ExitedWithCode(1), "^Encountered break at original vram 0x80000420\n$");
}

// Leaving indices 0 and 2 without bodies is no error as long as nothing calls them; the list still
// has one slot for each index, null where no function was begun.
TEST_F(LiveGeneration, a_function_never_begun_has_no_entry) {
    LiveGenerator generator{3, test_setup()};
    generator.begin_function("f", 1);
    generator.function_return(context, 1);
    generator.end_function();
    const LiveGeneratedCode code = generator.finalize_output();
    ASSERT_TRUE(code.good);
    EXPECT_EQ(code.functions.size(), 3u);
    EXPECT_EQ(code.functions[0], nullptr);
    EXPECT_NE(code.functions[1], nullptr);
    EXPECT_EQ(code.functions[2], nullptr);
}

void bound_target(std::uint8_t* rdram, RegisterContext* ctx, std::uint64_t value) {
    // The third argument comes from the trampoline, not from the caller, which passes only base
    // and context. The write to r2 shows that the target works on the caller's own context.
    record("target", value, rdram, ctx);
    ctx->r2 = 0x55;
}

TEST_F(LiveGeneration, an_export_trampoline_binds_a_value_and_returns_to_its_caller) {
    N64Vantor::GeneratedTrampoline trampoline = N64Vantor::create_export_trampoline(bound_target, 7);
    ASSERT_NE(trampoline.entry, nullptr);
    trampoline.entry(rdram.data(), &ctx);
    EXPECT_EQ(calls, (std::vector<Call>{{"target", 7}}));
    EXPECT_EQ(ctx.r2, 0x55);

    // Called from generated code, the caller goes on after the trampoline's target returns.
    LiveGenerator generator{1, test_setup()};
    generator.begin_function("f", 0);
    call_import(generator, 0);
    call_import(generator, 1);
    LiveGeneratedCode code = finish(generator);
    // Replaces the step that finish had bound, so a jump can be patched again after its first
    // binding.
    code.set_import_jumps(0, trampoline.entry);
    calls.clear();
    run(code);
    EXPECT_EQ(calls, (std::vector<Call>{{"target", 7}, {"a"}}));

    // Has to wait until after the last run, because import 0 of the code still jumps to the
    // trampoline's entry.
    trampoline.release();
    EXPECT_EQ(trampoline.entry, nullptr);
    EXPECT_FALSE(trampoline.code.valid());
}

}  // namespace
