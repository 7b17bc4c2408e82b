#pragma once

// Box layout: block flow and single-line flexbox with border-box sizing, percentages, and
// relative and absolute positioning. Results land in each element's `layout_box()`; a second
// layout visits only what changed since the first.

#include <cstddef>

#include "vantordoc/document.h"

namespace vantordoc {

struct Rect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

struct LayoutStats {
    std::size_t elements_laid_out = 0;  // elements whose boxes were computed, not taken from the cache
};

// Lays out a document whose style is up to date, in a viewport of the given size: the root is a
// block as wide as the viewport, and the viewport is the containing block of absolute boxes
// that have no positioned ancestor.
// Text runs are laid out in lines when `fonts` is given, and take no room otherwise.
LayoutStats layout_document(Document& document, float viewport_width, float viewport_height,
                            const FontEngine* fonts = nullptr);

// The font properties of an element's computed values, as layout shapes its text with them.
TextStyle text_style(const Element& element);

// An element's border box in the document's coordinates, after the scroll offsets of the
// elements it scrolls in, before transforms.
Rect document_border_box(const Element& element);

// The bounding box of an element's border box in the document's coordinates through every 2D
// transform on its path (the element's own included), as a browser reports an element's box.
Rect transformed_bounding_box(const Element& element);

// The front-most element under a point in document coordinates, through each element's 2D
// transform (about the centre of its border box; translate percentages of its own box). Later
// children lie in front of earlier ones; an overflow other than visible clips the children to
// the border box; elements with pointer-events none or visibility hidden are passed through
// while their children stay hittable; text runs are never hit. Null when nothing is there.
Element* hit_test(Document& document, float x, float y);

}  // namespace vantordoc
