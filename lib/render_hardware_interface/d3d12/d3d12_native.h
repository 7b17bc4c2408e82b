#pragma once

// Direct3D 12 and DXGI for the back end's Windows sources: the headers, a reference holder for COM
// interfaces, and the values the portable rules restate, checked here against the headers.

// The whole of windows.h: d3d12.h needs the RPC headers it brings in first.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <d3d12.h>
#include <dxgi1_6.h>

#include <string>
#include <utility>

#include "d3d12_rules.h"

// The upload heap in GPU-local memory of newer runtimes; headers older than it lack the name.
inline constexpr D3D12_HEAP_TYPE VX_D3D12_HEAP_TYPE_GPU_UPLOAD = static_cast<D3D12_HEAP_TYPE>(5);

namespace brell {

namespace rules = d3d12rules;
static_assert(rules::RESOURCE_STATE_COPY_DEST == D3D12_RESOURCE_STATE_COPY_DEST);
static_assert(rules::RESOURCE_STATE_GENERIC_READ == D3D12_RESOURCE_STATE_GENERIC_READ);
static_assert(rules::RESOURCE_STATE_RAYTRACING_ACCELERATION_STRUCTURE ==
              D3D12_RESOURCE_STATE_RAYTRACING_ACCELERATION_STRUCTURE);
static_assert(rules::SHADER_MODEL_6_0 == D3D_SHADER_MODEL_6_0);
static_assert(rules::DEFAULT_COMPONENT_MAPPING == D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING);
static_assert(uint32_t(rules::SrvDimension::TEXTURECUBEARRAY) == D3D12_SRV_DIMENSION_TEXTURECUBEARRAY);
static_assert(uint32_t(rules::SrvDimension::TEXTURE2DMSARRAY) == D3D12_SRV_DIMENSION_TEXTURE2DMSARRAY);
static_assert(uint32_t(rules::UavDimension::TEXTURE3D) == D3D12_UAV_DIMENSION_TEXTURE3D);
static_assert(uint32_t(D3D12_RAYTRACING_TIER_1_0) == 10);

// Holds one reference to a COM interface and releases it when dropped.
template <typename T>
class ComRef {
public:
    ComRef() = default;
    explicit ComRef(T* adopted) : p_(adopted) {}
    ~ComRef() { reset(); }
    ComRef(ComRef&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    ComRef& operator=(ComRef&& other) noexcept {
        if (this != &other) {
            reset();
            p_ = std::exchange(other.p_, nullptr);
        }
        return *this;
    }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;

    void reset() {
        if (p_ != nullptr) std::exchange(p_, nullptr)->Release();
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // For creation calls that write an interface pointer: drops the one held first.
    void** out() {
        reset();
        return reinterpret_cast<void**>(&p_);
    }

private:
    T* p_ = nullptr;
};

// Text of the system (adapter and object names) in UTF-8 and back; text that does not convert gives "".
std::string toUtf8(const wchar_t* text);
std::wstring toWide(const std::string& text);

// "<call> failed with error code 0x%lX.\n" on standard error.
void printCallFailure(const char* call, HRESULT result);

}  // namespace brell
