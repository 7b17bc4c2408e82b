#pragma once

// The shader library made on the recording fake of the device, for tests that check what the
// present stage records with its pipelines.

#include <memory>
#include <string>
#include <vector>

#include "brell/render_interface.h"
#include "testsupport/recording_device.h"
#include "zorv/shader_library.h"

namespace Zorv {

class SpirvInterface final : public brell::RenderInterface {
public:
    std::unique_ptr<brell::RenderDevice> createDevice(const std::string&) override { return nullptr; }
    const std::vector<std::string>& getDeviceNames() const override { return names; }
    const brell::RenderInterfaceCapabilities& getCapabilities() const override { return capabilities; }

    std::vector<std::string> names;
    brell::RenderInterfaceCapabilities capabilities{brell::RenderShaderFormat::SPIRV};
};

struct RecordingLibrary {
    RecordingLibrary() { library.setupCommonShaders(&renderInterface, &device); }

    SpirvInterface renderInterface;
    testsupport::RecordingDevice device;
    ShaderLibrary library{false, false};
};

}  // namespace Zorv
