#include "zorv/shader_library.h"

namespace Zorv {

// No fixed pipeline is embedded in the program yet: there is nothing to create.
void ShaderLibrary::setupCommonShaders(brell::RenderInterface*, brell::RenderDevice*) {}

void ShaderLibrary::setupMultisamplingShaders(brell::RenderInterface*, brell::RenderDevice*,
                                              const brell::RenderMultisampling& description) {
    multisampling = description;
}

}  // namespace Zorv
