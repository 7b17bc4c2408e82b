/*
 * Turns an SVG document held in memory into straight-alpha RGBA bytes through librsvg and cairo,
 * and works out the document's own size. Both entry points parse the bytes again through the same
 * helper and keep nothing between calls, so neither has to run before the other. Drawing goes to a
 * temporary cairo surface, whose pixels are then converted one by one into the caller's vector.
 */
#include "svg_raster.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <iterator>
#include <memory>

namespace vantordoc {

namespace {

using SvgHandle = std::unique_ptr<RsvgHandle, decltype(&g_object_unref)>;

// On a parse failure the handle is null and the error, if set, belongs to the caller, who must
// free it. The unique_ptr skips its deleter for null, so g_object_unref only sees real objects.
SvgHandle open_svg(std::span<const std::uint8_t> svg, GError** gerror) {
    return SvgHandle(rsvg_handle_new_from_data(svg.data(), svg.size(), gerror), &g_object_unref);
}

}  // namespace

std::optional<IntrinsicSize> svg_intrinsic_size(std::span<const std::uint8_t> svg) {
    GError* gerror = nullptr;
    const SvgHandle handle = open_svg(svg, &gerror);
    if (!handle) {
        if (gerror) g_error_free(gerror);
        return std::nullopt;
    }
    double width = 0.0, height = 0.0;
    // This call fails when the width or height cannot be turned into pixels, as with percentages;
    // the view box is tried then. A view box of "0 0 24 12" gives 24 x 12.
    if (rsvg_handle_get_intrinsic_size_in_pixels(handle.get(), &width, &height) && width > 0.0 && height > 0.0) {
        return IntrinsicSize{static_cast<float>(width), static_cast<float>(height)};
    }
    gboolean has_viewbox = FALSE;
    RsvgRectangle viewbox{};
    rsvg_handle_get_intrinsic_dimensions(handle.get(), nullptr, nullptr, nullptr, nullptr, &has_viewbox, &viewbox);
    if (has_viewbox && viewbox.width > 0.0 && viewbox.height > 0.0) {
        return IntrinsicSize{static_cast<float>(viewbox.width), static_cast<float>(viewbox.height)};
    }
    return std::nullopt;
}

bool rasterise_svg(std::span<const std::uint8_t> svg, int width, int height, std::vector<std::uint8_t>& rgba,
                   std::string& error) {
    if (width <= 0 || height <= 0) {
        error = "empty raster size";
        return false;
    }
    GError* gerror = nullptr;
    const SvgHandle handle = open_svg(svg, &gerror);
    if (!handle) {
        error = gerror ? gerror->message : "unreadable SVG";
        if (gerror) g_error_free(gerror);
        return false;
    }
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height), &cairo_surface_destroy);
    std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cairo(cairo_create(surface.get()), &cairo_destroy);
    const RsvgRectangle viewport{0.0, 0.0, static_cast<double>(width), static_cast<double>(height)};
    // Failing here leaves rgba as the caller passed it, since it is resized only after drawing
    // succeeds.
    if (!rsvg_handle_render_document(handle.get(), cairo.get(), &viewport, &gerror)) {
        error = gerror ? gerror->message : "SVG could not be drawn";
        if (gerror) g_error_free(gerror);
        return false;
    }
    // Pending drawing must reach the surface's memory before its pixels are read directly.
    cairo_surface_flush(surface.get());
    // Cairo keeps premultiplied native-endian ARGB words; the textures take straight RGBA bytes.
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    // Source rows are stepped by cairo's stride, while the output rows are packed at width * 4
    // bytes.
    const int stride = cairo_image_surface_get_stride(surface.get());
    rgba.resize(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = row[x];
            const unsigned a = p >> 24;
            std::uint8_t* out = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
            // Adding a / 2 rounds to nearest: c = 64 with a = 128 gives 16384 / 128 = 128. Zero
            // alpha yields 0 and avoids dividing by zero.
            const auto unpremultiply = [a](unsigned c) {
                return a ? static_cast<std::uint8_t>((c * 255 + a / 2) / a) : 0;
            };
            out[0] = unpremultiply((p >> 16) & 0xFF);
            out[1] = unpremultiply((p >> 8) & 0xFF);
            out[2] = unpremultiply(p & 0xFF);
            out[3] = static_cast<std::uint8_t>(a);
        }
    }
    return true;
}

}  // namespace vantordoc
