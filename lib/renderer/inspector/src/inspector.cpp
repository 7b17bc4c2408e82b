#include "zorv/inspector.h"

namespace Zorv {

Inspector::Inspector(brell::RenderDevice* device, brell::RenderSwapChain* swapChain, uint32_t graphicsAPI,
                     SDL_Window* sdlWindow)
    : device(device), swapChain(swapChain), graphicsAPI(graphicsAPI), sdlWindow(sdlWindow) {}

bool Inspector::handleSdlEvent(const SDL_Event&) { return false; }

bool Inspector::handleWindowMessage(uint32_t, uintptr_t, intptr_t) { return false; }

}  // namespace Zorv
