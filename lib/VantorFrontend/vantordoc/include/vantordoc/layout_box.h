#pragma once

// The layout result an element keeps, the cache that lets re-layout skip unchanged subtrees, and
// the summary that lets hit testing skip subtrees the pointer is outside of.

#include <cstdint>
#include <optional>

namespace vantordoc {

// Vertical margins that collapse together: the largest positive one plus the most negative one.
struct CollapsedMargin {
    float positive = 0.0f;
    float negative = 0.0f;
    float value() const { return positive + negative; }
    CollapsedMargin& add(float margin) {
        if (margin > positive) positive = margin;
        if (margin < negative) negative = margin;
        return *this;
    }
    CollapsedMargin& add(const CollapsedMargin& other) { return add(other.positive).add(other.negative); }
};

// The natural size of a replaced element (an image, an icon), px; its ratio is the aspect ratio.
struct IntrinsicSize {
    float width = 0.0f;
    float height = 0.0f;
};

// Border box relative to the parent's border box (relative offsets included), and the sizes
// layout found inside it.
struct LayoutBox {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float content_width = 0.0f;  // content box
    float content_height = 0.0f;
    float scroll_width = 0.0f;  // extent of the children's margin boxes from the content box's corner
    float scroll_height = 0.0f;
    // The top and bottom margins after collapsing with the first and last children's, as block
    // flow places the box; a box with no content, border or padding lets them collapse through.
    CollapsedMargin margin_top;
    CollapsedMargin margin_bottom;
    bool collapses_through = false;
    std::optional<float> baseline;  // the first line's baseline below the border box's top
};

// What an element was laid out for. Equal constraints on a clean element give the same result.
struct LayoutConstraints {
    float containing_width = 0.0f;
    std::optional<float> containing_height;
    float available_width = 0.0f;       // border-box width an auto-width block fills
    std::optional<float> forced_width;  // border-box sizes a flex container or stretch fixed
    std::optional<float> forced_height;
    bool shrink_to_fit = false;
    bool independent = false;  // flex items, inline blocks, absolute boxes: margins stay inside

    friend bool operator==(const LayoutConstraints&, const LayoutConstraints&) = default;
};

struct LayoutCache {
    bool dirty = true;  // this element or something under it changed
    bool has_result = false;
    bool escaping_absolutes = false;  // absolute descendants placed against a block outside it
    LayoutConstraints constraints;
    bool intrinsic_valid = false;
    float max_content_width = 0.0f;  // border box
};

// What hit testing needs of a subtree without reading its computed values: the bounds of every box
// in it that a pointer can reach, relative to the root's border-box corner after the root's own
// transform, and the root's flags. Valid while `version` is the document's geometry version.
struct HitSummary {
    std::uint64_t version = 0;
    float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
    bool displayed = false;
    bool positioned = false;
    bool clips = false;
};

}  // namespace vantordoc
