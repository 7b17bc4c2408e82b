// One debugger frame on a headless Dear ImGui: a workload of 2,000 draw calls with its pair and
// projection open, and one draw call of 5,000 vertices with its "Vertex contents" open. Against
// the 16.7 ms of a display frame; the goal is each under 2 ms.

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <imgui.h>

#include "fake_debugger_textures.h"
#include "zorv/framebuffer_manager.h"
#include "zorv/inspector.h"
#include "zorv/presets.h"
#include "zorv/vi.h"

namespace {

using namespace Zorv;

// A perspective projection of `callCount` calls of `trianglesPerCall` triangles each.
void buildWorkload(Workload& workload, uint32_t callCount, uint32_t trianglesPerCall) {
    appendReusing(workload.framebufferPairs, workload.framebufferPairCount);
    FramebufferPair& pair = workload.framebufferPairs[0];
    Projection& projection = pair.projections[pair.addProjection(0, projectionTypePerspective)];
    DrawData& data = workload.drawData;
    const size_t vertexCount = size_t{callCount} * trianglesPerCall * 3;
    data.positions.assign(vertexCount * 3, 1.0f);
    data.texcoords.assign(vertexCount * 2, 0.5f);
    data.colors.assign(vertexCount * 4, 255);
    for (auto* indices :
         {&data.viewProjIndices, &data.worldIndices, &data.fogIndices, &data.lightIndices, &data.lookAtIndices}) {
        indices->assign(vertexCount, 0);
    }
    data.lightCounts.assign(vertexCount, 0);
    data.clipPositions.assign(vertexCount * 4, 0.25f);
    data.screenPositions.assign(vertexCount * 4, 0.75f);
    for (uint32_t i = 0; i < vertexCount; i++) data.faceIndices.push_back(i);
    for (uint32_t c = 0; c < callCount; c++) {
        DrawCall call;
        call.triangleCount = trianglesPerCall;
        call.faceIndicesStart = c * trianglesPerCall * 3;
        projection.addDrawCall(call);
    }
    workload.drawCallCount = pair.drawCallCount = callCount;
}

void runPanel(benchmark::State& state, uint32_t callCount, uint32_t trianglesPerCall, bool vertexContents) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError("no SDL video");
        return;
    }
    SDL_Window* window = SDL_CreateWindow("inspector", 0, 0, 1600, 900, SDL_WINDOW_HIDDEN);
    {
        Inspector inspector(nullptr, nullptr, 4, window);
        ImGui::GetIO().IniFilename = nullptr;
        Workload workload;
        buildWorkload(workload, callCount, trianglesPerCall);
        Debugger debugger;
        VI vi;
        FramebufferManager framebuffers;
        FakeTextures textures;
        DebuggerFiles files;
        Debugger::Tools tools{&textures, &files, nullptr};
        DrawCallKey key;
        bool createMod = false;
        // The selection opens the pair, the projection and the first call, which stay open.
        debugger.selectionPending = true;
        const auto frame = [&](auto&& before) {
            inspector.newFrame();
            ImGui::SetNextWindowSize(ImVec2(700.0f, 850.0f));
            ImGui::Begin("Game editor");
            before();
            debugger.draw(workload, vi, framebuffers, tools, key, createMod);
            ImGui::End();
            inspector.endFrame();
        };
        frame([&] {
            if (!vertexContents) return;
            // The node's id in the panel's child, under the pair, projection and call ids.
            ImGui::BeginChild("##debugger");
            ImGui::PushID(0);
            ImGui::PushID(0);
            ImGui::PushID(0);
            ImGui::GetStateStorage()->SetInt(ImGui::GetID("Vertex contents"), 1);
            ImGui::PopID();
            ImGui::PopID();
            ImGui::PopID();
            ImGui::EndChild();
        });
        for (auto _ : state) frame([] {});
    }
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void BM_DebuggerTreeOf2000Calls(benchmark::State& state) { runPanel(state, 2000, 2, false); }
BENCHMARK(BM_DebuggerTreeOf2000Calls)->Unit(benchmark::kMicrosecond);

void BM_DebuggerVertexContentsOf5000Vertices(benchmark::State& state) { runPanel(state, 1, 1667, true); }
BENCHMARK(BM_DebuggerVertexContentsOf5000Vertices)->Unit(benchmark::kMicrosecond);

}  // namespace
