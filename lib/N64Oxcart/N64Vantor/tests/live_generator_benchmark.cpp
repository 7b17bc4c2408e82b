// The cost of generated code's calls and jump tables against C++ functions of the same shape:
// each benchmark calls one function that makes one call (or one dispatch) into an empty callee.
// The goal is within 2x of the C++ form.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "N64Vantor/analysis.h"
#include "N64Vantor/code_context.h"
#include "N64Vantor/live_generator.h"
#include "vantor/overlays.h"
#include "vantor/register_context.h"
#include "vantor/translated_code.h"

namespace {

using N64Vantor::LiveGeneratedCode;
using N64Vantor::LiveGenerator;
using vantor::RegisterContext;

// Times C++ callers and generated ones side by side, in pairs that do the same work: a direct
// call, a call through the function lookup and a four-way dispatch, plus a generated call to an
// import. The generated side goes through generate, which emits the code, and entry, which picks
// its first function. Both sides end in run, so they share one timing loop and one kind of
// register context.
constexpr std::uint32_t callee_address = 0x80400000;

// Case is not used in the body; it only yields distinct functions for the dispatch to choose from.
// The noipa attribute keeps the compiler from inlining or merging them, which would remove the
// call being measured.
template <int Case>
__attribute__((noipa)) void empty_case(std::uint8_t*, RegisterContext* ctx) {
    benchmark::DoNotOptimize(ctx);
}
constexpr N64Vantor::HostFunction* empty_callee = empty_case<0>;
constexpr std::array<N64Vantor::HostFunction*, 4> case_callees = {empty_case<0>, empty_case<1>, empty_case<2>,
                                                                   empty_case<3>};

// The C++ forms: a translated game function calling another directly, through the function
// lookup, and through a switch.
__attribute__((noipa)) void cpp_caller(std::uint8_t* rdram, RegisterContext* ctx) { empty_callee(rdram, ctx); }

__attribute__((noipa)) void cpp_lookup_caller(std::uint8_t* rdram, RegisterContext* ctx) {
    vantor::get_function(callee_address)(rdram, ctx);
}

// The index is the distance from the table's base in words. With r8 at 0x80200008, sign-extended
// like the base, it is 8 / 4 = 2. An r8 below the base wraps to a large unsigned number and
// reaches the default.
__attribute__((noipa)) void cpp_switch(std::uint8_t* rdram, RegisterContext* ctx) {
    switch (static_cast<std::uint32_t>(ctx->r8 - static_cast<std::int32_t>(0x80200000)) / 4) {
        case 0: empty_case<0>(rdram, ctx); return;
        case 1: empty_case<1>(rdram, ctx); return;
        case 2: empty_case<2>(rdram, ctx); return;
        case 3: empty_case<3>(rdram, ctx); return;
        default: vantor::switch_error("cpp_switch", 0, 0x80200000);
    }
}

// These are the same two functions that the C++ callers use, so a pair differs in the calling code
// and not in the helper.
N64Vantor::LiveGeneratorSetup setup() {
    N64Vantor::LiveGeneratorSetup setup;
    setup.switch_error = vantor::switch_error;
    setup.get_function = vantor::get_function;
    return setup;
}

// Generates function 0 with `body` between its entry and its return.
template <typename Body>
LiveGeneratedCode generate(std::size_t function_count, const N64Vantor::CodeContext& context, Body body) {
    LiveGenerator generator{function_count, setup()};
    generator.begin_function("f", 0);
    body(generator);
    generator.function_return(context, 0);
    generator.end_function();
    if (function_count > 1) {
        generator.begin_function("callee", 1);
        generator.function_return(context, 1);
        generator.end_function();
    }
    return generator.finalize_output();
}

// A null function is reported as a benchmark error instead of being called.
void run(benchmark::State& state, N64Vantor::HostFunction* function, std::int64_t r8 = 0) {
    if (function == nullptr) {
        state.SkipWithError("generation failed");
        return;
    }
    std::array<std::uint8_t, 64> rdram{};
    RegisterContext ctx;
    vantor::reset_register_context(ctx);
    // Set after the reset, so that the reset cannot overwrite the index.
    ctx.r8 = r8;
    for (auto _ : state) {
        function(rdram.data(), &ctx);
        // Makes the compiler assume that memory was read and written, so no iteration's effects
        // can be dropped.
        benchmark::ClobberMemory();
    }
}

// Failed generation becomes a null pointer, which run turns into an error. The pointer is taken
// from the code object, so callers keep that object in a local until run returns.
N64Vantor::HostFunction* entry(const LiveGeneratedCode& code) { return code.good ? code.functions[0] : nullptr; }

void cpp_direct_call(benchmark::State& state) { run(state, cpp_caller); }
BENCHMARK(cpp_direct_call);

void generated_local_call(benchmark::State& state) {
    const N64Vantor::CodeContext context;
    const LiveGeneratedCode code = generate(2, context, [&](LiveGenerator& g) { g.call_local(context, 1); });
    run(state, entry(code));
}
BENCHMARK(generated_local_call);

void generated_patched_import_call(benchmark::State& state) {
    const N64Vantor::CodeContext context;
    LiveGeneratedCode code = generate(
        1, context, [&](LiveGenerator& g) { g.call_reference(context, N64Vantor::import_section, 0, 0); });
    // The import's target is supplied after the code is finalized, so this has to come before run.
    code.set_import_jumps(0, empty_callee);
    run(state, entry(code));
}
BENCHMARK(generated_patched_import_call);

void cpp_call_by_lookup(benchmark::State& state) {
    // Each lookup benchmark registers the callee itself, so it also works when a filter runs it
    // alone.
    vantor::set_function_at(callee_address, empty_callee);
    run(state, cpp_lookup_caller);
}
BENCHMARK(cpp_call_by_lookup);

void generated_call_by_lookup(benchmark::State& state) {
    vantor::set_function_at(callee_address, empty_callee);
    const N64Vantor::CodeContext context;
    const LiveGeneratedCode code =
        generate(1, context, [&](LiveGenerator& g) { g.call_by_lookup(callee_address); });
    run(state, entry(code));
}
BENCHMARK(generated_call_by_lookup);

void cpp_switch_dispatch(benchmark::State& state) { run(state, cpp_switch, static_cast<std::int32_t>(0x80200008)); }
BENCHMARK(cpp_switch_dispatch);

// Four cases, each calling an empty callee of its own; the index picks the third.
void generated_table_dispatch(benchmark::State& state) {
    N64Vantor::CodeContext context;
    context.sections.resize(1);
    N64Vantor::JumpTableInfo table;
    table.address = 0x80200000;
    table.jr_address = 0x80100000;
    // The label names placed below must spell these addresses, since they are how a target finds
    // its case.
    table.targets = {0x80100010, 0x80100020, 0x80100030, 0x80100040};
    LiveGeneratedCode code = generate(1, context, [&](LiveGenerator& g) {
        // The last argument selects the register that holds the table position, and run fills r8
        // to match.
        g.jump_table_switch(context, table, 8);
        std::size_t import = 0;
        for (const char* label : {"L_80100010", "L_80100020", "L_80100030", "L_80100040"}) {
            g.place_label(label);
            g.call_reference(context, N64Vantor::import_section, import++, 0);
            // Each case returns by itself; otherwise control would run on into the next label and
            // make a second call.
            g.function_return(context, 0);
        }
    });
    for (std::size_t k = 0; k < case_callees.size(); ++k) {
        // Import k belongs to the k-th label, because the counter above advances once per case.
        code.set_import_jumps(k, case_callees[k]);
    }
    // Offset 8 is entry 2, so control goes to L_80100030, import 2 and empty_case<2>, the same
    // case that cpp_switch takes.
    run(state, entry(code), static_cast<std::int32_t>(0x80200008));
}
BENCHMARK(generated_table_dispatch);

}  // namespace
