/*
 * Paints laid-out documents into one shared vertex and index array plus a list of draws, then
 * sends them to the render interface. The element walk goes depth first, passing down opacity and
 * clip, and appends geometry for boxes, images, icons, text and input fields. Sending comes after
 * the walk because glyph textures are uploaded just before the first draw. Box geometry and icon
 * textures stay cached while they are used between two calls of end_frame; loaded images stay
 * until they are forgotten or the painter goes.
 */
#include "vantordoc/paint.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <unordered_map>

#include "geometry.h"
#include "svg_raster.h"
#include "vantordoc/document.h"
#include "vantordoc/form_controls.h"
#include "vantordoc/glyph_atlas.h"

namespace vantordoc {

using P = PropertyId;
using geometry::Affine;
using geometry::Placement;

namespace {

// Window-space bounds. While on is false the four numbers mean nothing, and is_empty is false
// because nothing is cut away.
struct Clip {
    bool on = false;
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;

    bool is_empty() const { return on && (x1 <= x0 || y1 <= y0); }
};

// The clip narrowed to the window bounds of a box through a transform.
Clip clip_within(const Clip& clip, const Rect& box, const Affine& transform) {
    float xs[4] = {box.x, box.x + box.width, box.x + box.width, box.x};
    float ys[4] = {box.y, box.y, box.y + box.height, box.y + box.height};
    // All four corners are moved, since a rotation can make any of them the outermost. The result
    // is the upright rectangle around them, so for a rotated box it is larger than the box itself.
    for (int i = 0; i < 4; ++i) transform.apply(xs[i], ys[i]);
    const Clip own{true, *std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4), *std::max_element(xs, xs + 4),
                   *std::max_element(ys, ys + 4)};
    // Disjoint areas give crossed bounds: 0 to 100 met with 150 to 200 becomes x0 = 150 and x1 =
    // 100, which is_empty reports as empty.
    return clip.on ? Clip{true, std::max(clip.x0, own.x0), std::max(clip.y0, own.y0), std::min(clip.x1, own.x1),
                          std::min(clip.y1, own.y1)}
                   : own;
}

// A draw: ranges of the frame's shared vertex and index arrays (indices count from its first vertex).
struct Command {
    std::size_t first_vertex = 0;
    std::size_t vertex_count = 0;
    std::size_t first_index = 0;
    std::size_t index_count = 0;
    TextureHandle texture = 0;
    int atlas_page = -1;  // texture from the glyph atlas, known only after its update
    Vector2f translation;
    Clip clip;
    Affine transform;
};

// A percentage is taken of basis: 50 percent of 80 is 40. Without a basis a percentage gives 0, as
// do values in other units.
float px_of(const Element& element, P id, float basis = 0.0f) {
    const Property& value = element.computed(id);
    if (value.unit() == Unit::Px) return value.number_value();
    if (value.unit() == Unit::Percent) return value.number_value() * basis / 100.0f;
    return 0.0f;
}

Colour faded(Colour colour, float opacity) {
    // The clamp keeps the product within 0 to 255, so the narrowing cast loses nothing. Alpha 255
    // at opacity 0.5 is 127.5 and rounds to 128.
    colour.alpha = static_cast<std::uint8_t>(std::lround(colour.alpha * std::clamp(opacity, 0.0f, 1.0f)));
    return colour;
}

// The four corners of a box, clockwise from the top left, as arcs from one side to the next.
struct Corners {
    float radius[4];  // top-left, top-right, bottom-right, bottom-left
};

// One contour point per step of each corner's arc, for the border box and for the padding box.
// Both contours have the same points per corner so that the ring between them pairs up.
void contours(const Rect& outer, const Rect& inner, const Corners& corners, float border[4] /* t r b l */,
              std::vector<Vector2f>& out, std::vector<Vector2f>& in, std::array<int, 5>& corner_start) {
    // Each arc spans a quarter turn. The top-left one runs from pi, its leftmost point, to 1.5 pi,
    // its topmost, and the next corner starts at the angle where this one ends.
    static constexpr float kStart[4] = {1.0f, 1.5f, 0.0f, 0.5f};  // arc start angle / pi, y pointing down
    const float ox[4] = {outer.x, outer.x + outer.width, outer.x + outer.width, outer.x};
    const float oy[4] = {outer.y, outer.y, outer.y + outer.height, outer.y + outer.height};
    const float ix[4] = {inner.x, inner.x + inner.width, inner.x + inner.width, inner.x};
    const float iy[4] = {inner.y, inner.y, inner.y + inner.height, inner.y + inner.height};
    const float sx[4] = {1, -1, -1, 1};  // direction from a corner toward the box's inside
    const float sy[4] = {1, 1, -1, -1};
    const float side_x[4] = {border[3], border[1], border[1], border[3]};  // width of the vertical side at it
    const float side_y[4] = {border[0], border[0], border[2], border[2]};
    // Unit-circle points of every quarter arc at every step count, computed once.
    static const auto kArcs = [] {
        std::array<std::array<std::vector<Vector2f>, 17>, 4> arcs;
        for (int c = 0; c < 4; ++c) {
            for (int steps = 0; steps <= 16; ++steps) {
                for (int s = 0; s <= steps; ++s) {
                    const double angle =
                        (kStart[c] + 0.5 * (steps ? static_cast<double>(s) / steps : 0.0)) * std::numbers::pi;
                    arcs[c][steps].push_back(
                        {static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))});
                }
            }
        }
        return arcs;
    }();
    out.clear();
    in.clear();
    for (int c = 0; c < 4; ++c) {
        corner_start[c] = static_cast<int>(out.size());
        const float r = corners.radius[c];
        // About one step for two pixels of radius: radius 10 gives 5 steps and 6 points, radius 1
        // is raised to 2 steps, and anything above 32 stays at 16.
        const int steps = r > 0.0f ? std::clamp(static_cast<int>(std::ceil(r / 2.0f)), 2, 16) : 0;
        // The inner arc loses the width of the side next to it, separately on each axis, so
        // unequal borders make it elliptical. Radius 10 beside a 4 pixel side leaves 6. Where both
        // radii reach 0, the inner points all fall on the padding corner but keep their number,
        // which the pairing needs.
        const float irx = std::max(0.0f, r - side_x[c]);
        const float iry = std::max(0.0f, r - side_y[c]);
        for (const Vector2f& unit : kArcs[c][steps]) {
            const float cs = unit.x, sn = unit.y;
            // The arc's centre lies one radius inside the corner on both axes. For a top-left
            // corner at the origin with radius 10 the points run from (0, 10) to (10, 0).
            out.push_back({ox[c] + sx[c] * r + r * cs, oy[c] + sy[c] * r + r * sn});
            in.push_back({ix[c] + sx[c] * irx + irx * cs, iy[c] + sy[c] * iry + iry * sn});
        }
    }
    // A fifth entry holds the total, so the points of corner c are those from corner_start[c] up
    // to corner_start[c + 1], for the last corner too.
    corner_start[4] = static_cast<int>(out.size());
}

// What a box's background and border geometry depends on; boxes alike share one geometry.
struct BoxKey {
    float width, height;
    float border[4];
    float radius[4];
    Colour background;
    Colour side[4];

    friend bool operator==(const BoxKey& a, const BoxKey& b) { return std::memcmp(&a, &b, sizeof(BoxKey)) == 0; }
};
static_assert(sizeof(BoxKey) == 60, "no padding, so the bytes compare and hash");

struct BoxKeyHash {
    // Hashes the same bytes that the comparison reads, so equal keys have equal hashes.
    std::size_t operator()(const BoxKey& key) const {
        return std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(&key), sizeof(key)));
    }
};

struct CachedBox {
    struct Part {
        std::vector<Vertex> vertices;
        std::vector<int> indices;
    };
    std::vector<Part> parts;  // background, border: those that draw
    // Starts true so that a box built this frame outlives the end_frame that follows it.
    bool used = true;
};

}  // namespace

struct Painter::Impl {
    RenderInterface& render;
    const FontEngine* fonts;
    FileReader read_file;
    std::optional<GlyphAtlas> atlas;

    struct LoadedImage {
        bool ok = false;
        TextureHandle handle = 0;
        Vector2i size;
    };
    // By resolved source. Failed loads stay here too with ok false, so they are not tried again at
    // each paint.
    std::unordered_map<std::string, LoadedImage> images;
    struct SvgTexture {
        bool ok = false;
        TextureHandle handle = 0;
        bool used = false;
    };
    std::unordered_map<std::string, SvgTexture> svgs;  // by path and pixel size
    // File bytes by path, shared by the pixel sizes of one icon. Empty bytes mark a file that
    // could not be read.
    std::unordered_map<std::string, std::vector<std::uint8_t>> svg_files;

    std::vector<Command> commands;
    std::vector<Vertex> vertices;  // this frame's geometry, all draws
    std::vector<int> indices;
    std::vector<Vector2f> outer_contour, inner_contour;  // scratch
    struct GlyphQuad {
        int page;
        Vertex corners[4];
    };
    std::vector<GlyphQuad> glyph_quads;  // scratch
    // Holds vertices relative to the box's corner and indices relative to the draw's first vertex,
    // so a copy fits anywhere in the frame's arrays.
    std::unordered_map<BoxKey, CachedBox, BoxKeyHash> box_cache;
    PaintStats stats;

    // A missing reader falls back to read_svg_file. Without fonts there is no atlas, and text is
    // then skipped.
    Impl(RenderInterface& r, const FontEngine* f, FileReader reader)
        : render(r), fonts(f), read_file(reader ? std::move(reader) : FileReader(read_svg_file)) {
        if (fonts) {
            // The callbacks capture this, so the object must stay at one address while the atlas
            // lives; Painter holds it through a pointer.
            atlas.emplace(*fonts, TextureInterface{
                                      [this](TextureHandle& handle, std::span<const std::uint8_t> rgba, int w, int h) {
                                          return render.generate_texture(handle, rgba, {w, h});
                                      },
                                      [this](TextureHandle handle) { render.release_texture(handle); }});
        }
    }

    ~Impl() {
        for (const auto& [name, image] : images) {
            // Entries with ok false have no texture to give back. The atlas is destroyed after
            // this body, while the render reference its callbacks use still exists.
            if (image.ok) render.release_texture(image.handle);
        }
        for (const auto& [name, svg] : svgs) {
            if (svg.ok) render.release_texture(svg.handle);
        }
    }

    // Starts a draw; its vertices and indices are the ones added until the next one starts.
    Command& command(const Placement& placement, const Clip& clip) {
        // The returned reference is valid until the next command is added, as the vector may then
        // move.
        Command& c = commands.emplace_back();
        c.first_vertex = vertices.size();
        c.first_index = indices.size();
        c.translation = {placement.border_box.x, placement.border_box.y};
        c.clip = clip;
        c.transform = placement.transform;
        return c;
    }
    // Gives the index within the current draw, not within the frame's array. A command must have
    // been started before, since the last one supplies the base.
    int vertex(float x, float y, Colour colour, float u = 0.0f, float v = 0.0f) {
        vertices.push_back({x, y, colour, u, v});
        return static_cast<int>(vertices.size() - commands.back().first_vertex - 1);
    }
    void triangle(int a, int b, int c) { indices.insert(indices.end(), {a, b, c}); }
    // Split along the diagonal from top left to bottom right. Untextured quads keep u and v at 0
    // in all four corners.
    void quad(const Rect& r, Colour colour, bool textured) {
        const int a = vertex(r.x, r.y, colour, 0, 0);
        const int b = vertex(r.x + r.width, r.y, colour, textured ? 1.0f : 0.0f, 0);
        const int c = vertex(r.x + r.width, r.y + r.height, colour, textured ? 1.0f : 0.0f, textured ? 1.0f : 0.0f);
        const int d = vertex(r.x, r.y + r.height, colour, 0, textured ? 1.0f : 0.0f);
        triangle(a, b, c);
        triangle(a, c, d);
    }

    // Works in coordinates relative to the border box. It looks for cached geometry first;
    // otherwise it builds up to two draws, the background and then the border ring over it, and
    // copies them into the cache.
    void paint_box(const Element& element, const Placement& placement, float opacity, const Clip& clip) {
        const Rect local{0.0f, 0.0f, placement.border_box.width, placement.border_box.height};
        float border[4] = {px_of(element, P::BorderTopWidth), px_of(element, P::BorderRightWidth),
                           px_of(element, P::BorderBottomWidth), px_of(element, P::BorderLeftWidth)};
        // A side thinner than a pixel is drawn one pixel wide: the rasteriser fills only the pixels
        // whose centres a triangle covers, and a thinner line covers none where it falls between
        // two centres (which rows those are changes with the window's size).
        for (float& b : border) b = b > 0.0f ? std::max(1.0f, b) : 0.0f;
        const Colour background = faded(element.computed(P::BackgroundColor).colour_value({0, 0, 0, 0}), opacity);
        const Colour side_colour[4] = {faded(element.computed(P::BorderTopColor).colour_value(), opacity),
                                       faded(element.computed(P::BorderRightColor).colour_value(), opacity),
                                       faded(element.computed(P::BorderBottomColor).colour_value(), opacity),
                                       faded(element.computed(P::BorderLeftColor).colour_value(), opacity)};
        bool any_border = false;
        // A side counts only with both a width and some alpha left after fading. With no such side
        // and a clear background there is no draw and no cache entry.
        for (int s = 0; s < 4; ++s) any_border |= border[s] > 0.0f && side_colour[s].alpha > 0;
        if (background.alpha == 0 && !any_border) return;

        // Radii shrink together when two on one side add up to more than its length, as in CSS.
        const float w = local.width, h = local.height;
        Corners corners{{px_of(element, P::BorderTopLeftRadius, w), px_of(element, P::BorderTopRightRadius, w),
                         px_of(element, P::BorderBottomRightRadius, w), px_of(element, P::BorderBottomLeftRadius, w)}};
        for (float& r : corners.radius) r = std::max(0.0f, r);

        // The radii go in before they are shrunk. The shrinking depends on width, height and radii
        // alone, which are all in the key, so a hit can skip that work.
        BoxKey key{w, h, {border[0], border[1], border[2], border[3]}, {}, background, {}};
        std::copy(corners.radius, corners.radius + 4, key.radius);
        std::copy(side_colour, side_colour + 4, key.side);
        if (const auto found = box_cache.find(key); found != box_cache.end()) {
            // Without this mark end_frame would drop the entry although it was drawn.
            found->second.used = true;
            for (const CachedBox::Part& part : found->second.parts) {
                command(placement, clip);
                vertices.insert(vertices.end(), part.vertices.begin(), part.vertices.end());
                indices.insert(indices.end(), part.indices.begin(), part.indices.end());
            }
            return;
        }
        const std::size_t first_command = commands.size();
        float scale = 1.0f;
        const auto fit = [&](float length, float a, float b) {
            // One factor serves all four corners, the smallest that any side asks for. Radii 80
            // and 40 on a side of 100 give 100 / 120, so they become about 66.7 and 33.3.
            if (a + b > length && a + b > 0.0f) scale = std::min(scale, length / (a + b));
        };
        fit(w, corners.radius[0], corners.radius[1]);
        fit(w, corners.radius[3], corners.radius[2]);
        fit(h, corners.radius[0], corners.radius[3]);
        fit(h, corners.radius[1], corners.radius[2]);
        for (float& r : corners.radius) r *= scale;

        // The padding box. Borders wider than the box leave a size of 0 here, and the background
        // is then skipped.
        const Rect inner{border[3], border[0], std::max(0.0f, w - border[1] - border[3]),
                         std::max(0.0f, h - border[0] - border[2])};
        std::vector<Vector2f>& out = outer_contour;
        std::vector<Vector2f>& in = inner_contour;
        std::array<int, 5> start{};
        contours(local, inner, corners, border, out, in, start);

        if (background.alpha > 0 && inner.width > 0.0f && inner.height > 0.0f) {
            command(placement, clip);
            for (const Vector2f& p : in) vertex(p.x, p.y, background);
            // A fan around point 0, which needs a convex outline. Four sharp corners give four
            // points and two triangles. The background fills the inner contour alone, so it does
            // not show through a translucent border.
            for (int i = 1; i + 1 < static_cast<int>(in.size()); ++i) triangle(0, i, i + 1);
        }
        if (any_border) {
            command(placement, clip);
            // Side s runs from the middle of corner s-1's arc (top: the top-left corner) to the
            // middle of corner s's; a sharp corner's single point is shared, which mitres it.
            static constexpr int kFromCorner[4] = {0, 1, 2, 3};  // top starts at top-left, ...
            for (int s = 0; s < 4; ++s) {
                if (border[s] <= 0.0f || side_colour[s].alpha == 0) continue;
                const int a = kFromCorner[s], b = (a + 1) % 4;
                // With 6 points at each corner the middle is point 2, so this side takes points 2
                // to 5 of its first corner and 0 to 2 of the next. The neighbouring side begins or
                // ends at the same middle point, which leaves no gap between their colours.
                const int first = start[a] + (start[a + 1] - start[a] - 1) / 2;
                const int last_corner_mid = (start[b + 1] - start[b] - 1) / 2;
                int previous = -1;
                // Adds an outer and an inner vertex, in that order, so the inner index is the
                // outer one plus 1. From the second pair on, two triangles join it to the pair
                // before.
                const auto add_point = [&](int p) {
                    const int o = vertex(out[p].x, out[p].y, side_colour[s]);
                    vertex(in[p].x, in[p].y, side_colour[s]);
                    if (previous >= 0) {
                        // Uses previous as the outer and previous + 1 as the inner vertex of the
                        // last pair; adding a vertex between pairs would break this.
                        triangle(previous, o, o + 1);
                        triangle(previous, o + 1, previous + 1);
                    }
                    previous = o;
                };
                for (int i = first; i < start[a + 1]; ++i) add_point(i);
                for (int i = start[b]; i <= start[b] + last_corner_mid; ++i) add_point(i);
            }
        }
        CachedBox& cached = box_cache[key];
        for (std::size_t i = first_command; i < commands.size(); ++i) {
            const Command& c = commands[i];
            // The counts in the commands are not set yet, so a draw's end is read from the start
            // of the next one, or from the array's end for the last.
            const std::size_t vertex_end = i + 1 < commands.size() ? commands[i + 1].first_vertex : vertices.size();
            const std::size_t index_end = i + 1 < commands.size() ? commands[i + 1].first_index : indices.size();
            cached.parts.push_back({{vertices.begin() + c.first_vertex, vertices.begin() + vertex_end},
                                    {indices.begin() + c.first_index, indices.begin() + index_end}});
        }
    }

    // Relative to the border box's corner.
    static Rect content_box(const Element& element) {
        const LayoutBox& box = element.layout_box();
        const float left = px_of(element, P::BorderLeftWidth) + px_of(element, P::PaddingLeft, box.width);
        const float top = px_of(element, P::BorderTopWidth) + px_of(element, P::PaddingTop, box.width);
        return {left, top, box.content_width, box.content_height};
    }

    void textured_quad(const Placement& placement, const Clip& clip, const Rect& r, Colour colour,
                       TextureHandle texture) {
        // The command must come first, because quad adds its vertices to the latest one.
        command(placement, clip).texture = texture;
        quad(r, colour, true);
    }

    void paint_image(const Element& element, const Placement& placement, float opacity, const Clip& clip) {
        const std::string* src = element.attribute("src");
        if (!src || src->empty()) return;
        const std::string source = Painter::resolve_source(element.owner_document(), *src);
        auto [it, inserted] = images.try_emplace(source);
        // Loads on the first sight of a source. Later paints reuse the entry, whether the load
        // worked or not, until forget_image removes it.
        if (inserted) it->second.ok = render.load_texture(it->second.handle, it->second.size, source);
        if (!it->second.ok) return;
        const Colour tint = faded(element.computed(P::ImageColor).colour_value({255, 255, 255, 255}), opacity);
        textured_quad(placement, clip, content_box(element), tint, it->second.handle);
    }

    void paint_svg(const Element& element, const Placement& placement, float opacity, const Clip& clip) {
        const std::string* src = element.attribute("src");
        if (!src || src->empty()) return;
        const Rect box = content_box(element);
        // The texture needs whole pixels, so a box 15.6 wide is rasterised at 16, while the quad
        // keeps the unrounded size.
        const int width = static_cast<int>(std::lround(box.width));
        const int height = static_cast<int>(std::lround(box.height));
        if (width <= 0 || height <= 0) return;
        const std::string path = Painter::resolve_source(element.owner_document(), *src);
        // The size is part of the key, as in "icons/a.svg|16x16", so a resized icon gets a new
        // texture and the old one goes at end_frame.
        const std::string key = path + '|' + std::to_string(width) + 'x' + std::to_string(height);
        auto [it, inserted] = svgs.try_emplace(key);
        SvgTexture& texture = it->second;
        texture.used = true;
        if (inserted) {
            auto [file, new_file] = svg_files.try_emplace(path);
            // Clearing drops whatever a failed read left behind, so that empty bytes stand for
            // failure at other sizes as well.
            if (new_file && !read_file(path, file->second)) file->second.clear();
            std::vector<std::uint8_t> rgba;
            std::string error;
            // The steps run in order and stop at the first failure, so no texture is requested
            // without pixels. The entry stays with ok false and is not rasterised again while the
            // icon keeps being painted.
            texture.ok = !file->second.empty() && rasterise_svg(file->second, width, height, rgba, error) &&
                         render.generate_texture(texture.handle, rgba, {width, height});
        }
        if (!texture.ok) return;
        // The icon takes `image-color` where an element sets one, else its text colour.
        const Colour white{255, 255, 255, 255};
        const Colour image_colour = element.computed(P::ImageColor).colour_value(white);
        const Colour tint = image_colour == white ? element.computed(P::Color).colour_value(white) : image_colour;
        textured_quad(placement, clip, box, faded(tint, opacity), texture.handle);
    }

    // Places glyphs along each line's baseline, then groups their quads by atlas page so that a
    // page costs one draw. Selection and caret are left to paint_input.
    void paint_text(const TextElement& text, const Placement& placement, float opacity, const Clip& clip) {
        if (!atlas || text.lines().empty()) return;
        if (text.computed(P::Visibility).keyword_as(Visibility::Visible) != Visibility::Visible) return;
        const TextStyle style = text_style(text);
        const Colour colour = faded(text.computed(P::Color).colour_value(), opacity);
        if (colour.alpha == 0) return;
        glyph_quads.clear();
        for (const TextElement::Line& line : text.lines()) {
            const ShapedText& shaped = fonts->shape_remembered(line.text.text, style);
            float pen_x = line.x;
            // The pen sits on the baseline, with y pointing down. A line at y 10 with baseline 12
            // puts it at 22, and a glyph whose top is 9 then starts at 13.
            const float pen_y = line.y + line.baseline;
            for (const ShapedGlyph& g : shaped.glyphs) {
                const AtlasGlyph& a = atlas->glyph(g, style);
                // A glyph without a page has no quad, but its advance below still moves the pen.
                if (a.page >= 0) {
                    const float x = pen_x + g.x_offset + a.left;
                    const float y = pen_y - g.y_offset - a.top;
                    const float w = static_cast<float>(a.width), h = static_cast<float>(a.height);
                    // A colour glyph keeps its own colours; only the text's opacity reaches it.
                    const Colour tint = a.colour ? Colour{255, 255, 255, colour.alpha} : colour;
                    glyph_quads.push_back({a.page,
                                           {{x, y, tint, a.u0, a.v0},
                                            {x + w, y, tint, a.u1, a.v0},
                                            {x + w, y + h, tint, a.u1, a.v1},
                                            {x, y + h, tint, a.u0, a.v1}}});
                }
                pen_x += g.advance;
            }
        }
        // One draw per atlas page the text uses.
        std::stable_sort(glyph_quads.begin(), glyph_quads.end(),
                         [](const GlyphQuad& a, const GlyphQuad& b) { return a.page < b.page; });
        for (std::size_t i = 0; i < glyph_quads.size(); ++i) {
            // Relies on the sort above: pages 0, 0, 1 start two draws, while an unsorted 0, 1, 0
            // would start three. The stable sort keeps text order within a page.
            if (i == 0 || glyph_quads[i].page != glyph_quads[i - 1].page) {
                command(placement, clip).atlas_page = glyph_quads[i].page;
            }
            int corner[4];
            for (int k = 0; k < 4; ++k) {
                const Vertex& v = glyph_quads[i].corners[k];
                corner[k] = vertex(v.x, v.y, v.colour, v.u, v.v);
            }
            triangle(corner[0], corner[1], corner[2]);
            triangle(corner[0], corner[2], corner[3]);
        }
    }

    // The text moved left by the field's text scroll and clipped to its content box, with the
    // selection behind it and the caret after it while the field has the focus.
    void paint_input(const TextInput& input, const Placement& placement, float opacity, const Clip& clip) {
        const std::size_t index = input.child_count();  // the text display, its only non-DOM child
        // Checked before the cast below, which is valid only for a text child.
        if (index >= input.child_count_with_non_dom() || !input.child(index)->is_text()) return;
        const auto& display = static_cast<const TextElement&>(*input.child(index));
        const float scroll = fonts ? input.text_scroll(*fonts) : 0.0f;
        Placement at = geometry::child_placement(input, placement, index);
        // Only the text's placement moves. The content box is taken from the unmoved placement, so
        // the clip stays still while the text slides under it.
        at.border_box.x -= scroll;
        Rect content = geometry::padding_box(input, placement.border_box);
        const auto inset = [&](P id) {
            return input.computed(id).unit() == Unit::Px ? input.computed(id).number_value() : 0.0f;
        };
        content.x += inset(P::PaddingLeft);
        content.y += inset(P::PaddingTop);
        content.width = std::max(0.0f, content.width - inset(P::PaddingLeft) - inset(P::PaddingRight));
        content.height = std::max(0.0f, content.height - inset(P::PaddingTop) - inset(P::PaddingBottom));
        const Clip inner = clip_within(clip, content, placement.transform);
        if (inner.is_empty()) return;

        const bool focused = fonts && input.has_pseudo_class(PseudoClass::Focus);
        float line_x = 0.0f, line_y = 0.0f, line_h = 0.0f;
        if (focused) {
            // An empty field has no line to take a position from, so the caret then stands at the
            // display's own corner.
            if (!display.lines().empty()) {
                line_x = display.lines().front().x;
                line_y = display.lines().front().y;
            }
            const FontMetrics metrics = fonts->metrics(text_style(display));
            line_h = metrics.ascent + metrics.descent;
        }
        const Colour colour = input.computed(P::Color).colour_value();
        if (focused && input.selection_start() != input.selection_end()) {
            const float x0 = input.offset_x(input.selection_start(), *fonts);
            const float x1 = input.offset_x(input.selection_end(), *fonts);
            // Drawn before the text so that the highlight lies behind it, in the text colour at a
            // quarter of the opacity. It uses the scrolled placement and so moves with the text.
            command(at, inner);
            quad({line_x + x0, line_y, x1 - x0, line_h}, faded(colour, opacity * 0.25f), false);
        }
        paint_text(display, at, opacity, inner);
        if (focused && input.caret_visible()) {
            // A separate draw is needed, as the text's last draw carries an atlas texture.
            command(at, inner);
            quad({line_x + input.offset_x(input.caret(), *fonts), line_y, TextInput::kCaretWidth, line_h},
                 faded(colour, opacity), false);
        }
    }

    // Paints an element and then its subtree, so children cover their parent. Text goes straight
    // to paint_text with the opacity handed down from above.
    void paint(const Element& element, const Placement& placement, float opacity, const Clip& clip) {
        if (element.is_text()) {
            paint_text(static_cast<const TextElement&>(element), placement, opacity, clip);
            return;
        }
        if (!geometry::is_displayed(element)) return;
        // Opacity multiplies on the way down: 0.5 inside 0.5 paints at 0.25. It is applied to the
        // colours of each draw, not to the subtree as one picture.
        opacity *= element.computed(P::Opacity).number_value(1.0f);
        if (opacity <= 0.0f) return;
        ++stats.elements_painted;
        // A hidden element skips its own drawing, but the walk goes on, so a visible descendant
        // can still show. An element that is not displayed ends the walk above.
        if (element.computed(P::Visibility).keyword_as(Visibility::Visible) == Visibility::Visible) {
            paint_box(element, placement, opacity, clip);
            if (element.tag() == "img") paint_image(element, placement, opacity, clip);
            if (element.tag() == "svg") paint_svg(element, placement, opacity, clip);
        }
        Clip inner = clip;
        if (geometry::clips_overflow(element)) {
            // Narrowed after the element's own box is painted, so its border is not cut by its own
            // overflow clip.
            inner = clip_within(clip, geometry::padding_box(element, placement.border_box), placement.transform);
            if (inner.is_empty()) return;  // nothing inside shows
        }
        if (const auto* input = dynamic_cast<const TextInput*>(&element)) {
            paint_input(*input, placement, opacity, inner);
            // The field's text is painted by paint_input with scroll and caret, so the general
            // walk must not paint it again.
            return;
        }
        geometry::for_each_in_paint_order(element, [&](std::size_t index) {
            paint(*element.child(index), geometry::child_placement(element, placement, index), opacity, inner);
        });
    }

    void paint_document(Document& document) { paint(document, geometry::placement_of(document), 1.0f, {}); }

    void flush() {
        send();
        end_frame();
    }

    // Hands the collected draws over in paint order and changes render state only where a draw
    // differs from the one before. It assumes that scissor and transform are off at the start and
    // leaves them off.
    void send() {
        // Must come before the loop, as the draws know just their page number and page_texture is
        // asked for the handle below.
        if (atlas) atlas->update_textures();
        bool scissor_on = false;
        Clip scissor;
        bool transformed = false;
        Affine transform;
        for (Command& c : commands) {
            // Draws lie back to back in the arrays, so each one ends where the next begins and the
            // last ends with the array.
            c.vertex_count = (&c == &commands.back() ? vertices.size() : (&c + 1)->first_vertex) - c.first_vertex;
            c.index_count = (&c == &commands.back() ? indices.size() : (&c + 1)->first_index) - c.first_index;
        }
        for (const Command& c : commands) {
            if (c.index_count == 0) continue;
            // An identity transform needs a call only if another is set. Any other needs one if
            // none is set or one of its six numbers differs.
            if (c.transform.is_identity()
                    ? transformed
                    : (!transformed || !(c.transform.a == transform.a && c.transform.b == transform.b &&
                                         c.transform.c == transform.c && c.transform.d == transform.d &&
                                         c.transform.e == transform.e && c.transform.f == transform.f))) {
                if (c.transform.is_identity()) {
                    render.set_transform(nullptr);
                    transformed = false;
                } else {
                    Matrix4 m;
                    c.transform.to_matrix4(m.m);
                    render.set_transform(&m);
                    transformed = true;
                    transform = c.transform;
                }
            }
            if (c.clip.on != scissor_on) {
                render.enable_scissor_region(c.clip.on);
                scissor_on = c.clip.on;
                if (scissor_on) scissor = {false, 0, 0, 0, 0};  // forces the region below
            }
            if (c.clip.on && (!scissor.on || scissor.x0 != c.clip.x0 || scissor.y0 != c.clip.y0 ||
                              scissor.x1 != c.clip.x1 || scissor.y1 != c.clip.y1)) {
                // Rounds outward so that partly covered pixels stay inside: 10.4 to 20.2 gives x =
                // 10 and width 21 - 10 = 11.
                const int x = static_cast<int>(std::floor(c.clip.x0));
                const int y = static_cast<int>(std::floor(c.clip.y0));
                render.set_scissor_region(x, y, static_cast<int>(std::ceil(c.clip.x1)) - x,
                                          static_cast<int>(std::ceil(c.clip.y1)) - y);
                scissor = c.clip;
            }
            const TextureHandle texture = c.atlas_page >= 0 ? atlas->page_texture(c.atlas_page) : c.texture;
            render.render_geometry(std::span(vertices).subspan(c.first_vertex, c.vertex_count),
                                   std::span(indices).subspan(c.first_index, c.index_count), texture, c.translation);
            ++stats.draws;
        }
        // Restores the state the next send expects to find.
        if (scissor_on) render.enable_scissor_region(false);
        if (transformed) render.set_transform(nullptr);
        // Clearing a vector keeps its capacity, so later frames can fill the same memory.
        commands.clear();
        vertices.clear();
        indices.clear();
    }

    void end_frame() {
        for (auto it = box_cache.begin(); it != box_cache.end();) {
            // Either clears the mark and steps on, or erases and takes the iterator that erase
            // returns. An entry not drawn before the next call is then dropped.
            it = it->second.used ? (it->second.used = false, std::next(it)) : box_cache.erase(it);
        }
        // Icons not drawn this frame (resized or gone) give their textures back.
        for (auto it = svgs.begin(); it != svgs.end();) {
            if (!it->second.used) {
                // The texture has to be released before the entry goes, as the entry holds its
                // handle.
                if (it->second.ok) render.release_texture(it->second.handle);
                it = svgs.erase(it);
            } else {
                it->second.used = false;
                ++it;
            }
        }
    }
};

Painter::Painter(RenderInterface& render, const FontEngine* fonts, FileReader read_file)
    : impl_(std::make_unique<Impl>(render, fonts, std::move(read_file))) {}

// Defined here, where Impl is complete, because destroying the pointer to it needs the full type.
Painter::~Painter() = default;

// Shown documents are painted in index order into one list and sent together, so later ones lie on
// top. The statistics cover this call alone.
PaintStats Painter::render(Context& context) {
    impl_->stats = {};
    for (std::size_t i = 0; i < context.document_count(); ++i) {
        if (context.document(i)->is_shown()) impl_->paint_document(*context.document(i));
    }
    impl_->flush();
    return impl_->stats;
}

// Ends the frame as well, so cached boxes and icons that only other documents used since the last
// end_frame are dropped.
PaintStats Painter::render(Document& document) {
    impl_->stats = {};
    impl_->paint_document(document);
    impl_->flush();
    return impl_->stats;
}

// Leaves the frame open. Marks add up over several calls, so documents painted one by one keep
// their boxes and icons if end_frame follows the last of them; calling it after each would drop
// those of the others.
PaintStats Painter::paint(Document& document) {
    impl_->stats = {};
    impl_->paint_document(document);
    impl_->send();
    return impl_->stats;
}

void Painter::end_frame() { impl_->end_frame(); }

// Takes the source as resolve_source gives it, since that is the key. The next paint that needs
// the image loads it again, also after a failed load.
void Painter::forget_image(const std::string& source) {
    const auto found = impl_->images.find(source);
    if (found == impl_->images.end()) return;
    if (found->second.ok) impl_->render.release_texture(found->second.handle);
    impl_->images.erase(found);
}

std::string Painter::resolve_source(const Document* document, const std::string& source) {
    // Sources starting with '/' or '?' are used as they stand and are not joined to the document's
    // folder.
    if (!document || source.empty() || source.front() == '/' || source.front() == '?') return source;
    // A document's URL is a path of the system, whose folders Windows also parts with '\\'.
#if defined(_WIN32)
    constexpr const char* separators = "/\\";
#else
    constexpr const char* separators = "/";
#endif
    const std::string& url = document->source_url();
    const auto slash = url.find_last_of(separators);
    // With the document at "ui/menu/main.html", "icons/a.png" becomes "ui/menu/icons/a.png". A URL
    // without a separator has no folder, so the source stays unchanged. Parts such as ".." are not
    // folded, so two spellings of one file are cached separately.
    return slash == std::string::npos ? source : url.substr(0, slash + 1) + source;
}

}  // namespace vantordoc
