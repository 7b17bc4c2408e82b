/*
 * Acts as a renderer that writes down what it is asked to do instead of drawing. The methods
 * append their kind to one ordered call list, and the scissor and transform setters also keep
 * their latest arguments. A draw copies that state along with its geometry, so its record stays as
 * it was when later calls change the state.
 */
#include "vantordoc/render_interface.h"

#include <algorithm>

namespace vantordoc {

void RecordingRenderInterface::render_geometry(std::span<const Vertex> vertices, std::span<const int> indices,
                                               TextureHandle texture, Vector2f translation) {
    calls.push_back(CallKind::RenderGeometry);
    draws.push_back({{vertices.begin(), vertices.end()},
                     {indices.begin(), indices.end()},
                     texture,
                     translation,
                     scissor_enabled_,
                     scissor_position_,
                     scissor_size_,
                     transformed_,
                     transform_});
}

void RecordingRenderInterface::enable_scissor_region(bool enable) {
    calls.push_back(CallKind::EnableScissor);
    scissor_enabled_ = enable;
}

void RecordingRenderInterface::set_scissor_region(int x, int y, int width, int height) {
    calls.push_back(CallKind::SetScissor);
    scissor_position_ = {x, y};
    scissor_size_ = {width, height};
}

bool RecordingRenderInterface::load_texture(TextureHandle& handle, Vector2i& size, const std::string& source) {
    calls.push_back(CallKind::LoadTexture);
    const auto found = std::find_if(loadable.begin(), loadable.end(), [&](const auto& l) { return l.first == source; });
    // An unlisted source fails after the call is logged, with handle and size untouched and no
    // handle number used up.
    if (found == loadable.end()) return false;
    handle = next_handle_++;
    size = found->second;
    textures.push_back({handle, {source, size, {}}});
    return true;
}

bool RecordingRenderInterface::generate_texture(TextureHandle& handle, std::span<const std::uint8_t> rgba,
                                                Vector2i size) {
    calls.push_back(CallKind::GenerateTexture);
    handle = next_handle_++;
    textures.push_back({handle, {{}, size, {rgba.begin(), rgba.end()}}});
    return true;
}

void RecordingRenderInterface::release_texture(TextureHandle handle) {
    calls.push_back(CallKind::ReleaseTexture);
    // A handle that is not held, such as one released twice, is logged as a call but leaves the
    // released count alone.
    if (std::erase_if(textures, [&](const auto& t) { return t.first == handle; }) > 0) ++released;
}

void RecordingRenderInterface::set_transform(const Matrix4* transform) {
    calls.push_back(CallKind::SetTransform);
    transformed_ = transform != nullptr;
    // Null means no transform; the stored matrix is reset so that a stale one is not copied into
    // later draws.
    transform_ = transform ? *transform : Matrix4{};
}

}  // namespace vantordoc
