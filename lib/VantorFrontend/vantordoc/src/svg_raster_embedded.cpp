// SVG images for a build without an SVG library (Windows, where librsvg cannot be built): the
// program's own icons were drawn at build time (embed_icons.cmake) and are found here by their
// SVG text, then scaled to the size asked for. Any other SVG document cannot be drawn.

#include <stb_image.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <string_view>

#include "svg_raster.h"

namespace vantordoc {

namespace {

struct EmbeddedIcon {
    const char* file;
    std::span<const std::uint8_t> svg;
    std::span<const std::uint8_t> png;
    int width;   // the document's own size
    int height;
};

#include "embedded_icons.inc"

const EmbeddedIcon* find_icon(std::span<const std::uint8_t> svg) {
    for (const EmbeddedIcon& icon : embedded_icons) {
        if (icon.svg.size() == svg.size() && std::equal(icon.svg.begin(), icon.svg.end(), svg.begin())) return &icon;
    }
    return nullptr;
}

// An attribute of the document's root element, from its text; empty when it has none.
std::string_view root_attribute(std::string_view text, std::string_view name) {
    const size_t root = text.find("<svg");
    if (root == std::string_view::npos) return {};
    const size_t end = text.find('>', root);
    const std::string_view tag = text.substr(root, end == std::string_view::npos ? std::string_view::npos : end - root);
    for (size_t at = tag.find(name); at != std::string_view::npos; at = tag.find(name, at + 1)) {
        const bool starts_word = at > 0 && std::strchr(" \t\r\n", tag[at - 1]) != nullptr;
        size_t after = at + name.size();
        while (after < tag.size() && tag[after] == ' ') ++after;
        if (!starts_word || after >= tag.size() || tag[after] != '=') continue;
        ++after;
        while (after < tag.size() && tag[after] == ' ') ++after;
        if (after >= tag.size() || (tag[after] != '"' && tag[after] != '\'')) return {};
        const size_t close = tag.find(tag[after], after + 1);
        if (close == std::string_view::npos) return {};
        return tag.substr(after + 1, close - after - 1);
    }
    return {};
}

// A length in pixels: a plain number or one in px; none for other units and percentages.
std::optional<float> pixels(std::string_view value) {
    float number = 0.0f;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (error != std::errc{} || !(number > 0.0f)) return std::nullopt;
    const std::string_view unit = value.substr(static_cast<size_t>(end - value.data()));
    if (!unit.empty() && unit != "px") return std::nullopt;
    return number;
}

// Straight-alpha RGBA scaled by area averaging (on premultiplied values, so that transparent
// pixels lend no colour to their neighbours) into the box, centred with its aspect ratio kept.
void scale_into(const std::uint8_t* source, int source_width, int source_height, int width, int height,
                std::vector<std::uint8_t>& rgba) {
    rgba.assign(static_cast<size_t>(width) * height * 4, 0);
    const double scale = std::min(static_cast<double>(width) / source_width, static_cast<double>(height) / source_height);
    const double drawn_width = source_width * scale, drawn_height = source_height * scale;
    const double left = (width - drawn_width) / 2.0, top = (height - drawn_height) / 2.0;
    for (int y = 0; y < height; ++y) {
        const double y0 = std::clamp((y - top) / scale, 0.0, static_cast<double>(source_height));
        const double y1 = std::clamp((y + 1 - top) / scale, 0.0, static_cast<double>(source_height));
        if (y1 <= y0) continue;
        for (int x = 0; x < width; ++x) {
            const double x0 = std::clamp((x - left) / scale, 0.0, static_cast<double>(source_width));
            const double x1 = std::clamp((x + 1 - left) / scale, 0.0, static_cast<double>(source_width));
            if (x1 <= x0) continue;
            std::array<double, 4> sum{};
            for (int sy = static_cast<int>(y0); sy < static_cast<int>(std::ceil(y1)); ++sy) {
                const double cover_y = std::min<double>(sy + 1, y1) - std::max<double>(sy, y0);
                for (int sx = static_cast<int>(x0); sx < static_cast<int>(std::ceil(x1)); ++sx) {
                    const double cover = cover_y * (std::min<double>(sx + 1, x1) - std::max<double>(sx, x0));
                    const std::uint8_t* p = source + (static_cast<size_t>(sy) * source_width + sx) * 4;
                    const double alpha = p[3] * cover;
                    sum[0] += p[0] * alpha;
                    sum[1] += p[1] * alpha;
                    sum[2] += p[2] * alpha;
                    sum[3] += alpha;
                }
            }
            // A pixel spans 1 / scale² of the drawing; the part outside it is transparent.
            if (sum[3] <= 0.0) continue;
            std::uint8_t* out = &rgba[(static_cast<size_t>(y) * width + x) * 4];
            for (int c = 0; c < 3; ++c) {
                out[c] = static_cast<std::uint8_t>(std::lround(std::clamp(sum[c] / sum[3], 0.0, 255.0)));
            }
            out[3] = static_cast<std::uint8_t>(std::lround(std::clamp(sum[3] * scale * scale, 0.0, 255.0)));
        }
    }
}

}  // namespace

std::optional<IntrinsicSize> svg_intrinsic_size(std::span<const std::uint8_t> svg) {
    if (const EmbeddedIcon* icon = find_icon(svg)) {
        return IntrinsicSize{static_cast<float>(icon->width), static_cast<float>(icon->height)};
    }
    const std::string_view text(reinterpret_cast<const char*>(svg.data()), svg.size());
    const auto width = pixels(root_attribute(text, "width"));
    const auto height = pixels(root_attribute(text, "height"));
    if (width && height) return IntrinsicSize{*width, *height};
    // The view box: "min-x min-y width height", separated by spaces or commas.
    std::string view_box(root_attribute(text, "viewBox"));
    std::replace(view_box.begin(), view_box.end(), ',', ' ');
    std::array<float, 4> box{};
    const char* at = view_box.data();
    const char* end = view_box.data() + view_box.size();
    for (float& value : box) {
        while (at < end && *at == ' ') ++at;
        const auto [next, error] = std::from_chars(at, end, value);
        if (error != std::errc{}) return std::nullopt;
        at = next;
    }
    if (box[2] > 0.0f && box[3] > 0.0f) return IntrinsicSize{box[2], box[3]};
    return std::nullopt;
}

bool rasterise_svg(std::span<const std::uint8_t> svg, int width, int height, std::vector<std::uint8_t>& rgba,
                   std::string& error) {
    if (width <= 0 || height <= 0) {
        error = "empty raster size";
        return false;
    }
    const EmbeddedIcon* icon = find_icon(svg);
    if (icon == nullptr) {
        error = "only the program's own icons can be drawn in this build";
        return false;
    }
    int source_width = 0, source_height = 0, channels = 0;
    std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> pixels_of_icon(
        stbi_load_from_memory(icon->png.data(), static_cast<int>(icon->png.size()), &source_width, &source_height,
                              &channels, 4),
        &stbi_image_free);
    if (!pixels_of_icon) {
        error = std::string("the drawing of ") + icon->file + " cannot be read";
        return false;
    }
    scale_into(pixels_of_icon.get(), source_width, source_height, width, height, rgba);
    return true;
}

}  // namespace vantordoc
