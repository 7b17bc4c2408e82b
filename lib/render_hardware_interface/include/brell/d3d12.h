#pragma once

#include <memory>

#include "brell/render_interface.h"

namespace brell {

// The Direct3D 12 back end's entry object (Windows only); null when DXGI cannot be started.
std::unique_ptr<RenderInterface> createD3D12Interface();

}  // namespace brell
