// Lookups through `get_function` over the game's full function map (both sections loaded).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "vantor/overlays.h"

namespace {

void game_function(std::uint8_t*, vantor::RegisterContext*) {}

struct FullTable {
    static constexpr std::uint32_t main_count = 1247;
    static constexpr std::uint32_t overlay_count = 669;

    FullTable() {
        // Functions spread evenly over each section, word-aligned, as the game's are.
        auto fill = [](std::vector<vantor::TranslatedFunction>& funcs, std::uint32_t count, std::uint32_t size) {
            const std::uint32_t step = size / count / 4 * 4;
            for (std::uint32_t i = 0; i < count; ++i) {
                funcs.push_back({game_function, i * step, step});
            }
        };
        fill(main_funcs, main_count, 0x5C5D0);
        fill(overlay_funcs, overlay_count, 0x1DE80);
        sections[0] = {0x1000, 0x80000400, 0x5C5D0, main_funcs.data(), main_funcs.size(), nullptr, 0, 0};
        sections[1] = {0xC7920, 0x801A2520, 0x1DE80, overlay_funcs.data(), overlay_funcs.size(), nullptr, 0, 1};
        vantor::overlays::register_section_table(sections, 2, 2, &overlay_index, 1);
        vantor::overlays::init_overlays();
        vantor::overlays::load_overlays(0x1000, 0x80000400, 0x5C5D0);
        vantor::overlays::load_overlays(0xC7920, 0x801A2520, 0x1DE80);

        for (const auto& f : main_funcs) {
            addresses.push_back(0x80000400 + f.offset);
        }
        for (const auto& f : overlay_funcs) {
            addresses.push_back(0x801A2520 + f.offset);
        }
        std::shuffle(addresses.begin(), addresses.end(), std::mt19937{1});
    }

    std::vector<vantor::TranslatedFunction> main_funcs;
    std::vector<vantor::TranslatedFunction> overlay_funcs;
    vantor::TranslatedSection sections[2]{};
    std::uint32_t overlay_index = 0xFFFFFFFFu;
    std::vector<std::uint32_t> addresses;
};

void BM_get_function(benchmark::State& state) {
    static FullTable table;
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(vantor::get_function(table.addresses[i]));
        i = i + 1 == table.addresses.size() ? 0 : i + 1;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["entries"] = static_cast<double>(table.addresses.size());
}
BENCHMARK(BM_get_function);

}  // namespace
