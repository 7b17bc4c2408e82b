#include "zorv/inspector.h"

#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_sdl.h>

#include <string>

#include "inspector_backends.h"
#include "zorv/debug_draw_context.h"

namespace Zorv {
namespace {

// Dear ImGui keeps only a pointer to its settings file's name: the characters live here, in an
// object no inspector outlives.
std::string& iniPathStorage() {
    static auto* storage = new std::string;
    return *storage;
}

bool isMouseEvent(uint32_t type) { return type >= SDL_MOUSEMOTION && type <= SDL_MOUSEWHEEL; }

bool isKeyEvent(uint32_t type) { return type == SDL_KEYDOWN || type == SDL_KEYUP; }

}  // namespace

Inspector::Inspector(brell::RenderDevice* device, brell::RenderSwapChain* swapChain, int32_t graphicsAPI,
                     SDL_Window* sdlWindow)
    : device(device), swapChain(swapChain), graphicsAPI(graphicsAPI), sdlWindow(sdlWindow) {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::StyleColorsDark();
    if (sdlWindow != nullptr) {
        ImGui_ImplSDL2_InitForVulkan(sdlWindow);
    } else {
        win32Platform = initWin32Platform(*this);
    }
    try {
        backend = createInspectorBackend(*this);
    } catch (...) {
        if (sdlWindow != nullptr) ImGui_ImplSDL2_Shutdown();
        if (win32Platform) shutdownWin32Platform();
        ImGui::DestroyContext();
        throw;
    }
}

Inspector::~Inspector() {
    backend.reset();
    if (sdlWindow != nullptr) ImGui_ImplSDL2_Shutdown();
    if (win32Platform) shutdownWin32Platform();
    ImGui::DestroyContext();
}

void Inspector::setIniPath(const std::filesystem::path& path) {
    iniPath = path;
    const std::u8string utf8 = path.u8string();
    iniPathStorage().assign(utf8.begin(), utf8.end());
    ImGui::GetIO().IniFilename = iniPathStorage().c_str();
}

void Inspector::newFrame() {
    mutex.lock();
    ImGuiIO& io = ImGui::GetIO();
    if (sdlWindow != nullptr) {
        ImGui_ImplSDL2_NewFrame();
        if (mouseSeen) io.MousePos = ImVec2(mouseX, mouseY);
    } else if (win32Platform) {
        newWin32PlatformFrame();
    } else {
        // Without a platform back end: the swap chain's size and a steady clock of display frames.
        io.DeltaTime = 1.0f / 60.0f;
        if (swapChain != nullptr) {
            io.DisplaySize = ImVec2(static_cast<float>(swapChain->getWidth()), static_cast<float>(swapChain->getHeight()));
        }
    }
    // The overlay covers the swap-chain image, whatever the window's own size.
    if (swapChain != nullptr && io.DisplaySize.x > 0.0f && io.DisplaySize.y > 0.0f) {
        io.DisplayFramebufferScale = ImVec2(static_cast<float>(swapChain->getWidth()) / io.DisplaySize.x,
                                            static_cast<float>(swapChain->getHeight()) / io.DisplaySize.y);
    }
    if (backend != nullptr) backend->newFrame();
    // The atlas is built on the CPU here; a renderer back end uploads it when it first draws.
    if (!io.Fonts->IsBuilt()) {
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    }
    ImGui::NewFrame();
    DebugDrawContext::current->beginFrame();
}

void Inspector::endFrame() {
    ImGui::Render();
    DebugDrawContext::current->endFrame();
    mutex.unlock();
}

void Inspector::draw(brell::RenderCommandList* commandList) {
    std::lock_guard lock(mutex);
    if (ImGui::GetDrawData() == nullptr || backend == nullptr) return;
    backend->draw(commandList);
}

int Inspector::keyIndex(Key key) const {
    switch (key) {
        case Key::F4:
            return win32Platform ? 0x73 : SDL_SCANCODE_F4;  // VK_F4
        case Key::LeftCtrl:
            return win32Platform ? 0xA2 : SDL_SCANCODE_LCTRL;  // VK_LCONTROL
        case Key::LeftAlt:
            return win32Platform ? 0xA4 : SDL_SCANCODE_LALT;  // VK_LMENU
    }
    return 0;
}

bool Inspector::keyPressed(Key key) const { return ImGui::IsKeyPressed(keyIndex(key)); }

bool Inspector::keyDown(Key key) const { return ImGui::IsKeyDown(keyIndex(key)); }

bool Inspector::handleSdlEvent(const SDL_Event& event) {
    if (sdlWindow == nullptr) return false;
    bool processed = ImGui_ImplSDL2_ProcessEvent(&event);
    // This version's back end polls the mouse in its frame; the position and releases it polls
    // are taken from the events here, so a window without mouse focus still sees them.
    switch (event.type) {
        case SDL_MOUSEMOTION:
            mouseX = static_cast<float>(event.motion.x);
            mouseY = static_cast<float>(event.motion.y);
            mouseSeen = true;
            processed = true;
            break;
        case SDL_MOUSEBUTTONUP:
            processed = true;
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_LEAVE) mouseSeen = false;
            break;
        default:
            break;
    }
    if (!processed) return false;
    if (isMouseEvent(event.type)) return ImGui::GetIO().WantCaptureMouse;
    if (isKeyEvent(event.type)) return ImGui::GetIO().WantCaptureKeyboard;
    return false;
}

bool Inspector::handleWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (!win32Platform) return false;
    return handleWin32Message(*this, message, wParam, lParam) != 0;
}

std::unique_ptr<Inspector::Backend> createInspectorBackend(Inspector& inspector) {
    if (auto backend = createVulkanInspectorBackend(inspector)) return backend;
    return createD3D12InspectorBackend(inspector);
}

#ifndef _WIN32
// Only Windows has Direct3D 12 and the Win32 platform back end.
std::unique_ptr<Inspector::Backend> createD3D12InspectorBackend(Inspector&) { return nullptr; }
bool initWin32Platform(Inspector&) { return false; }
void shutdownWin32Platform() {}
void newWin32PlatformFrame() {}
intptr_t handleWin32Message(Inspector&, uint32_t, uintptr_t, intptr_t) { return 0; }
#endif

}  // namespace Zorv
