// The cost of dispatching an event or a hook slot with 0, 1 and 3 callbacks, beside a plain copy
// of one register context (what each dispatch adds per callback), and a frame's worth of calls
// to one hooked function.

#include <benchmark/benchmark.h>

#include <cstring>

#include "vantor/mods/events.h"

namespace {

namespace mods = vantor::mods;

void callback(std::uint8_t*, vantor::RegisterContext* ctx) {
    ctx->r2 += 1;
    benchmark::DoNotOptimize(ctx);
}

vantor::RegisterContext fresh_context() {
    vantor::RegisterContext ctx;
    vantor::reset_register_context(ctx);
    return ctx;
}

void fill_tables(std::int64_t callbacks) {
    mods::clear_event_table();
    mods::clear_hook_table();
    mods::resize_event_table(1);
    mods::resize_hook_table(1);
    for (std::int64_t i = 0; i < callbacks; ++i) {
        mods::add_event_callback(0, 0, callback);
        mods::add_hook_callback(0, 0, callback);
    }
}

void BM_ContextCopy(benchmark::State& state) {
    vantor::RegisterContext ctx = fresh_context();
    vantor::RegisterContext copy;
    for (auto _ : state) {
        std::memcpy(&copy, &ctx, sizeof copy);
        benchmark::DoNotOptimize(copy);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ContextCopy);

void BM_TriggerEvent(benchmark::State& state) {
    fill_tables(state.range(0));
    vantor::RegisterContext ctx = fresh_context();
    for (auto _ : state) {
        mods::vantor_trigger_event(nullptr, &ctx, 0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TriggerEvent)->Arg(0)->Arg(1)->Arg(3);

void BM_RunHook(benchmark::State& state) {
    fill_tables(state.range(0));
    vantor::RegisterContext ctx = fresh_context();
    for (auto _ : state) {
        mods::run_hook(nullptr, &ctx, 0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RunHook)->Arg(0)->Arg(1)->Arg(3);

// 2,000 calls of a function with one entry hook, as a busy frame makes them.
void BM_HookedFunctionFrame(benchmark::State& state) {
    fill_tables(1);
    vantor::RegisterContext ctx = fresh_context();
    for (auto _ : state) {
        for (int call = 0; call < 2000; ++call) {
            mods::run_hook(nullptr, &ctx, 0);
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_HookedFunctionFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
