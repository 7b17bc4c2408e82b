#pragma once

// What the UI's benchmarks share: the UI over SDL's dummy video driver with a clock that moves
// 16 ms a frame, a render interface that keeps nothing, the calling thread's CPU time, and the
// median and 99th percentile of timed frames.

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <span>
#include <string>
#include <vector>

#include "vantordoc/render_interface.h"
#include "vantorui/program_config.h"
#include "vantorui/ui_clock.h"
#include "vantorui/ui_state.h"

namespace vantorui::benchmarks {

inline constexpr std::uint32_t width = 1920;
inline constexpr std::uint32_t height = 1080;
inline constexpr int warm_up_frames = 5;

// The clock moves 16 ms a frame, so the focus pulses and animations change what each frame draws.
inline std::int64_t frame_clock_ns = 0;
inline std::int64_t frame_clock() { return frame_clock_ns; }

struct Ui {
    Ui() {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        SDL_InitSubSystem(SDL_INIT_VIDEO);
        window = SDL_CreateWindow("ui", 0, 0, width, height, SDL_WINDOW_HIDDEN);
        vantorui::register_ui_window(window);
        vantorui::register_primary_font("InterVariable.ttf", "Inter Variable");
        vantorui::set_ui_clock(&frame_clock);
    }
    ~Ui() {
        vantorui::ui_shutdown_hook();
        vantorui::set_ui_clock(nullptr);
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    SDL_Window* window = nullptr;
};

// Runs the frames, each of which gives the milliseconds it timed, and reports their median and
// 99th percentile.
template <typename Frame>
void run_frames(benchmark::State& state, Frame&& frame) {
    std::vector<double> milliseconds;
    for (auto _ : state) {
        frame_clock_ns += 16'000'000;
        const double elapsed = frame();
        state.SetIterationTime(elapsed / 1000.0);
        milliseconds.push_back(elapsed);
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    if (!milliseconds.empty()) {
        state.counters["median_ms"] = milliseconds[milliseconds.size() / 2];
        state.counters["p99_ms"] = milliseconds[milliseconds.size() * 99 / 100];
    }
}

// The calling thread's CPU time, which other processes on a busy machine move less than the
// wall clock (and which the goals are about).
inline double thread_cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

template <typename Call>
double timed_ms(Call&& call) {
    const double begin = thread_cpu_ms();
    call();
    return thread_cpu_ms() - begin;
}

// Takes everything and keeps nothing, so that the headless frame times the UI alone.
class NullRender final : public vantordoc::RenderInterface {
public:
    void render_geometry(std::span<const vantordoc::Vertex>, std::span<const int>, vantordoc::TextureHandle,
                         vantordoc::Vector2f) override {}
    void enable_scissor_region(bool) override {}
    void set_scissor_region(int, int, int, int) override {}
    bool load_texture(vantordoc::TextureHandle& handle, vantordoc::Vector2i& size, const std::string&) override {
        handle = 1;
        size = {1, 1};
        return true;
    }
    bool generate_texture(vantordoc::TextureHandle& handle, std::span<const std::uint8_t>,
                          vantordoc::Vector2i) override {
        handle = next_++;
        return true;
    }
    void release_texture(vantordoc::TextureHandle) override {}
    void set_transform(const vantordoc::Matrix4*) override {}

private:
    vantordoc::TextureHandle next_ = 2;
};

}  // namespace vantorui::benchmarks
