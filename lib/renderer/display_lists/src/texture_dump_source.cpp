/*
 * Gathers what a texture dump reads, or gives nothing when no dump folder is set. The lookup
 * captures a plain RDP pointer, so the result must not outlive the state.
 */
#include "zorv/texture_dump_source.h"

#include "zorv/rdp.h"
#include "zorv/state.h"

namespace Zorv {

std::optional<TextureDumpSource> textureDumpSource(const State& state) {
    if (state.textureDumpDirectory.empty()) return std::nullopt;
    const RDP* rdp = state.rdp.get();
    return TextureDumpSource{rdp->tmem, state.rdram.bytes(0, state.rdram.size()),
                             std::filesystem::path(state.textureDumpDirectory), [rdp](uint32_t word) {
                                 // The same modulo by which resolveTextureLoads files each load.
                                 const LoadOperation& load = rdp->lastLoads[word % RDP::lastLoadCount];
                                 return TextureLoadRecord{load.type, load.tile, load.texture};
                             }};
}

}  // namespace Zorv
