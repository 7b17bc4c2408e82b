#pragma once

// Scroll bars: an element whose content overflows an axis that scrolls (overflow scroll, or auto
// with more content than room) gets a non-DOM child "scrollbarvertical" or "scrollbarhorizontal"
// holding the non-DOM parts "slidertrack", "sliderbar", "sliderarrowdec" and "sliderarrowinc",
// so style sheets style them by those names. Layout does not place them: the arranger does, from
// the container's box and scroll offset, over the container's padding box at its far edge.
// Dragging the bar scrolls in proportion; a click on the track pages by the visible size towards
// the click, one on an arrow scrolls by a wheel notch.

#include "vantordoc/document.h"
#include "vantordoc/layout.h"

namespace vantordoc {

class ScrollbarArranger {
public:
    // Adds and removes the scroll bars a laid-out document needs. True when the tree changed: then
    // restyle and lay out again before placing.
    static bool sync(Document& document);
    // Places every scroll bar's parts and brings scroll offsets back within what now overflows;
    // after layout and whenever a scroll offset changed.
    static void place(Document& document);

private:
    static void place_part(Element& part, const LayoutBox& box);  // tells hit testing when it moved
};

// Style, layout, scroll bars, and layout again when the bars changed, then their placement.
LayoutStats layout_with_scrollbars(Document& document, float width, float height, const FontEngine* fonts = nullptr);

}  // namespace vantordoc
