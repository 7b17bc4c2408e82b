#pragma once

// The renderer's persistent settings, with their JSON form (the object under "configuration" in
// "zorv.json"). A plain value: the Application holds one and hands copies to its threads.

#include <cstdint>
#include <iosfwd>
#include <nlohmann/json_fwd.hpp>

namespace Zorv {

struct UserConfiguration {
    enum class GraphicsAPI : int32_t { D3D12 = 0, Vulkan = 1, Metal = 2, Automatic = 3 };
    enum class Resolution : int32_t { Original = 0, WindowIntegerScale = 1, Manual = 2 };
    enum class Antialiasing : int32_t { None = 0, MSAA2X = 1, MSAA4X = 2, MSAA8X = 3 };
    enum class Filtering : int32_t { Nearest = 0, Linear = 1, AntiAliasedPixelScaling = 2 };
    enum class AspectRatio : int32_t { Original = 0, Expand = 1, Manual = 2 };
    enum class Upscale2D : int32_t { Original = 0, ScaledOnly = 1, All = 2 };
    enum class RefreshRate : int32_t { Original = 0, Display = 1, Manual = 2 };
    enum class InternalColorFormat : int32_t { Standard = 0, High = 1, Automatic = 2 };
    enum class HardwareResolve : int32_t { Disabled = 0, Enabled = 1, Automatic = 2 };

    // 16/9 in single precision, as the settings have always stored it.
    static constexpr double defaultAspectTarget = static_cast<double>(16.0f / 9.0f);

    GraphicsAPI graphicsAPI = GraphicsAPI::Automatic;
    Resolution resolution = Resolution::WindowIntegerScale;
    int32_t displayBuffering = 0;  // 0: two swap-chain textures, 1: three
    Antialiasing antialiasing = Antialiasing::None;
    double resolutionMultiplier = 2.0;
    int32_t downsampleMultiplier = 1;
    Filtering filtering = Filtering::AntiAliasedPixelScaling;
    AspectRatio aspectRatio = AspectRatio::Original;
    double aspectTarget = defaultAspectTarget;
    AspectRatio extAspectRatio = AspectRatio::Original;
    double extAspectTarget = defaultAspectTarget;
    Upscale2D upscale2D = Upscale2D::ScaledOnly;
    bool threePointFiltering = true;
    RefreshRate refreshRate = RefreshRate::Original;
    int32_t refreshRateTarget = 60;  // frames per second
    InternalColorFormat internalColorFormat = InternalColorFormat::Automatic;
    HardwareResolve hardwareResolve = HardwareResolve::Automatic;
    bool idleWorkActive = true;
    bool developerMode = false;

    // Clamps every number and enumeration into its range and turns Metal into Automatic.
    void validate();

    // Automatic becomes the platform's API: Vulkan here, and on Windows Vulkan under Wine and
    // D3D12 otherwise. Any other value is returned as it is.
    static GraphicsAPI resolveGraphicsAPI(GraphicsAPI api);
    static bool isGraphicsAPISupported(GraphicsAPI api);

    // 1, 2, 4 or 8; None and values out of range give 1.
    uint32_t msaaSampleCount() const;
    static uint32_t sampleCountFromAntialiasing(Antialiasing antialiasing);

    nlohmann::json toJson() const;
    // Missing keys take their defaults; a value of the wrong JSON type throws the library's
    // type error. Unknown keys are ignored.
    void fromJson(const nlohmann::json& object);

    // False, with "JSON parsing error: ..." on standard error and every field at its default, when
    // the stream is not such a file; also false on a hard I/O error. The caller validates.
    bool read(std::istream& stream);
    // Writes {"configuration": ...} indented by 4 spaces with a final newline.
    bool write(std::ostream& stream) const;

    friend bool operator==(const UserConfiguration&, const UserConfiguration&) = default;
};

}  // namespace Zorv
