#pragma once

// Paint: the shown documents of a context, back to front, as render-interface calls. Per element:
// background and borders (fractional widths, rounded corners), then its children, in-flow ones
// before positioned ones; text runs as glyph quads, "img" elements as their loaded image, "svg"
// elements rasterised at their pixel size. Opacity multiplies down the tree, overflow other than
// visible clips the children to the padding box with a scissor, and 2D transforms are passed on.
// The caller lays the documents out first.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vantordoc/render_interface.h"

namespace vantordoc {

class Context;
class Document;
class FontEngine;

struct PaintStats {
    std::size_t draws = 0;
    std::size_t elements_painted = 0;
};

class Painter {
public:
    // Reads a file an "svg" element names; false when it cannot.
    using FileReader = std::function<bool(const std::string& path, std::vector<std::uint8_t>& bytes)>;

    // Text is drawn only with fonts, which must outlive the painter. The render interface too.
    Painter(RenderInterface& render, const FontEngine* fonts = nullptr, FileReader read_file = {});
    ~Painter();  // releases every texture it made
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    PaintStats render(Context& context);
    PaintStats render(Document& document);

    // A frame drawn one document at a time, so that the caller can draw between documents:
    // `paint` sends one document's draws at once, `end_frame` then gives back the icon textures
    // that no document of the frame drew. `render` is both in one.
    PaintStats paint(Document& document);
    void end_frame();

    // Releases the texture loaded for an image source (as resolved) and forgets it, so that the
    // next paint of that source loads it again.
    void forget_image(const std::string& source);

    // Resolves an element's "src" against its document's source URL (its folder). A source that
    // starts with '?' names an image made from bytes, not a file, and stays as it is.
    static std::string resolve_source(const Document* document, const std::string& source);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vantordoc
