// Resource lookups against a hash map of the same ids, and making and destroying elements against
// the engine's own create, append and remove.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <unordered_map>
#include <vector>

#include "vantordoc/document.h"
#include "vantordoc/input.h"
#include "vantorui/document.h"
#include "vantorui/element.h"
#include "vantorui/engine.h"
#include "vantorui/ui_context.h"

namespace {

constexpr int count = 10000;

// One engine and one open context for a benchmark's life.
struct OpenContext {
    OpenContext() {
        vantorui::attach_engine(engine, input);
        context = vantorui::create_context();
        context.open();
    }
    ~OpenContext() {
        vantorui::destroy_all_contexts();
        vantorui::detach_engine();
    }
    vantordoc::Context engine{"main", 1920, 1080};
    vantordoc::InputController input{engine};
    vantorui::ContextId context;
};

// The ids in an order the table did not hand them out in, so neither side reads in sequence.
template <typename Id>
void shuffle(std::vector<Id>& ids) {
    std::mt19937 random{7};
    std::shuffle(ids.begin(), ids.end(), random);
}

void BM_ResourceIdGet(benchmark::State& state) {
    OpenContext ui;
    std::vector<vantorui::ResourceId> ids;
    for (int i = 0; i < count; ++i) {
        ids.push_back(ui.context.create_style()->get_resource_id());
    }
    shuffle(ids);
    for (auto _ : state) {
        for (const vantorui::ResourceId id : ids) {
            benchmark::DoNotOptimize(id.get());
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ResourceIdGet);

void BM_HashMapLookup(benchmark::State& state) {
    OpenContext ui;
    std::unordered_map<std::uint32_t, vantorui::Style*> map;
    std::vector<std::uint32_t> ids;
    for (int i = 0; i < count; ++i) {
        vantorui::Style* style = ui.context.create_style();
        map.emplace(style->get_resource_id().value(), style);
        ids.push_back(style->get_resource_id().value());
    }
    shuffle(ids);
    for (auto _ : state) {
        for (const std::uint32_t id : ids) {
            benchmark::DoNotOptimize(map.find(id)->second);
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_HashMapLookup);

// Destroyed first to last (state.range(0) == 0), or last to first, which spares both sides the
// shifting of the remaining children and leaves the per-element costs.
template <typename List>
auto in_destroy_order(List& list, const benchmark::State& state) {
    return state.range(0) == 0 ? std::vector(list.begin(), list.end()) : std::vector(list.rbegin(), list.rend());
}

void BM_CreateAndDestroyElements(benchmark::State& state) {
    OpenContext ui;
    vantorui::Element* parent = ui.context.create_element<vantorui::Element>(ui.context.get_root_element());
    std::vector<vantorui::Element*> elements(count);
    for (auto _ : state) {
        for (auto& element : elements) {
            element = ui.context.create_element<vantorui::Element>(parent);
        }
        for (vantorui::Element* element : in_destroy_order(elements, state)) {
            ui.context.destroy_element(element);
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_CreateAndDestroyElements)->Arg(0)->Arg(1);

void BM_EngineCreateAppendRemove(benchmark::State& state) {
    vantordoc::Context engine{"main", 1920, 1080};
    vantordoc::InputController input{engine};  // watches removals, as under the UI
    vantordoc::Document* document = engine.create_document();
    vantordoc::Element* parent = document->append_child(document->create_element("div"));
    std::vector<vantordoc::Element*> elements(count);
    for (auto _ : state) {
        for (auto& element : elements) {
            element = parent->append_child(document->create_element("div"));
        }
        for (vantordoc::Element* element : in_destroy_order(elements, state)) {
            parent->remove_child(element);
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_EngineCreateAppendRemove)->Arg(0)->Arg(1);

}  // namespace
