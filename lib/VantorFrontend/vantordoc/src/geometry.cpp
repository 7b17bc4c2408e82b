/*
 * Answers where an element is drawn and which element lies under a window point. Placements are
 * built from the root down: each step adds layout offsets, takes off the parent's scroll and
 * multiplies in the child's own transform, while the box itself stays untransformed. Hit testing
 * first refreshes the bounds cached on the elements of a document, then descends from front to
 * back, mapping the window point back through each element's accumulated transform. The cached
 * bounds only rule subtrees out; the exact tests decide the hit. Both passes have to use the same
 * offsets and scroll rules as the placements.
 */
#include "geometry.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

#include "vantordoc/document.h"

namespace vantordoc::geometry {

using P = PropertyId;

// Leaves `out` untouched and returns false when the map squashes the plane to a line or point.
// Example: scale 2 with e = 10 has det 4, so the inverse gets a = 0.5 and e = (0 - 2 * 10) / 4 =
// -5, which takes 10 back to 0.
bool Affine::invert(Affine& out) const {
    const float det = a * d - b * c;
    if (std::abs(det) < 1e-12f) return false;
    const float inv = 1.0f / det;
    out = {d * inv, -b * inv, -c * inv, a * inv, (c * f - d * e) * inv, (b * e - a * f) * inv};
    return true;
}

// The 2D part fills the x and y rows of the first two columns, and the translation lands in the
// fourth column, at m[12] and m[13]; z passes through unchanged.
void Affine::to_matrix4(float m[16]) const {
    const float values[16] = {a, b, 0, 0, c, d, 0, 0, 0, 0, 1, 0, e, f, 0, 1};
    std::copy(values, values + 16, m);
}

namespace {

// A percentage is taken of `basis`, so 50% of 80 gives 40; a length in another unit is used as the
// plain number it holds.
float length_in(const Length& length, float basis) {
    return length.unit == Unit::Percent ? length.value * basis / 100.0f : length.value;
}

// A computed value that is not in px counts as 0, so callers can subtract the result without
// checking the unit.
float px(const Element& element, P id) {
    const Property& value = element.computed(id);
    return value.unit() == Unit::Px ? value.number_value() : 0.0f;
}

}  // namespace

// Moves the box centre to the origin, applies the primitives, then moves it back. Example: scale 2
// on a 100 x 20 box at (0, 0) gives e = 50 - 100 = -50 and f = 10 - 20 = -10, so the box grows
// evenly to both sides. `box` must be in the same coordinates as the points the result is applied
// to.
Affine own_transform(const Element& element, const Rect& box) {
    const Transform* transform = element.computed(P::Transform).transform_value();
    if (!transform || transform->primitives.empty()) return {};
    const float cx = box.x + box.width / 2.0f;
    const float cy = box.y + box.height / 2.0f;
    Affine m = Affine::translation(cx, cy);
    // The first primitive is outermost, as in a CSS transform list.
    for (const TransformPrimitive& primitive : transform->primitives) {
        if (const auto* t = std::get_if<Translate2D>(&primitive)) {
            // Percentages refer to the element's own box, the width for x and the height for y.
            m = m * Affine::translation(length_in(t->x, box.width), length_in(t->y, box.height));
        } else if (const auto* s = std::get_if<Scale2D>(&primitive)) {
            m = m * Affine{s->x, 0, 0, s->y, 0, 0};
        } else if (const auto* r = std::get_if<Rotate2D>(&primitive)) {
            const double radians = r->degrees * std::numbers::pi / 180.0;
            // Whole turns of 90 degrees come out exact, so a turned icon keeps crisp edges.
            float cs = static_cast<float>(std::cos(radians));
            float sn = static_cast<float>(std::sin(radians));
            if (std::abs(cs) < 1e-6f) cs = 0.0f;
            if (std::abs(sn) < 1e-6f) sn = 0.0f;
            m = m * Affine{cs, sn, -sn, cs, 0, 0};
        }
    }
    return m * Affine::translation(-cx, -cy);
}

// `child_index` counts non-DOM children too and must name an existing child, as the pointer is
// dereferenced unchecked.
Placement child_placement(const Element& parent, const Placement& parent_placement, std::size_t child_index) {
    const Element& child = *parent.child(child_index);
    const LayoutBox& box = child.layout_box();
    const bool scrolls = !parent.is_non_dom_child(child_index);
    Placement placement;
    // The child's layout offset is relative to the parent's border box. Example: parent at y =
    // 100, child offset 300 and scroll_top 250 put the child at 150.
    placement.border_box = {parent_placement.border_box.x + box.x - (scrolls ? parent.scroll_left() : 0.0f),
                            parent_placement.border_box.y + box.y - (scrolls ? parent.scroll_top() : 0.0f), box.width,
                            box.height};
    const Affine own = own_transform(child, placement.border_box);
    // The parent's transform goes on the left because it applies last, to the child's already
    // transformed result. Both work in untransformed window coordinates, so they compose directly.
    placement.transform = own.is_identity() ? parent_placement.transform : parent_placement.transform * own;
    return placement;
}

Placement placement_of(const Element& element) {
    std::vector<const Element*> path;
    // Collected from the element up to the root, then walked backwards, since a placement can only
    // be derived from its parent's.
    for (const Element* e = &element; e; e = e->parent()) path.push_back(e);
    const Element& root = *path.back();
    const LayoutBox& box = root.layout_box();
    Placement placement{{box.x, box.y, box.width, box.height}, {}};
    placement.transform = own_transform(root, placement.border_box);
    for (std::size_t i = path.size() - 1; i > 0; --i) {
        const Element& parent = *path[i];
        const Element* child = path[i - 1];
        // The index has to be searched for because child_placement needs it to tell whether the
        // child scrolls with its parent.
        for (std::size_t c = 0; c < parent.child_count_with_non_dom(); ++c) {
            if (parent.child(c) == child) {
                placement = child_placement(parent, placement, c);
                break;
            }
        }
    }
    return placement;
}

Rect padding_box(const Element& element, const Rect& border_box) {
    const float left = px(element, P::BorderLeftWidth);
    const float top = px(element, P::BorderTopWidth);
    const float right = px(element, P::BorderRightWidth);
    const float bottom = px(element, P::BorderBottomWidth);
    // Borders wider than the box give an empty size instead of a negative one: width 10 with two
    // borders of 6 yields 0.
    return {border_box.x + left, border_box.y + top, std::max(0.0f, border_box.width - left - right),
            std::max(0.0f, border_box.height - top - bottom)};
}

bool is_displayed(const Element& element) {
    return element.computed(P::Display).keyword_as(Display::Inline) != Display::None;
}

// One axis that is not visible is enough, and hit testing then clips on both axes.
bool clips_overflow(const Element& element) {
    return element.computed(P::OverflowX).keyword_as(Overflow::Visible) != Overflow::Visible ||
           element.computed(P::OverflowY).keyword_as(Overflow::Visible) != Overflow::Visible;
}

bool is_positioned(const Element& element) {
    return element.computed(P::Position).keyword_as(Position::Static) != Position::Static;
}

std::vector<std::size_t> paint_order(const Element& element) {
    std::vector<std::size_t> order;
    order.reserve(element.child_count_with_non_dom());
    for_each_in_paint_order(element, [&](std::size_t i) { order.push_back(i); });
    return order;
}

}  // namespace vantordoc::geometry

namespace vantordoc {

using namespace geometry;
using P = PropertyId;

// Hit testing walks the tree from the front, and skips every child whose summary shows the pointer
// is outside all it holds: on a large menu that leaves the computed values of all but the few
// elements under the pointer unread.
class HitTester {
public:
    static Element* element_at_point(Document& document, float x, float y) {
        if (document.geometry_changed_) {
            static std::atomic<std::uint64_t> versions{0};  // unique across documents, so moved elements are stale
            document.geometry_version_ = versions.fetch_add(1, std::memory_order_relaxed) + 1;
            // The flag is cleared only once a new version is set. While it stays clear, later
            // calls reuse the same version and the summaries stored under it.
            document.geometry_changed_ = false;
        }
        // Must come before hit(), which reads the summaries without looking at their version.
        summarize(document, document.geometry_version_);
        return hit(document, placement_of(document), x, y);
    }

private:
    static constexpr float infinity = std::numeric_limits<float>::infinity();

    // Fills in the bounds of all that can be hit in the element's subtree, relative to its own
    // untransformed border-box corner and with its own transform applied. A summary already at
    // `version` is returned at once, without visiting its children.
    static const HitSummary& summarize(Element& element, std::uint64_t version) {
        HitSummary& summary = element.hit_summary_;
        if (summary.version == version) return summary;
        summary.version = version;
        // Text is treated as not displayed, so a point over it falls to an element around it.
        summary.displayed = !element.is_text() && is_displayed(element);
        summary.positioned = is_positioned(element);
        summary.clips = summary.displayed && clips_overflow(element);
        // Inverted infinite bounds mean empty: the first box added replaces them, and may_reach()
        // fails for them at every finite point.
        summary.left = summary.top = infinity;
        summary.right = summary.bottom = -infinity;
        if (!summary.displayed) return summary;  // nothing in it is hit, and it is never entered

        const LayoutBox& box = element.layout_box();
        add(summary, 0.0f, 0.0f, box.width, box.height);
        for (std::size_t i = 0; i < element.child_count_with_non_dom(); ++i) {
            Element& child = *element.child(i);
            // Runs before the clipping check on purpose: hit() reads the children's summaries even
            // where they do not widen this one.
            const HitSummary& inner = summarize(child, version);
            // Outside the padding box nothing inside a clipping element is reachable.
            if (summary.clips || inner.left > inner.right) continue;
            const bool scrolls = !element.is_non_dom_child(i);
            const float dx = child.layout_box().x - (scrolls ? element.scroll_left() : 0.0f);
            const float dy = child.layout_box().y - (scrolls ? element.scroll_top() : 0.0f);
            add(summary, inner.left + dx, inner.top + dy, inner.right + dx, inner.bottom + dy);
        }
        // Applied after the children are added, because the element's transform moves them too.
        // The box sits at (0, 0) here, as the bounds are relative to its corner.
        const Affine own = own_transform(element, {0.0f, 0.0f, box.width, box.height});
        if (!own.is_identity()) transform(summary, own);
        return summary;
    }

    static void add(HitSummary& summary, float x0, float y0, float x1, float y1) {
        // std::min and std::max keep the first argument against a NaN, which no test is inside of.
        summary.left = std::min(summary.left, std::min(x0, x1));
        summary.top = std::min(summary.top, std::min(y0, y1));
        summary.right = std::max(summary.right, std::max(x0, x1));
        summary.bottom = std::max(summary.bottom, std::max(y0, y1));
    }

    // Replaces the bounds by the upright box around their four transformed corners. Example:
    // 0..100 by 0..20 turned 90 degrees about (50, 10) becomes 40..60 by -40..60.
    static void transform(HitSummary& summary, const Affine& own) {
        float corners[4][2] = {{summary.left, summary.top},
                               {summary.right, summary.top},
                               {summary.left, summary.bottom},
                               {summary.right, summary.bottom}};
        summary.left = summary.top = infinity;
        summary.right = summary.bottom = -infinity;
        // Same limit as Affine::invert.
        bool finite = std::abs(own.a * own.d - own.b * own.c) >= 1e-12f;
        for (auto& [x, y] : corners) {
            own.apply(x, y);
            finite = finite && std::isfinite(x) && std::isfinite(y);
            add(summary, x, y, x, y);
        }
        // A nearly flat transform may still combine with its ancestors' into one that hits: never skip it.
        if (!finite) {
            summary.left = summary.top = -infinity;
            summary.right = summary.bottom = infinity;
        }
    }

    // A point relative to the child's border-box corner, with slack for the rounding of the full
    // test, which composes the same offsets and transforms in another order.
    static bool may_reach(const HitSummary& summary, float x, float y, float slack) {
        return x >= summary.left - slack && x <= summary.right + slack && y >= summary.top - slack &&
               y <= summary.bottom + slack;
    }

    // `x` and `y` stay window coordinates through the recursion; each level inverts its whole
    // accumulated transform instead of passing on a mapped point. Children are tried before the
    // element itself, since they are drawn over it.
    static Element* hit(Element& element, const Placement& placement, float x, float y) {
        const HitSummary& summary = element.hit_summary_;
        if (!summary.displayed) return nullptr;
        Affine inverse;
        if (!placement.transform.invert(inverse)) return nullptr;  // a flattened box covers nothing
        float lx = x, ly = y;
        inverse.apply(lx, ly);
        const Rect& box = placement.border_box;
        // The right and bottom edges are excluded, so two boxes that touch do not both claim the
        // shared edge.
        const bool inside = lx >= box.x && ly >= box.y && lx < box.x + box.width && ly < box.y + box.height;
        bool children_reachable = true;
        if (summary.clips) {
            const Rect clip = padding_box(element, box);
            // When this fails the children are skipped, but the element can still be hit, for
            // instance on its border.
            children_reachable = lx >= clip.x && ly >= clip.y && lx < clip.x + clip.width && ly < clip.y + clip.height;
        }
        if (children_reachable) {
            // The slack grows with the coordinates as float rounding does: 1 pixel near the
            // origin, 3 at 2000. Too much of it only costs an extra full test.
            const float slack = 1.0f + 1e-3f * std::max(std::abs(lx), std::abs(ly));
            // The reverse of paint order: positioned children from the last, then in-flow ones.
            const std::size_t count = element.child_count_with_non_dom();
            for (const bool positioned : {true, false}) {
                for (std::size_t i = count; i-- > 0;) {
                    Element& child = *element.child(i);
                    const HitSummary& inner = child.hit_summary_;
                    if (inner.positioned != positioned) continue;
                    const bool scrolls = !element.is_non_dom_child(i);
                    // The same offsets as in child_placement, without the child's transform, which
                    // its summary already contains.
                    const float cx = box.x + child.layout_box().x - (scrolls ? element.scroll_left() : 0.0f);
                    const float cy = box.y + child.layout_box().y - (scrolls ? element.scroll_top() : 0.0f);
                    if (!may_reach(inner, lx - cx, ly - cy, slack)) continue;
                    // A null result lets the search go on to the siblings behind, and at last to
                    // this element.
                    if (Element* found = hit(child, child_placement(element, placement, i), x, y)) return found;
                }
            }
        }
        // Read only under the pointer: each property read is a cache miss on a large menu.
        const bool hittable =
            inside && element.computed(P::PointerEvents).keyword_as(PointerEvents::Auto) != PointerEvents::None &&
            element.computed(P::Visibility).keyword_as(Visibility::Visible) == Visibility::Visible;
        return hittable ? &element : nullptr;
    }
};

}  // namespace vantordoc

namespace vantordoc::geometry {

Element* element_at_point(Document& document, float x, float y) { return HitTester::element_at_point(document, x, y); }

Element* element_at_point(Context& context, float x, float y) {
    for (std::size_t i = context.document_count(); i-- > 0;) {
        Document* document = context.document(i);
        if (!document->is_shown()) continue;
        // A shown document with nothing hittable at the point lets the search continue in the one
        // before it.
        if (Element* found = element_at_point(*document, x, y)) return found;
    }
    return nullptr;
}

}  // namespace vantordoc::geometry
