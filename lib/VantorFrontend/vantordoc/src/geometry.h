#pragma once

// Where elements are drawn: untransformed window positions (layout offsets less scroll offsets),
// the 2D transforms accumulated down the tree, and the order children are drawn and hit in.
// Paint, hit testing and scrolling share these so that what is hit is what was drawn.

#include <vector>

#include "vantordoc/element.h"
#include "vantordoc/layout.h"

namespace vantordoc::geometry {

// True when `element` is `root` or lies below it.
inline bool is_within(const Element* element, const Element* root) {
    for (; element; element = element->parent()) {
        if (element == root) return true;
    }
    return false;
}

// x' = a x + c y + e, y' = b x + d y + f.
struct Affine {
    float a = 1.0f, b = 0.0f, c = 0.0f, d = 1.0f, e = 0.0f, f = 0.0f;

    bool is_identity() const { return a == 1.0f && b == 0.0f && c == 0.0f && d == 1.0f && e == 0.0f && f == 0.0f; }
    Affine operator*(const Affine& o) const {
        return {a * o.a + c * o.b, b * o.a + d * o.b,     a * o.c + c * o.d,
                b * o.c + d * o.d, a * o.e + c * o.f + e, b * o.e + d * o.f + f};
    }
    void apply(float& x, float& y) const {
        const float nx = a * x + c * y + e;
        y = b * x + d * y + f;
        x = nx;
    }
    bool invert(Affine& out) const;
    // Column-major 4x4, as the render interface takes it.
    void to_matrix4(float out[16]) const;

    static Affine translation(float x, float y) { return {1, 0, 0, 1, x, y}; }
};

// One element's place: its untransformed border box in window pixels and the transform that maps
// those coordinates to where it appears (identity without transforms on the path).
struct Placement {
    Rect border_box;
    Affine transform;
};

// The element's own transform property, about the centre of its border box at `box`.
Affine own_transform(const Element& element, const Rect& box);

// A child's placement from its parent's: non-DOM children (scroll bars, a select's box) do not
// move with the parent's scroll offset.
Placement child_placement(const Element& parent, const Placement& parent_placement, std::size_t child_index);

Placement placement_of(const Element& element);  // walks up from the document

// The padding box inside a border box.
Rect padding_box(const Element& element, const Rect& border_box);

bool is_displayed(const Element& element);
bool clips_overflow(const Element& element);

bool is_positioned(const Element& element);

// Children in paint order: in-flow ones first, then positioned ones, each group in tree order.
// The visit makes no list, as paint walks every element every frame.
template <typename Visit>
void for_each_in_paint_order(const Element& element, Visit&& visit) {
    const std::size_t count = element.child_count_with_non_dom();
    for (const bool positioned : {false, true}) {
        for (std::size_t i = 0; i < count; ++i) {
            if (is_positioned(*element.child(i)) == positioned) visit(i);
        }
    }
}
std::vector<std::size_t> paint_order(const Element& element);

// The front-most hittable element of the shown documents under a window point, the last shown
// document first. Skips pointer-events none and hidden elements (their children stay hittable).
Element* element_at_point(Context& context, float x, float y);
Element* element_at_point(Document& document, float x, float y);

}  // namespace vantordoc::geometry
