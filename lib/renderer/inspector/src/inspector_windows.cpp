// The inspector's Windows side: Dear ImGui's Win32 platform back end on the swap chain's window and
// its Direct3D 12 renderer back end on the device's shader-visible descriptor heap. Windows only.

#include <imgui.h>
#include <imgui_impl_dx12.h>
#include <imgui_impl_win32.h>

#include "d3d12_commands.h"
#include "d3d12_descriptors.h"
#include "d3d12_device.h"
#include "d3d12_resources.h"
#include "inspector_backends.h"

// The back end's header leaves this declaration to its users so that it need not include the
// Windows headers.
extern IMGUI_IMPL_API LRESULT ImGui_ImplWin32_WndProcHandler(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

namespace Zorv {
namespace {

// The value of Inspector::graphicsAPI that createD3D12InspectorBackend accepts.
constexpr int32_t direct3D12API = 0;

// Dereferences the swap chain, so the inspector must have one.
HWND windowOf(const Inspector& inspector) {
    return static_cast<HWND>(inspector.swapChain->getWindow().hwnd);
}

class Direct3D12Backend final : public Inspector::Backend {
public:
    explicit Direct3D12Backend(Inspector& inspector) : device(static_cast<brell::D3D12Device*>(inspector.device)) {
        // One texture descriptor in the device's shader-visible heap holds the font atlas's view.
        brell::RenderDescriptorRange range;
        range.type = brell::RenderDescriptorRangeType::TEXTURE;
        range.count = 1;
        brell::RenderDescriptorSetDesc desc;
        desc.descriptorRanges = &range;
        desc.descriptorRangesCount = 1;
        // Kept in a member, because the set's slot in the heap must stay taken for as long as the
        // back end draws with the atlas's view.
        descriptorSet = device->createDescriptorSet(desc);
        const auto* set = static_cast<const brell::D3D12DescriptorSet*>(descriptorSet.get());
        const brell::D3D12DescriptorHeapAllocator& heap = *device->viewHeapAllocator;
        const auto* swapChain = static_cast<const brell::D3D12SwapChain*>(inspector.swapChain);
        // The back end writes the view through the CPU handle and shaders read it through the GPU
        // handle, so both are taken at the same offset. The 2 is the number of frames whose vertex
        // and index buffers it keeps apart.
        ImGui_ImplDX12_Init(device->d3d.get(), 2, swapChain->dxgiFormat, heap.heap.get(),
                            heap.getCPUHandleAt(set->viewAllocation.offset),
                            heap.getGPUHandleAt(set->viewAllocation.offset));
    }

    // A destructor's body runs before its members are destroyed, so the back end is shut down
    // before the descriptor set is released.
    ~Direct3D12Backend() override { ImGui_ImplDX12_Shutdown(); }

    void newFrame() override { ImGui_ImplDX12_NewFrame(); }

    void draw(brell::RenderCommandList* commandList) override {
        auto* list = static_cast<brell::D3D12CommandList*>(commandList);
        // Dear ImGui's back end sets a descriptor table but no heap, so the heap with the atlas's
        // view must be bound to the list beforehand.
        list->setDescriptorHeaps();
        ImGui_ImplDX12_RenderDrawData(ImGui::GetDrawData(), list->d3d.get());
    }

private:
    brell::D3D12Device* device;
    std::unique_ptr<brell::RenderDescriptorSet> descriptorSet;
};

}  // namespace

std::unique_ptr<Inspector::Backend> createD3D12InspectorBackend(Inspector& inspector) {
    if (inspector.graphicsAPI != direct3D12API || inspector.device == nullptr || inspector.swapChain == nullptr) {
        return nullptr;
    }
    return std::make_unique<Direct3D12Backend>(inspector);
}

// False without a swap chain, as there is then no window to attach to, or when the back end itself
// fails to start.
bool initWin32Platform(Inspector& inspector) {
    if (inspector.swapChain == nullptr) return false;
    return ImGui_ImplWin32_Init(windowOf(inspector));
}

void shutdownWin32Platform() { ImGui_ImplWin32_Shutdown(); }

void newWin32PlatformFrame() { ImGui_ImplWin32_NewFrame(); }

// A result other than zero tells the window procedure that the message has been dealt with.
intptr_t handleWin32Message(Inspector& inspector, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    return ImGui_ImplWin32_WndProcHandler(windowOf(inspector), message, wParam, lParam);
}

}  // namespace Zorv
