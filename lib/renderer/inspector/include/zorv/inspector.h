#pragma once

// The developer inspector over the presented picture (F1 in developer mode): a Dear ImGui
// context wired to the game window's input and drawn by the present thread over each presented
// image. The inspector draws no windows of its own; the game editor fills each of its frames.
//
// Threads: frames are built on the game-side graphics thread (or the VI thread while the debugger
// pauses), drawn on the "Zorv Present" thread, and fed input on the window's thread. The present
// queue's inspector lock is always taken before `mutex`.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>

#include "brell/render_interface.h"

struct SDL_Window;
union SDL_Event;

namespace Zorv {

class Inspector {
public:
    // graphicsAPI: 0 Direct3D 12, 1 Vulkan; any other value draws nothing (a headless inspector).
    // sdlWindow null: the Win32 back end on the swap chain's window, where there is one.
    Inspector(brell::RenderDevice* device, brell::RenderSwapChain* swapChain, int32_t graphicsAPI,
              SDL_Window* sdlWindow);
    ~Inspector();
    Inspector(const Inspector&) = delete;
    Inspector& operator=(const Inspector&) = delete;

    // Makes the file Dear ImGui keeps its window layout in: read now, written when the layout
    // changes and when the inspector goes.
    void setIniPath(const std::filesystem::path& path);
    const std::filesystem::path& getIniPath() const { return iniPath; }

    // A frame: `newFrame` returns with `mutex` held, `endFrame` finishes the draw data and
    // releases it. Everything drawn between the two is the frame; the current debug-draw context
    // gets a frame of the same span.
    void newFrame();
    void endFrame();
    // Records the last finished frame into the list of the image being presented, inside or
    // after the present step's render pass on the swap-chain image. Nothing before the first
    // `endFrame`.
    void draw(brell::RenderCommandList* commandList);

    // The keys the debugger reads, by the index Dear ImGui keeps them at: the SDL scancode with
    // the SDL back end, the virtual key with the Win32 one.
    enum class Key { F4, LeftCtrl, LeftAlt };
    int keyIndex(Key key) const;
    // Within a frame: the key went down since the last frame (with repeats), or is held.
    bool keyPressed(Key key) const;
    bool keyDown(Key key) const;

    // True when the inspector takes the input for itself.
    bool handleSdlEvent(const SDL_Event& event);
    bool handleWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);

    brell::RenderDevice* const device;
    brell::RenderSwapChain* const swapChain;
    const int32_t graphicsAPI;
    SDL_Window* const sdlWindow;

    // The renderer back end with its GPU objects, one per graphics API.
    class Backend;

private:
    std::unique_ptr<Backend> backend;
    std::filesystem::path iniPath;
    // Held from newFrame to endFrame and during draw.
    std::mutex mutex;
    // The last mouse position SDL reported; the back end of this Dear ImGui version polls the
    // mouse instead, which a window without focus does not answer.
    float mouseX = 0.0f;
    float mouseY = 0.0f;
    bool mouseSeen = false;
    bool win32Platform = false;
};

}  // namespace Zorv
