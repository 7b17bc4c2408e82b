#pragma once

// The shader library made on the recording fake of the device, for tests that check what the
// present stage records with its pipelines.

#include "testsupport/recording_device.h"
#include "zorv/shader_library.h"

namespace Zorv {

struct RecordingLibrary {
    RecordingLibrary() { library.setupCommonShaders(&renderInterface, &device); }

    testsupport::SpirvRenderInterface renderInterface;
    testsupport::RecordingDevice device;
    ShaderLibrary library{false, false};
};

}  // namespace Zorv
