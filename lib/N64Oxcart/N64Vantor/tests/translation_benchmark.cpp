// The function translation end to end, from the code context to finished code, in MIPS
// instructions per second over a 250,000-instruction synthetic mod (goal: at least 1.5 M/s); and
// the generated code of an arithmetic loop against the same loop written as a translated game
// function in C++ (goal: within 1.5x).

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string>

#include "N64Vantor/code_context.h"
#include "N64Vantor/live_generator.h"
#include "N64Vantor/mips.h"
#include "N64Vantor/translation.h"
#include "mips_encoding.h"
#include "vantor/console_math.h"
#include "vantor/register_context.h"

namespace {

using namespace mips;
using N64Vantor::CodeContext;
using vantor::RegisterContext;

// Measures two things: how fast MIPS code is translated, and how fast the translated code runs.
// Both paths build a CodeContext with one_section and add_function, pass each function to a
// LiveGenerator and finish with finalize_output, checking the result before using it. The first
// repeats that whole path inside the timed loop and never runs the code. The second does it once,
// untimed, and times only calls through run_loop, which the C++ loop shares so that the two
// figures can be compared.
constexpr std::uint32_t mod_base = 0x80400000;

// The context starts with a single section and no functions. The size is in bytes, so callers
// multiply their instruction count by 4.
CodeContext one_section(std::uint32_t size) {
    CodeContext context;
    context.sections.resize(1);
    context.sections[0].vram = mod_base;
    context.sections[0].size = size;
    return context;
}

// Offsets count from mod_base, the start of the only section, so a function at mod_base + 1000
// gets rom_offset 1000.
void add_function(CodeContext& context, std::uint32_t vram, const std::vector<std::uint32_t>& instructions) {
    N64Vantor::CodeFunction function;
    function.vram = vram;
    function.rom_offset = vram - mod_base;
    for (const std::uint32_t instruction : instructions) {
        function.words.push_back(__builtin_bswap32(instruction));  // stored big-endian
    }
    // The index is taken before the push below, while size() is still the number the new function
    // will get. Swapping the two lines would list each function under its successor's number.
    context.functions_by_vram[vram].push_back(context.functions.size());
    context.functions.push_back(std::move(function));
}

// 1,000 functions of 250 instructions: loads, stores, arithmetic, a multiply, a call to the next
// function and a loop back.
CodeContext synthetic_mod() {
    // Each function is 238 instructions of body and a 12-instruction tail, and 1,000 of them fill
    // 1,000,000 bytes.
    constexpr std::uint32_t function_size = 250;
    constexpr std::uint32_t count = 1000;
    CodeContext context = one_section(4 * function_size * count);
    for (std::uint32_t f = 0; f < count; ++f) {
        const std::uint32_t vram = mod_base + 4 * function_size * f;
        std::vector<std::uint32_t> body;
        while (body.size() < function_size - 12) {
            body.insert(body.end(), {lw(t0, 16, sp), addiu(t0, t0, 3), addu(v0, v0, t0), sll(t1, v0, 2),
                                     xor_(v1, v1, t1), sw(v1, 20, sp), mult(t0, t1), mflo(t1)});
        }
        // The eight-instruction block is inserted 30 times, giving 240, so this cuts the last two
        // (a mult and its mflo) to leave exactly 238.
        body.resize(function_size - 12, nop);
        const std::uint32_t loop_start = 0;
        // A branch offset counts from the instruction after the branch. The bne lands at index
        // 238, so 0 - 238 - 1 = -239 leads back to index 0.
        const auto back = static_cast<std::int32_t>(loop_start) - static_cast<std::int32_t>(body.size()) - 1;
        body.insert(body.end(), {bne(t0, zero, back), nop, jal(f + 1 < count ? vram + 4 * function_size : vram),
                                 nop, lui(at, 0x8040), lw(t7, 8, at), addiu(t7, t7, 1), sw(t7, 8, at), or_(v0, v1, t7),
                                 daddu(v1, v0, t7), jr(ra), nop});
        // The last function has no successor, so its jal targets itself and still finds a listed
        // function.
        add_function(context, vram, body);
    }
    return context;
}

void translation_end_to_end(benchmark::State& state) {
    N64Vantor::reset_live_translator_flags();
    const CodeContext context = synthetic_mod();
    std::size_t instructions = 0;
    for (const N64Vantor::CodeFunction& function : context.functions) {
        instructions += function.words.size();
    }
    // The generator and the static lists are made anew on each pass, so their setup and
    // finalize_output count towards the measured time, while building the context does not.
    for (auto _ : state) {
        N64Vantor::LiveGenerator generator{context.functions.size(), {}};
        N64Vantor::StaticFunctionLists statics(context.sections.size());
        for (std::size_t n = 0; n < context.functions.size(); ++n) {
            std::string listing;
            if (!N64Vantor::translate_function_to_stream(generator, context, n, listing, statics, true)) {
                state.SkipWithError("translation failed");
                return;
            }
        }
        N64Vantor::LiveGeneratedCode code = generator.finalize_output();
        if (!code.good) {
            state.SkipWithError("generation failed");
            return;
        }
        benchmark::DoNotOptimize(code.functions.data());
    }
    // Counted in MIPS instructions, so the reported items per second is the translation speed.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * instructions));
}
BENCHMARK(translation_end_to_end)->Unit(benchmark::kMillisecond);

// The loop: v0 = 0; for (t0 = a0; t0 != 0; --t0) { v0 += t0; v0 ^= v0 << 3; }
const std::vector<std::uint32_t> loop_code = {addiu(v0, zero, 0), addu(t0, a0, zero), addu(v0, v0, t0),
                                              sll(t1, v0, 3),     xor_(v0, v0, t1),   addiu(t0, t0, -1),
                                              bne(t0, zero, -5),  nop,                jr(ra),
                                              nop};

// The same loop as a translated game function writes it.
__attribute__((noipa)) void cpp_loop(std::uint8_t*, RegisterContext* ctx) {
    ctx->r2 = 0;
    ctx->r8 = vantor::sign_extend32(static_cast<std::uint32_t>(ctx->r4));
    // The body runs before the test, as in loop_code, whose bne at index 6 goes back to index 2 (6
    // + 1 - 5). The count must not be 0: the first decrement would give -1 and the loop would go
    // on.
    do {
        ctx->r2 = vantor::sign_extend32(static_cast<std::uint32_t>(ctx->r2 + ctx->r8));
        ctx->r9 = vantor::sign_extend32(static_cast<std::uint32_t>(ctx->r2) << 3);
        // Both operands are already sign-extended 32-bit values, so their XOR is one too and needs
        // no extension.
        ctx->r2 = ctx->r2 ^ ctx->r9;
        ctx->r8 = vantor::sign_extend32(static_cast<std::uint32_t>(ctx->r8 - 1));
    } while (ctx->r8 != 0);
}

constexpr std::int64_t loop_count = 1000;

void run_loop(benchmark::State& state, N64Vantor::HostFunction* function) {
    // A small buffer is enough because the loop touches registers only.
    std::array<std::uint8_t, 64> rdram{};
    RegisterContext ctx;
    vantor::reset_register_context(ctx);
    for (auto _ : state) {
        ctx.r4 = loop_count;
        function(rdram.data(), &ctx);
        benchmark::DoNotOptimize(ctx.r2);
    }
    state.SetItemsProcessed(state.iterations() * loop_count);
}

void cpp_arithmetic_loop(benchmark::State& state) { run_loop(state, cpp_loop); }
BENCHMARK(cpp_arithmetic_loop);

void generated_arithmetic_loop(benchmark::State& state) {
    N64Vantor::reset_live_translator_flags();
    CodeContext context = one_section(4 * static_cast<std::uint32_t>(loop_code.size()));
    add_function(context, mod_base, loop_code);
    N64Vantor::LiveGenerator generator{1, {}};
    N64Vantor::StaticFunctionLists statics(1);
    std::string listing;
    const bool translated = N64Vantor::translate_function_to_stream(generator, context, 0, listing, statics, true);
    const N64Vantor::LiveGeneratedCode code = generator.finalize_output();
    if (!translated || !code.good) {
        state.SkipWithError("translation failed");
        return;
    }
    // The function pointer comes from `code`, which stays in scope until the timed loop is over.
    run_loop(state, code.functions[0]);
}
BENCHMARK(generated_arithmetic_loop);

}  // namespace
