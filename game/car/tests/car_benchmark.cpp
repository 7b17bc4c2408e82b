// One game frame of a full grid of eight front-end cars through the object runner: each car's
// frame, its part objects and effect root (of the 72 children the grid creates, those the game
// keeps: the extra part of one model of three, the controller-port objects of the four human
// ports), and the car pass, on the grid's planted tables with quiet stand-ins in place of the
// recording fakes. Reported per car and as a share of the 16.7 ms frame.

#include <benchmark/benchmark.h>

#include "car_grid.h"

namespace {

constexpr double frame_budget_seconds = 1.0 / 60.0;

class GridWorld : public car_test::CarGrid {
public:
    GridWorld() {
        spawn_grid();
        stop_recording();
        for (int k = 0; k < 3; ++k) {
            frame();
        }
    }
    void TestBody() override {}
    void one_frame() { frame(); }
};

void grid_frame(benchmark::State& state) {
    GridWorld world;
    for (auto _ : state) {
        world.one_frame();
    }
    state.counters["per_car"] = benchmark::Counter(static_cast<double>(state.iterations()) * car_test::CarGrid::cars,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // The share of the frame budget, a ratio (SI-prefixed: 3m is 0.3 %).
    state.counters["of_frame_budget"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * frame_budget_seconds,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(grid_frame)->Unit(benchmark::kMicrosecond);

}  // namespace
