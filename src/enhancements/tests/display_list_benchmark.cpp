// The graphics-task hooks' speed goals: the display-list check under 0.2 ms on a 20,000-command
// tree and under 4 ms on a list that never ends (400,000 commands), the steady-state wheel scan
// of a race task under 0.1 ms; the one-off build of a wheel's replacement is reported.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "enhancements/display_list_check.h"
#include "enhancements/modelled_wheels.h"
#include "enhancements/wheel_mesh.h"
#include "fixed_options.h"
#include "testsupport/rdram.h"
#include "wheel_prism.h"

namespace {

constexpr std::uint32_t task = 0x80300000;
constexpr std::uint32_t top = 0x80200000;
constexpr std::uint32_t call_w0 = 0x06000000;
constexpr std::uint32_t end_w0 = 0xB8000000;

// Writes the two fields the hooks need here: the task type, where 1 is a graphics task, and the
// address of its display list.
void put_task(testsupport::Rdram& rdram, std::uint32_t list) {
    rdram.write_u32(task, 1);
    rdram.write_u32(task + 0x30, list);
}

// A top list of 40 calls, each to a list of 10 calls to leaves of 48 commands: 20,081 commands.
std::uint32_t write_tree(testsupport::Rdram& rdram) {
    // Leaves are packed without gaps: 48 fillers and an end command, 8 bytes each, make 392 bytes.
    // The 40 middle lists take 0x100 bytes each, which ends well below the first leaf.
    constexpr std::uint32_t mids = 0x80210000, leaves = 0x80220000, leaf_size = 49 * 8;
    std::vector<std::uint32_t> top_words, mid_words, leaf_words;
    for (std::uint32_t k = 0; k < 48; ++k) {
        leaf_words.insert(leaf_words.end(), {0xE7000000, 0});
    }
    leaf_words.insert(leaf_words.end(), {end_w0, 0});
    for (std::uint32_t m = 0; m < 40; ++m) {
        mid_words.clear();
        for (std::uint32_t l = 0; l < 10; ++l) {
            // Numbers the leaves 0 to 399 across the middle lists, so no leaf is shared and the
            // walk reads fresh memory for each call.
            const std::uint32_t leaf = leaves + (m * 10 + l) * leaf_size;
            write_words(rdram, leaf, leaf_words);
            mid_words.insert(mid_words.end(), {call_w0, leaf});
        }
        mid_words.insert(mid_words.end(), {end_w0, 0});
        write_words(rdram, mids + m * 0x100, mid_words);
        top_words.insert(top_words.end(), {call_w0, mids + m * 0x100});
    }
    top_words.insert(top_words.end(), {end_w0, 0});
    write_words(rdram, top, top_words);
    // The top list has 40 calls and an end, a middle list 10 calls and an end: 41 + 40 * (11 +
    // 490) = 20,081. The per-command counter depends on this matching the lists written above.
    return 41 + 40 * (11 + 10 * 49);
}

void check_of_a_20000_command_tree(benchmark::State& state) {
    testsupport::Rdram rdram;
    const std::uint32_t commands = write_tree(rdram);
    put_task(rdram, top);
    vantor::DisplayListCheck check{{}};
    for (auto _ : state) {
        // A list that passes is left as it was, so the same tree can be walked again in each
        // iteration.
        check.check_display_list(rdram.base(), task, {});
    }
    // The rate would be commands per second; inverting it gives the time for one command.
    // Iterations are multiplied by the tree's size because one iteration walks the whole tree.
    state.counters["ns_per_command"] = benchmark::Counter(static_cast<double>(state.iterations()) * commands,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(check_of_a_20000_command_tree)->Unit(benchmark::kMicrosecond);

void check_of_a_list_that_never_ends(benchmark::State& state) {
    testsupport::Rdram rdram;
    put_task(rdram, top);
    // Each iteration reports an error, so the reports go to a temporary file and not to the
    // benchmark's output.
    std::FILE* log = std::tmpfile();
    vantor::DisplayListCheck check{{}, log};
    for (auto _ : state) {
        // The branch leads back to itself. The check empties a list it rejects, so without this
        // rewrite the second iteration would find a lone end command and measure almost nothing.
        write_words(rdram, top, {0x06010000, top});
        check.check_display_list(rdram.base(), task, {});
    }
    std::fclose(log);
}
BENCHMARK(check_of_a_list_that_never_ends)->Unit(benchmark::kMillisecond);

// A race frame: eight cars of a body and four wheels each, and 200 track lists of 20 commands.
void steady_wheel_scan_of_a_race_task(benchmark::State& state) {
    testsupport::Rdram rdram;
    // The regions must not overlap: 200 track lists of 0x100 bytes end at 0x8024C800, and 32
    // wheels of 0x800 bytes fill 0x80260000 up to 0x80270000.
    constexpr std::uint32_t cars = 0x80210000, track = 0x80240000, wheels = 0x80260000;
    std::vector<std::uint32_t> top_words, car_words, track_words;
    for (std::uint32_t k = 0; k < 19; ++k) {
        track_words.insert(track_words.end(), {0xE7000000, 0});
    }
    track_words.insert(track_words.end(), {end_w0, 0});
    for (std::uint32_t t = 0; t < 200; ++t) {
        write_words(rdram, track + t * 0x100, track_words);
        top_words.insert(top_words.end(), {call_w0, track + t * 0x100});
    }
    for (std::uint32_t c = 0; c < 8; ++c) {
        const std::uint32_t car = cars + c * 0x400;
        // A car's list calls its body first, at +0x200 in the car's own 0x400 bytes, then its four
        // wheels.
        car_words = {call_w0, car + 0x200};
        for (std::uint32_t w = 0; w < 4; ++w) {
            const std::uint32_t wheel = wheels + (c * 4 + w) * 0x800;
            // Each wheel has its own 0x800 bytes, so the scan meets 32 separate lists; the outer
            // side alternates between 1 and -1.
            write_wheel_prism(rdram, wheel, wheel + 0x600, {.outer = w % 2 == 0 ? 1 : -1});
            car_words.insert(car_words.end(), {call_w0, wheel});
        }
        car_words.insert(car_words.end(), {end_w0, 0});
        write_words(rdram, car, car_words);
        write_words(rdram, car + 0x200, {0x01000040, 0x00340000, 0xBD000000, 0, end_w0, 0});
        top_words.insert(top_words.end(), {call_w0, car});
    }
    top_words.insert(top_words.end(), {end_w0, 0});
    write_words(rdram, top, top_words);
    put_task(rdram, top);

    FixedOptions options;
    options.set(vantor::GameOption::hd_wheels, 1);
    vantor::ModelledWheels scan{options, false};
    // The first scan does the costly replacement outside the timed loop, leaving the loop to
    // measure scans of wheels already handled. Eight cars with four wheels must give 32 patched
    // lists, or the figure would describe a scan that found too little.
    scan.replace_wheel_display_lists(rdram.base(), task);
    if (scan.patched_lists() != 32) {
        state.SkipWithError("the race task's wheels were not recognised");
        return;
    }
    for (auto _ : state) {
        scan.replace_wheel_display_lists(rdram.base(), task);
    }
}
BENCHMARK(steady_wheel_scan_of_a_race_task)->Unit(benchmark::kMicrosecond);

void wheel_replacement_build(benchmark::State& state) {
    testsupport::Rdram rdram;
    for (auto _ : state) {
        // Reset in each iteration, so the replacement is written over the previous one and the
        // pool does not fill up. How far it has moved afterwards is the size of one replacement.
        std::uint32_t next_free = vantor::wheel_pool_start;
        const vantor::WheelMesh mesh = vantor::build_wheel_mesh(20, 5, 1, 1);
        // Building the mesh is inside the timed loop as well, so the result covers mesh and
        // display list together.
        benchmark::DoNotOptimize(vantor::write_wheel_display_list(rdram.base(), mesh, {}, next_free));
        state.counters["pool_bytes"] = static_cast<double>(next_free - vantor::wheel_pool_start);
    }
}
BENCHMARK(wheel_replacement_build)->Unit(benchmark::kMicrosecond);

}  // namespace
