#pragma once

// The developer inspector over the presented picture (F1 in developer mode). The Dear ImGui
// overlay, its windows and its input come with the inspector itself; until then an inspector
// keeps where its settings go and takes no input.

#include <cstdint>
#include <filesystem>

#include "brell/render_interface.h"

struct SDL_Window;
union SDL_Event;

namespace Zorv {

class Inspector {
public:
    // graphicsAPI: 0 D3D12, 1 Vulkan. sdlWindow may be null.
    Inspector(brell::RenderDevice* device, brell::RenderSwapChain* swapChain, uint32_t graphicsAPI,
              SDL_Window* sdlWindow);
    Inspector(const Inspector&) = delete;
    Inspector& operator=(const Inspector&) = delete;

    // The file that keeps the overlay's window layout.
    void setIniPath(const std::filesystem::path& path) { iniPath = path; }
    const std::filesystem::path& getIniPath() const { return iniPath; }

    // True when the inspector takes the input.
    bool handleSdlEvent(const SDL_Event& event);
    bool handleWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);

    brell::RenderDevice* const device;
    brell::RenderSwapChain* const swapChain;
    const uint32_t graphicsAPI;
    SDL_Window* const sdlWindow;

private:
    std::filesystem::path iniPath;
};

}  // namespace Zorv
