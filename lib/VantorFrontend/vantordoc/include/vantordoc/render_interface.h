#pragma once

// What the engine draws through: indexed triangles with a texture and a translation, a scissor
// rectangle, a transform, and textures it loads by name or generates from pixels. The UI layer
// implements it on the renderer; tests record the calls (RecordingRenderInterface).

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "vantordoc/property.h"

namespace vantordoc {

// 20 bytes: position, colour (straight alpha), texture coordinate.
struct Vertex {
    float x = 0.0f;
    float y = 0.0f;
    Colour colour;
    float u = 0.0f;
    float v = 0.0f;
};
static_assert(sizeof(Vertex) == 20);

// 0 draws untextured (opaque white); other handles come from load or generate.
using TextureHandle = std::uintptr_t;

struct Vector2f {
    float x = 0.0f;
    float y = 0.0f;
    friend bool operator==(const Vector2f&, const Vector2f&) = default;
};

struct Vector2i {
    int x = 0;
    int y = 0;
    friend bool operator==(const Vector2i&, const Vector2i&) = default;
};

// A 4x4 matrix in column-major order (element [column * 4 + row]).
struct Matrix4 {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    friend bool operator==(const Matrix4&, const Matrix4&) = default;
};

class RenderInterface {
public:
    virtual ~RenderInterface() = default;

    virtual void render_geometry(std::span<const Vertex> vertices, std::span<const int> indices, TextureHandle texture,
                                 Vector2f translation) = 0;
    virtual void enable_scissor_region(bool enable) = 0;
    virtual void set_scissor_region(int x, int y, int width, int height) = 0;
    // Loads the image a source names; false when it cannot.
    virtual bool load_texture(TextureHandle& handle, Vector2i& size, const std::string& source) = 0;
    // From tightly packed RGBA8 pixels (straight alpha); false when it cannot.
    virtual bool generate_texture(TextureHandle& handle, std::span<const std::uint8_t> rgba, Vector2i size) = 0;
    virtual void release_texture(TextureHandle handle) = 0;
    // Null returns to the identity.
    virtual void set_transform(const Matrix4* transform) = 0;
};

// Keeps every call, for tests. Loaded sources and generated textures get handles from 1 up;
// `loadable` says which sources load and at what size (others fail).
class RecordingRenderInterface final : public RenderInterface {
public:
    struct Draw {
        std::vector<Vertex> vertices;
        std::vector<int> indices;
        TextureHandle texture = 0;
        Vector2f translation;
        bool scissor_enabled = false;
        Vector2i scissor_position;
        Vector2i scissor_size;
        bool transformed = false;
        Matrix4 transform;
    };
    struct Texture {
        std::string source;  // empty for generated ones
        Vector2i size;
        std::vector<std::uint8_t> rgba;
    };
    enum class CallKind {
        RenderGeometry,
        EnableScissor,
        SetScissor,
        LoadTexture,
        GenerateTexture,
        ReleaseTexture,
        SetTransform
    };

    void render_geometry(std::span<const Vertex> vertices, std::span<const int> indices, TextureHandle texture,
                         Vector2f translation) override;
    void enable_scissor_region(bool enable) override;
    void set_scissor_region(int x, int y, int width, int height) override;
    bool load_texture(TextureHandle& handle, Vector2i& size, const std::string& source) override;
    bool generate_texture(TextureHandle& handle, std::span<const std::uint8_t> rgba, Vector2i size) override;
    void release_texture(TextureHandle handle) override;
    void set_transform(const Matrix4* transform) override;

    void clear_frame() {
        draws.clear();
        calls.clear();
    }

    std::vector<std::pair<std::string, Vector2i>> loadable;
    std::vector<Draw> draws;
    std::vector<CallKind> calls;
    std::vector<std::pair<TextureHandle, Texture>> textures;  // live ones
    std::size_t released = 0;

private:
    bool scissor_enabled_ = false;
    Vector2i scissor_position_;
    Vector2i scissor_size_;
    bool transformed_ = false;
    Matrix4 transform_;
    TextureHandle next_handle_ = 1;
};

}  // namespace vantordoc
