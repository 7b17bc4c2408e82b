// The speed goals of the port's hooks: renderer getters as cheap as a plain atomic load while a
// hook writes, the view-section choice on the largest track under 50 microseconds, and the
// per-frame check of the track geometry copy within 4 times of memcmp over its 128 KiB, and the
// wall safety net of a player car on a 10,000-polygon track under 200 microseconds a frame.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "enhancements/pedals.h"
#include "enhancements/renderer_shared_state.h"
#include "enhancements/track_geometry.h"
#include "enhancements/track_view.h"
#include "enhancements/walls.h"
#include "fixed_options.h"
#include "testsupport/rdram.h"
#include "testsupport/synthetic_rom.h"
#include "vantor/register_context.h"

namespace {

// A thread that keeps storing while the benchmark's threads read, started and stopped by the
// benchmark's first thread.
class Writer {
public:
    template <typename Store>
    void start(Store store) {
        stop_ = false;
        thread_ = std::thread{[this, store] {
            for (float value = 0.0f; !stop_.load(std::memory_order_relaxed);
                 value = value < 1.0f ? value + 0.01f : 0.0f) {
                store(value);
            }
        }};
    }
    void stop() {
        stop_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

Writer writer;
std::atomic<float> plain_value{1.0f};

float plain_load() { return plain_value.load(); }
void plain_store(float value) { plain_value.store(value); }
float blend_getter() { return vantor::get_blend_amount(); }
void blend_setter(float value) { vantor::set_blend_amount(value); }
bool view_flag_getter() { return vantor::get_view_flag(); }
void view_flag_setter(float value) { vantor::set_view_flag(value > 0.5f); }

// Reads on the benchmark's threads while one more thread writes.
template <auto Read, void (*Write)(float)>
void read_beside_a_writer(benchmark::State& state) {
    if (state.thread_index() == 0) {
        writer.start(Write);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(Read());
    }
    if (state.thread_index() == 0) {
        writer.stop();
    }
}
BENCHMARK(read_beside_a_writer<plain_load, plain_store>)->Name("plain_atomic_load")->Threads(4)->UseRealTime();
BENCHMARK(read_beside_a_writer<blend_getter, blend_setter>)->Name("blend_getter")->Threads(4)->UseRealTime();
BENCHMARK(read_beside_a_writer<view_flag_getter, view_flag_setter>)
    ->Name("view_flag_getter")
    ->Threads(4)
    ->UseRealTime();

void choose_view_section_on_4096_sections(benchmark::State& state) {
    constexpr std::uint32_t table = 0x80200000, camera = 0x80250000;
    testsupport::Rdram rdram;
    for (std::uint32_t i = 0; i < 4096; ++i) {
        rdram.write_f64(table + 40 * i + 8, 100.0 * i);
        rdram.write_f64(table + 40 * i + 16, 5.0);
        rdram.write_f64(table + 40 * i + 24, -40.0 * i);
    }
    rdram.write_u32(0x80114584, table);
    rdram.write_u16(0x80114588, 4095);
    rdram.write_f64(camera + 0xD8, 204800.0);
    rdram.write_u16(camera + 0xF8, 2048);
    FixedOptions options;
    vantor::RendererSharedState shared;
    vantor::TrackView view{{}, options, shared};
    for (auto _ : state) {
        view.choose_view_section(rdram.base(), camera);
    }
}
BENCHMARK(choose_view_section_on_4096_sections)->Unit(benchmark::kMicrosecond);

// The geometry copy of a 3 MiB bank: each frame's call checks the next 128 KiB window.
void geometry_check_of_128_kib(benchmark::State& state) {
    const testsupport::SyntheticRom rom{0x400000, 3};
    testsupport::Rdram rdram;
    constexpr std::uint32_t slot = 0x80160950;
    rdram.write_u32(slot, 0x80300000);
    rdram.write_u32(slot + 4, 0x1000);
    rdram.write_u32(slot + 8, 0x100);
    rdram.write_u32(slot + 12, 0);
    FixedOptions options;
    std::FILE* log = std::tmpfile();
    vantor::TrackGeometryCopy copy{options, log};
    vantor::RegisterContext ctx{};
    ctx.r3 = static_cast<std::int32_t>(slot);
    std::uint32_t frame = 0;
    copy.copy_track_geometry(rdram.base(), &ctx, rom.bytes(), frame);
    for (auto _ : state) {
        copy.copy_track_geometry(rdram.base(), &ctx, rom.bytes(), ++frame);
    }
    std::fclose(log);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 0x20000);
}
BENCHMARK(geometry_check_of_128_kib);

void memcmp_of_128_kib(benchmark::State& state) {
    const std::vector<std::uint8_t> a(0x300000, 7), b(0x300000, 7);
    std::size_t window = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::memcmp(a.data() + window, b.data() + window, 0x20000));
        window = (window + 0x20000) % 0x300000;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 0x20000);
}
BENCHMARK(memcmp_of_128_kib);

// The safety net's worst frame: a car off every one of the track's 10,000 square polygons, so
// that each polygon is tested, and no position to go back to. The squares are a grid of 25 by 25
// moved by the 16 pairs of the vertex offsets (vertex indices have 12 bits).
void wall_safety_net(benchmark::State& state) {
    constexpr std::uint32_t car = 0x80162E20, object = 0x80200000, centre = 0x80201000;
    constexpr std::uint32_t track = 0x80300000, vertices = 0x80300100, polygons = 0x80340000;
    constexpr std::uint32_t side = 25;
    testsupport::Rdram rdram;
    for (std::uint32_t i = 0; i < 4; ++i) {
        rdram.write_f64(0x80094990 + 8 * i, 2500.0 * i);
    }
    rdram.write_u16(track, 16 * side * side);
    rdram.write_u32(track + 4, vertices);
    rdram.write_u32(track + 8, polygons);
    for (std::uint32_t row = 0; row <= side; ++row) {
        for (std::uint32_t column = 0; column <= side; ++column) {
            const std::uint32_t vertex = vertices + 8 * (row * (side + 1) + column);
            rdram.write_f32(vertex, 100.0f * static_cast<float>(column));
            rdram.write_f32(vertex + 4, 100.0f * static_cast<float>(row));
        }
    }
    std::uint32_t polygon = polygons;
    for (std::uint32_t offsets = 0; offsets < 16; ++offsets) {
        for (std::uint32_t row = 0; row < side; ++row) {
            for (std::uint32_t column = 0; column < side; ++column, polygon += 32) {
                const std::uint32_t corner = row * (side + 1) + column;
                const std::uint32_t corners[4] = {corner, corner + 1, corner + side + 2, corner + side + 1};
                rdram.write_u32(polygon, 4);
                for (std::uint32_t k = 0; k < 4; ++k) {
                    rdram.write_u16(polygon + 4 + 2 * k, static_cast<std::uint16_t>(corners[k] | offsets << 12));
                }
            }
        }
    }
    rdram.write_f64(object + 0x40, -500.0);
    rdram.write_f64(object + 0x50, -500.0);
    rdram.write_u32(centre + 0x64, track);
    vantor::PedalTable pedals;
    pedals.entry(0).car = car;
    vantor::WallGuard guard{{}, pedals, [] { return 0u; }};
    vantor::RegisterContext ctx{};
    for (auto _ : state) {
        guard.wall_safety_net(rdram.base(), ctx, car, object, centre);
    }
}
BENCHMARK(wall_safety_net)->Unit(benchmark::kMicrosecond);

}  // namespace
