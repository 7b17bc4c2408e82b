// Lookups through `get_function` over the game's full function map (both sections loaded), beside
// the same lookups in a `std::unordered_map` as the anchor. Independent lookups let the CPU overlap
// them; dependent ones take the next address from the previous result, as chained calls do.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <unordered_map>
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

FullTable& full_table() {
    static FullTable table;
    return table;
}

// The anchor: the same bindings in the standard map.
const std::unordered_map<std::uint32_t, vantor::GameFunction*>& standard_map() {
    static const auto map = [] {
        std::unordered_map<std::uint32_t, vantor::GameFunction*> m;
        for (const std::uint32_t address : full_table().addresses) {
            m.emplace(address, vantor::get_function(address));
        }
        return m;
    }();
    return map;
}

vantor::GameFunction* standard_lookup(std::uint32_t address) { return standard_map().find(address)->second; }

template <auto Lookup>
void independent_lookups(benchmark::State& state) {
    const std::vector<std::uint32_t>& addresses = full_table().addresses;
    standard_map();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Lookup(addresses[i]));
        i = i + 1 == addresses.size() ? 0 : i + 1;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["entries"] = static_cast<double>(addresses.size());
}

template <auto Lookup>
void dependent_lookups(benchmark::State& state) {
    const std::vector<std::uint32_t>& addresses = full_table().addresses;
    standard_map();
    std::size_t i = 0;
    for (auto _ : state) {
        vantor::GameFunction* function = Lookup(addresses[i]);
        // The next index waits on the found function's bits (the top one is clear for any user-space
        // address), a data dependency no branch prediction can skip, so lookups cannot overlap.
        i += 1 + (reinterpret_cast<std::uintptr_t>(function) >> 63);
        i = i >= addresses.size() ? 0 : i;
        benchmark::DoNotOptimize(i);
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(independent_lookups<vantor::get_function>)->Name("get_function/independent");
BENCHMARK(independent_lookups<standard_lookup>)->Name("unordered_map/independent");
BENCHMARK(dependent_lookups<vantor::get_function>)->Name("get_function/dependent");
BENCHMARK(dependent_lookups<standard_lookup>)->Name("unordered_map/dependent");

}  // namespace
