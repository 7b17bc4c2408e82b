#pragma once

// The UI's render interface on the renderer's device: it draws the engine's geometry (indexed
// triangles with a texture, a translation, a scissor and a transform) with the UI's own shaders
// over the frame the renderer is about to present, makes the engine's textures, and keeps the
// images that any thread hands over as bytes until the engine loads them by name.
//
// One frame is `start`, the engine's paint, `end`, on the UI thread (the renderer's present
// thread). Where the device renders the frame's format with 8 samples the UI is drawn into a
// target of its own, resolved and composited over the frame in `end`; otherwise straight into
// the frame. GPU objects that a frame may still use (released textures, outgrown buffers) are
// freed at the next `start`, when the renderer has finished the previous frame.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brell {
enum class RenderFormat : uint32_t;
class RenderCommandList;
class RenderDevice;
class RenderFramebuffer;
class RenderInterface;
}  // namespace brell

namespace Zorv {
struct RenderHookProgram;
}  // namespace Zorv

namespace vantordoc {
class RenderInterface;
}

namespace vantorui {

// The UI's two programs as HLSL, for a renderer that compiles Direct3D 12's shaders at start.
std::span<const Zorv::RenderHookProgram> ui_render_programs();

class RmlRenderInterface_Zorv_impl;

class RmlRenderInterface_Zorv {
public:
    RmlRenderInterface_Zorv();
    ~RmlRenderInterface_Zorv();
    RmlRenderInterface_Zorv(const RmlRenderInterface_Zorv&) = delete;
    RmlRenderInterface_Zorv& operator=(const RmlRenderInterface_Zorv&) = delete;

    // Builds the device objects, replacing an earlier implementation. `sample_count` 0 chooses:
    // 8 where the device renders the frame's format with 8 samples, else 1.
    void init(brell::RenderInterface* render_interface, brell::RenderDevice* device, std::uint32_t sample_count = 0);

    // What the engine paints through; null before `init`.
    vantordoc::RenderInterface* get_rml_interface();

    // A frame into a target of the given size and colour format (the pipelines follow the format).
    void start(brell::RenderCommandList* command_list, std::uint32_t width, std::uint32_t height,
               brell::RenderFormat format);
    void end(brell::RenderCommandList* command_list, brell::RenderFramebuffer* framebuffer);

    // Any thread; never blocks. One queue serves the process, so a late caller never meets a
    // destroyed UI; what waits in it when a UI starts is dropped. A name queued again replaces
    // the bytes kept under it.
    static void queue_image_from_bytes_file(std::string_view source, std::span<const std::uint8_t> bytes);
    static void queue_image_from_bytes_rgba32(std::string_view source, std::span<const std::uint8_t> rgba,
                                              std::uint32_t width, std::uint32_t height);
    // Any thread: the UI thread drops the image kept under the name at its next frame.
    static void queue_release_image(std::string_view source);

    // The names released since the last call (UI thread), so that the engine forgets the textures
    // it loaded from them.
    std::vector<std::string> take_released_images();

    // The sample count the UI draws with; 0 before `init`.
    std::uint32_t get_sample_count() const;

private:
    std::unique_ptr<RmlRenderInterface_Zorv_impl> impl_;
};

}  // namespace vantorui
