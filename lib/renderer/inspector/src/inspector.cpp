#include "zorv/inspector.h"

#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_sdl.h>

#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "inspector_backends.h"
#include "platform/output_file.h"
#include "zorv/debug_draw_context.h"

namespace Zorv {
namespace {

// Dear ImGui would open its settings file itself, by name: a pipe at the name would hold it up, and
// a link there would be written through. The inspector reads it only as a regular file of a size a
// layout can have, and writes it as a new file that then takes the name.
constexpr std::uintmax_t maxIniBytes = std::uintmax_t{1} << 20;

void loadIniSettings(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size > maxIniBytes) return;
    std::ifstream in(path, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    ImGui::LoadIniSettingsFromMemory(text.data(), text.size());
}

void saveIniSettings(const std::filesystem::path& path) {
    size_t size = 0;
    const char* text = ImGui::SaveIniSettingsToMemory(&size);
    ImGui::GetIO().WantSaveIniSettings = false;
    platform::replace_file(path, text, size);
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
    if (!iniPath.empty()) saveIniSettings(iniPath);
    backend.reset();
    if (sdlWindow != nullptr) ImGui_ImplSDL2_Shutdown();
    if (win32Platform) shutdownWin32Platform();
    ImGui::DestroyContext();
}

void Inspector::setIniPath(const std::filesystem::path& path) {
    iniPath = path;
    // Without a name of its own Dear ImGui asks for its settings to be saved (WantSaveIniSettings).
    ImGui::GetIO().IniFilename = nullptr;
    loadIniSettings(path);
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
    if (!iniPath.empty() && ImGui::GetIO().WantSaveIniSettings) saveIniSettings(iniPath);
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
