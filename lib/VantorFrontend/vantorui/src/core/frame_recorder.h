#pragma once

// Internal: between the painter and the render interface. Every call goes through at once, and
// the geometry calls of each document are also kept, so that a document that cannot be painted
// in a frame (another thread holds its context) is drawn again from its last frame. A texture
// that a kept recording still draws is released only once no recording uses it any more.

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "vantordoc/render_interface.h"

namespace vantorui::detail {

class FrameRecorder final : public vantordoc::RenderInterface {
public:
    explicit FrameRecorder(vantordoc::RenderInterface& target) : target_(target) {}

    // The calls until `end_document` replace the document's recording.
    void begin_document(const void* document);
    void end_document() { recording_ = nullptr; }
    // Draws the document's last recording again; the number of geometry calls sent (0 for none).
    std::size_t replay(const void* document);
    // After the frame's documents: forgets documents that are no longer shown and releases what
    // no recording draws any more.
    void end_frame(std::span<const void* const> shown_documents);

    void render_geometry(std::span<const vantordoc::Vertex> vertices, std::span<const int> indices,
                         vantordoc::TextureHandle texture, vantordoc::Vector2f translation) override;
    void enable_scissor_region(bool enable) override;
    void set_scissor_region(int x, int y, int width, int height) override;
    bool load_texture(vantordoc::TextureHandle& handle, vantordoc::Vector2i& size, const std::string& source) override {
        return target_.load_texture(handle, size, source);
    }
    bool generate_texture(vantordoc::TextureHandle& handle, std::span<const std::uint8_t> rgba,
                          vantordoc::Vector2i size) override {
        return target_.generate_texture(handle, rgba, size);
    }
    void release_texture(vantordoc::TextureHandle handle) override;
    void set_transform(const vantordoc::Matrix4* transform) override;

private:
    enum class CallKind : std::uint8_t { Geometry, EnableScissor, SetScissor, SetTransform };

    struct Call {
        CallKind kind = CallKind::Geometry;
        bool flag = false;  // scissor on; a transform rather than the identity
        // Geometry: first vertex, vertex count, first index, index count. Scissor: x, y, width,
        // height. Transform: its index.
        std::int32_t values[4] = {};
        vantordoc::TextureHandle texture = 0;
        vantordoc::Vector2f translation;
    };

    struct Recording {
        std::vector<Call> calls;
        std::vector<vantordoc::Vertex> vertices;
        std::vector<int> indices;
        std::vector<vantordoc::Matrix4> transforms;

        void clear();
        bool draws(vantordoc::TextureHandle texture) const;
    };

    bool is_drawn_by_a_recording(vantordoc::TextureHandle texture) const;

    vantordoc::RenderInterface& target_;
    std::unordered_map<const void*, Recording> recordings_;
    Recording* recording_ = nullptr;
    std::vector<vantordoc::TextureHandle> deferred_releases_;
};

}  // namespace vantorui::detail
