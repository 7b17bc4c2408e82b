// One inspector frame with the "Game editor" window on its Render tab: ten frame-time lines of
// 120 samples, their averages and the device's facts, built and finished on a headless Dear ImGui.
// Against the 16.7 ms of a display frame; the goal is under 1 ms.

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <array>
#include <deque>
#include <memory>

#include "testsupport/recording_device.h"
#include "zorv/game_editor.h"
#include "zorv/inspector.h"
#include "zorv/profiling_timer.h"

namespace {

// Everything costly to set up (the SDL window, the inspector, the filled timers and the tab's
// data) is made once before the state loop, so the measured time is only that of newFrame, the
// window's contents and endFrame. The tab is drawn through the same data each time, and no
// iteration adds samples, so the iterations do like work.
void BM_InspectorFrameWithRenderTab(benchmark::State& state) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError("no SDL video");
        return;
    }
    SDL_Window* window = SDL_CreateWindow("inspector", 0, 0, 1600, 900, SDL_WINDOW_HIDDEN);
    {
        // The inner block makes the inspector end before the window it was given is destroyed
        // below.
        Zorv::Inspector inspector(nullptr, nullptr, 4, window);
        ImGui::GetIO().IniFilename = nullptr;
        // The lines keep pointers to these timers. A deque leaves its elements in place when it
        // grows at the end, where a vector could move them and leave the pointers dangling.
        std::deque<Zorv::ProfilingTimer> timers;
        std::array<Zorv::GameEditor::TimerLine, 10> lines;
        static constexpr std::array<const char*, 10> names = {"Present",  "Renderer (CPU)", "Renderer (GPU)",
                                                              "Matching", "Workload",       "Display List (API)",
                                                              "Display List (CPU)",         "Update Screen (API)",
                                                              "Update Screen (VI Changed)", "Update Screen (CPU)"};
        for (size_t i = 0; i < lines.size(); i++) {
            Zorv::ProfilingTimer& timer = timers.emplace_back(120);
            for (int sample = 0; sample < 200; sample++) timer.addLog(1.0 + 0.01 * static_cast<double>(sample % 50 + i));
            lines[i] = {names[i], "Average: %fms (%.1f FPS)\n", &timer, i == 7};
        }
        testsupport::RecordingDevice device;
        std::atomic<bool> only{false};
        std::atomic<bool> visible{false};
        Zorv::GameEditor::RenderTabData data;
        data.timers = lines;
        data.device = &device;
        data.ubershadersOnly = &only;
        data.ubershadersVisible = &visible;
        ImGui::SetNextWindowSize(ImVec2(700.0f, 850.0f));
        for (auto _ : state) {
            inspector.newFrame();
            ImGui::Begin("Game editor");
            // EndTabBar and EndTabItem may be called only when their Begin returned true, while
            // End must follow Begin whatever it returned.
            if (ImGui::BeginTabBar("##tabs")) {
                if (ImGui::BeginTabItem("Render")) {
                    Zorv::GameEditor::drawRenderTab(data);
                    ImGui::EndTabItem();
                }
                ImGui::EndTabBar();
            }
            ImGui::End();
            inspector.endFrame();
        }
    }
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
BENCHMARK(BM_InspectorFrameWithRenderTab)->Unit(benchmark::kMicrosecond);

}  // namespace
