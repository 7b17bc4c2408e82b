#pragma once

// A headless inspector for the unit tests: Dear ImGui on an SDL window of the dummy video driver,
// with no renderer back end.

#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <memory>

#include "zorv/inspector.h"

namespace Zorv {

class HeadlessInspector : public testing::Test {
protected:
    void SetUp() override {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("inspector", 0, 0, 800, 600, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        inspector = std::make_unique<Inspector>(nullptr, nullptr, 4, window);
        ImGui::GetIO().IniFilename = nullptr;
    }

    void TearDown() override {
        inspector.reset();
        if (window != nullptr) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // One frame with one window at (0, 0), 200 x 200, whose contents `body` draws.
    template <typename Body>
    void frame(Body&& body, float height = 200.0f) {
        inspector->newFrame();
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(ImVec2(200.0f, height));
        ImGui::Begin("Window");
        body();
        ImGui::End();
        inspector->endFrame();
    }
    void frame() {
        frame([] {});
    }

    SDL_Event mouseMotion(int x, int y) const {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.windowID = SDL_GetWindowID(window);
        event.motion.x = x;
        event.motion.y = y;
        return event;
    }

    SDL_Window* window = nullptr;
    std::unique_ptr<Inspector> inspector;
};

}  // namespace Zorv
