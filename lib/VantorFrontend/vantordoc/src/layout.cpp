#include "vantordoc/layout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "geometry.h"
#include "text_util.h"

namespace vantordoc {

namespace {

using P = PropertyId;

struct Edges {
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    float left = 0.0f;
    float horizontal() const { return left + right; }
    float vertical() const { return top + bottom; }
};

// A length in px; percentages of `basis`, nothing for auto or a percentage of an unknown basis.
// Inlined: a call returns the optional through the stack, and reading it back as one word stalls
// on the two stores that wrote it; the walk over a parent's clean children reads a dozen lengths
// of each.
[[gnu::always_inline]] inline std::optional<float> length_of(const Property& value, std::optional<float> basis) {
    switch (value.unit()) {
        case Unit::Px:
        case Unit::Number:
            return value.number_value();
        case Unit::Percent:
            if (!basis) return std::nullopt;
            return *basis * value.number_value() / 100.0f;
        default:
            return std::nullopt;
    }
}

bool is_auto(const Property& value) { return value.unit() == Unit::Keyword; }

struct BoxModel {
    Edges margin;
    bool margin_auto[4] = {};  // top, right, bottom, left
    Edges padding;
    Edges border;
    bool border_box = false;

    Edges frame() const {
        return {padding.top + border.top, padding.right + border.right, padding.bottom + border.bottom,
                padding.left + border.left};
    }
};

// Margins and padding take percentages of the containing block's width, as in CSS.
BoxModel box_model_of(const Element& element, float containing_width) {
    BoxModel box;
    const auto side = [&](P id) { return length_of(element.computed(id), containing_width).value_or(0.0f); };
    box.margin = {side(P::MarginTop), side(P::MarginRight), side(P::MarginBottom), side(P::MarginLeft)};
    const P margins[4] = {P::MarginTop, P::MarginRight, P::MarginBottom, P::MarginLeft};
    for (int i = 0; i < 4; ++i) box.margin_auto[i] = is_auto(element.computed(margins[i]));
    box.padding = {side(P::PaddingTop), side(P::PaddingRight), side(P::PaddingBottom), side(P::PaddingLeft)};
    const auto border = [&](P id) { return std::max(0.0f, length_of(element.computed(id), std::nullopt).value_or(0)); };
    box.border = {border(P::BorderTopWidth), border(P::BorderRightWidth), border(P::BorderBottomWidth),
                  border(P::BorderLeftWidth)};
    box.border_box = element.computed(P::BoxSizing).keyword_as(BoxSizing::ContentBox) == BoxSizing::BorderBox;
    return box;
}

// A line break is always inline, as browsers keep it; only `none` removes it.
Display display_of(const Element& element) {
    const Display display = element.computed(P::Display).keyword_as(Display::Inline);
    return display != Display::None && element.tag() == "br" ? Display::Inline : display;
}
Position position_of(const Element& element) { return element.computed(P::Position).keyword_as(Position::Static); }
bool is_out_of_flow(const Element& element) {
    const Position position = position_of(element);
    return position == Position::Absolute || position == Position::Fixed;
}
bool is_flex(const Element& element) {
    const Display display = display_of(element);
    return display == Display::Flex || display == Display::InlineFlex;
}
bool takes_no_box(const Element& element) { return display_of(element) == Display::None; }

}  // namespace

TextStyle text_style(const Element& element) {
    TextStyle style;
    style.family = element.computed(P::FontFamily).string_value();
    style.size = element.computed(P::FontSize).number_value(16.0f);
    style.weight = element.computed(P::FontWeight).keyword_value(400);
    style.italic = element.computed(P::FontStyle).keyword_as(FontStyle::Normal) == FontStyle::Italic;
    style.letter_spacing = element.computed(P::LetterSpacing).number_value(0.0f);
    style.transform = element.computed(P::TextTransform).keyword_as(TextTransform::None);
    return style;
}

namespace {

// A unitless line height multiplies the font size, as in CSS.
float line_height_of(const Element& element) {
    const Property& value = element.computed(P::LineHeight);
    const float size = element.computed(P::FontSize).number_value(16.0f);
    if (value.unit() == Unit::Number) return value.number_value() * size;
    if (value.unit() == Unit::Percent) return value.number_value() * size / 100.0f;
    return value.number_value(1.2f * size);
}

// A size property as a border-box size; `frame` is the padding and border along that axis.
std::optional<float> border_size(const Element& element, P id, std::optional<float> basis, bool border_box,
                                 float frame) {
    const auto size = length_of(element.computed(id), basis);
    if (!size) return std::nullopt;
    return border_box ? std::max(*size, frame) : *size + frame;
}

float clamp_size(const Element& element, float size, P min_id, P max_id, std::optional<float> basis, bool border_box,
                 float frame) {
    if (const auto max = border_size(element, max_id, basis, border_box, frame)) size = std::min(size, *max);
    if (const auto min = border_size(element, min_id, basis, border_box, frame)) size = std::max(size, *min);
    return std::max(size, frame);
}

struct PendingAbsolute {
    Element* element;
    float static_x;  // the box's static position, relative to its parent's border box
    float static_y;
    // A flex container's child: its margin box aligns within this area from the static position
    // by these fractions (0 start, 0.5 centre, 1 end), as the container's sole item would.
    float area_width = 0.0f;
    float area_height = 0.0f;
    float align_x = 0.0f;
    float align_y = 0.0f;
};

}  // namespace

class LayoutEngine {
public:
    explicit LayoutEngine(const FontEngine* fonts) : fonts_(fonts) {}

    LayoutStats run(Document& document, float width, float height) {
        LayoutConstraints constraints;
        constraints.containing_width = width;
        constraints.containing_height = height;
        constraints.available_width = width;
        // The root's containing block is the viewport, which also holds its absolute boxes.
        pending_.emplace_back();
        const BoxModel root = box_model_of(document, width);
        constraints.available_width = width - root.margin.horizontal();
        layout(document, constraints);
        document.layout_box_.x = root.margin.left;
        document.layout_box_.y = document.layout_box_.margin_top.value();
        place_absolutes(document, Rect{-root.margin.left, -document.layout_box_.y, width, height}, nullptr);
        pending_.pop_back();
        for (Element* scroller : scrollers_) scroller->set_scroll_offset(scroller->scroll_left(), scroller->scroll_top());
        if (stats_.elements_laid_out > 0) document.mark_geometry_changed();
        return stats_;
    }

private:
    // Lays out `element` for `constraints`; its x and y are left to the parent.
    void layout(Element& element, const LayoutConstraints& constraints) {
        LayoutCache& cache = element.layout_cache_;
        if (!cache.dirty && cache.has_result && !cache.escaping_absolutes && cache.constraints == constraints) return;
        ++stats_.elements_laid_out;

        const BoxModel box = box_model_of(element, constraints.containing_width);
        const Edges frame = box.frame();
        const auto cb_width = std::optional<float>(constraints.containing_width);
        const auto& cb_height = constraints.containing_height;
        const std::optional<IntrinsicSize> intrinsic = element.intrinsic_size();

        float width = 0.0f;
        if (constraints.forced_width) {
            width = *constraints.forced_width;
        } else {
            const auto specified = border_size(element, P::Width, cb_width, box.border_box, frame.horizontal());
            if (specified) {
                width = *specified;
            } else if (intrinsic) {
                width = replaced_width(element, *intrinsic, box, cb_height);
            } else if (constraints.shrink_to_fit) {
                width = std::min(max_content_width(element), std::max(0.0f, constraints.available_width));
            } else {
                width = constraints.available_width;
            }
            width = clamp_size(element, width, P::MinWidth, P::MaxWidth, cb_width, box.border_box, frame.horizontal());
        }

        std::optional<float> height = constraints.forced_height;
        if (!height) {
            height = border_size(element, P::Height, cb_height, box.border_box, frame.vertical());
            if (!height && intrinsic) {
                // The other size follows the width through the aspect ratio.
                const float content = std::max(0.0f, width - frame.horizontal());
                height = intrinsic->width > 0.0f ? content * intrinsic->height / intrinsic->width + frame.vertical()
                                                 : intrinsic->height + frame.vertical();
            }
            if (height) {
                height = clamp_size(element, *height, P::MinHeight, P::MaxHeight, cb_height, box.border_box,
                                    frame.vertical());
            }
        }

        const float content_width = std::max(0.0f, width - frame.horizontal());
        std::optional<float> content_height;
        if (height) content_height = std::max(0.0f, *height - frame.vertical());

        const bool containing_block = position_of(element) != Position::Static;
        if (containing_block) pending_.emplace_back();
        const std::size_t outer_pending = containing_block ? 0 : pending_.back().size();

        LayoutBox& result = element.layout_box_;
        result.scroll_width = result.scroll_height = 0.0f;
        result.margin_top = {};
        result.margin_top.add(box.margin.top);
        result.margin_bottom = {};
        result.margin_bottom.add(box.margin.bottom);
        result.collapses_through = false;
        result.baseline.reset();
        // Margins collapse through a box in block flow that starts no formatting context of its own.
        // The root's margins collapse with its children's too: the viewport stands where a browser's
        // html element would.
        const bool own_context = constraints.independent || is_flex(element) ||
                                 display_of(element) == Display::FlowRoot || !overflow_visible(element) || intrinsic;
        const bool collapse_top = !own_context && frame.top == 0.0f;
        const bool collapse_bottom = !own_context && frame.bottom == 0.0f && !height &&
                                     !length_of(element.computed(P::MinHeight), cb_height).value_or(0.0f);
        float flow_height = 0.0f;
        if (element.is_text()) {
            std::vector<Element*> self{&element};
            flow_height = layout_inline(element, self, frame, content_width, content_height, 0.0f);
        } else if (intrinsic) {
            flow_height = 0.0f;
        } else if (is_flex(element)) {
            flow_height = layout_flex(element, frame, content_width, content_height,
                                      content_height_limits(element, box, cb_height));
        } else {
            flow_height = layout_block(element, frame, content_width, content_height, collapse_top, collapse_bottom);
        }
        if (!height) {
            height = clamp_size(element, flow_height + frame.vertical(), P::MinHeight, P::MaxHeight, cb_height,
                                box.border_box, frame.vertical());
        }
        result.width = width;
        result.height = *height;
        result.content_width = content_width;
        result.content_height = std::max(0.0f, *height - frame.vertical());

        if (containing_block) {
            // Absolute boxes sit in the padding box.
            place_absolutes(
                element,
                Rect{box.border.left, box.border.top, width - box.border.horizontal(), *height - box.border.vertical()},
                &box.padding);
            pending_.pop_back();
        }
        // Content that shrank pulls the scroll offset back, but only once the run is over: a flex
        // container measures its items without their final size first, and a scroller measured
        // that way overflows nothing.
        if (!overflow_visible(element)) scrollers_.push_back(&element);
        cache.escaping_absolutes = !containing_block && pending_.back().size() > outer_pending;
        cache.constraints = constraints;
        cache.has_result = true;
        cache.dirty = false;
    }

    // The content-box heights that min-height and max-height allow.
    struct Limits {
        float min = 0.0f;
        float max = std::numeric_limits<float>::infinity();
        float clamp(float size) const { return std::max(min, std::min(size, max)); }
    };
    static Limits content_height_limits(const Element& element, const BoxModel& box, std::optional<float> cb_height) {
        const float frame = box.frame().vertical();
        Limits limits;
        if (const auto max = border_size(element, P::MaxHeight, cb_height, box.border_box, frame)) {
            limits.max = *max - frame;
        }
        if (const auto min = border_size(element, P::MinHeight, cb_height, box.border_box, frame)) {
            limits.min = *min - frame;
        }
        return limits;
    }

    void note_extent(LayoutBox& parent, const Edges& frame, const Element& child, const BoxModel& child_box) {
        const LayoutBox& b = child.layout_box_;
        parent.scroll_width = std::max(parent.scroll_width, b.x - frame.left + b.width + child_box.margin.right);
        parent.scroll_height = std::max(parent.scroll_height, b.y - frame.top + b.height + child_box.margin.bottom);
    }

    // An in-flow child counts where flow put it and, when a relative offset moves it, where it shows.
    void note_in_flow_extent(LayoutBox& parent, const Edges& frame, Element& child, const BoxModel& child_box,
                             float cb_width, std::optional<float> cb_height) {
        note_extent(parent, frame, child, child_box);
        if (apply_relative(child, cb_width, cb_height)) note_extent(parent, frame, child, child_box);
    }

    // Relative offsets move the box after flow placed it; left wins over right, top over bottom.
    static bool apply_relative(Element& child, float cb_width, std::optional<float> cb_height) {
        if (position_of(child) != Position::Relative) return false;
        LayoutBox& b = child.layout_box_;
        if (const auto left = length_of(child.computed(P::Left), cb_width)) {
            b.x += *left;
        } else if (const auto right = length_of(child.computed(P::Right), cb_width)) {
            b.x -= *right;
        }
        if (const auto top = length_of(child.computed(P::Top), cb_height)) {
            b.y += *top;
        } else if (const auto bottom = length_of(child.computed(P::Bottom), cb_height)) {
            b.y -= *bottom;
        }
        return true;
    }

    // Block flow: in-flow blocks stacked with their vertical margins collapsed as in CSS, and runs
    // of inline-level children set in line boxes between them. `collapse_top` and
    // `collapse_bottom` let the first and last children's margins collapse through this box.
    float layout_block(Element& element, const Edges& frame, float content_width, std::optional<float> content_height,
                       bool collapse_top, bool collapse_bottom) {
        LayoutBox& result = element.layout_box_;
        float y = 0.0f;
        CollapsedMargin pending;  // below the last block, not yet given room
        bool at_top = true;       // nothing with a height placed yet
        const std::size_t count = element.child_count_with_non_dom();
        for (std::size_t i = 0; i < count;) {
            Element& child = *element.child(i);
            if (is_inline_level(child)) {
                // The run goes on through inline-level, hidden and out-of-flow children.
                std::size_t end = i + 1;
                while (end < count) {
                    Element& next = *element.child(end);
                    if (!is_inline_level(next) && !takes_no_box(next) && !is_out_of_flow(next)) break;
                    ++end;
                }
                std::vector<Element*> items;
                for (std::size_t k = i; k < end; ++k) items.push_back(element.child(k));
                const float top = at_top && collapse_top ? 0.0f : y + pending.value();
                const float height = layout_inline(element, items, frame, content_width, content_height, top);
                if (height > 0.0f) {
                    // Line boxes keep the margins around them apart.
                    y = top + height;
                    pending = {};
                    at_top = false;
                }
                i = end;
                continue;
            }
            ++i;
            if (takes_no_box(child)) {
                hide(child);
                continue;
            }
            if (is_out_of_flow(child)) {
                pending_.back().push_back({&child, frame.left, frame.top + y + (at_top ? 0.0f : pending.value())});
                continue;
            }
            const BoxModel box = box_model_of(child, content_width);
            LayoutConstraints constraints;
            constraints.containing_width = content_width;
            constraints.containing_height = content_height;
            constraints.available_width = content_width - box.margin.horizontal();
            layout(child, constraints);
            LayoutBox& b = child.layout_box_;

            float top = 0.0f;
            if (at_top && collapse_top) {
                result.margin_top.add(b.margin_top);
                if (b.collapses_through) result.margin_top.add(b.margin_bottom);
            } else {
                CollapsedMargin gap = pending;
                gap.add(b.margin_top);
                if (b.collapses_through) {
                    // An empty box's margins join those around it; it sits where its top margin puts it.
                    pending = gap;
                    pending.add(b.margin_bottom);
                    top = y + gap.value();
                } else {
                    top = y + gap.value();
                }
            }
            float x = box.margin.left;
            const float free = content_width - b.width - box.margin.horizontal();
            if (box.margin_auto[1] && box.margin_auto[3]) {
                x = box.margin.left + free / 2.0f;
            } else if (box.margin_auto[3]) {
                x = box.margin.left + free;
            }
            b.x = frame.left + x;
            b.y = frame.top + top;
            if (!b.collapses_through) {
                y = top + b.height;
                pending = b.margin_bottom;
                at_top = false;
                if (!result.baseline && b.baseline) result.baseline = b.y + *b.baseline;
            }
            note_in_flow_extent(result, frame, child, box, content_width, content_height);
        }
        if (at_top) {
            // Nothing with a height: the margins met inside may still pass through the bottom.
            if (collapse_top && collapse_bottom) {
                result.collapses_through = true;
                result.margin_bottom.add(pending);
            } else {
                y += pending.value();
            }
        } else if (collapse_bottom) {
            result.margin_bottom.add(pending);
        } else {
            y += pending.value();
        }
        return y;
    }

    void hide(Element& element) {
        element.layout_box_ = {};
        element.layout_cache_.dirty = false;
        if (element.is_text()) static_cast<TextElement&>(element).lines_.clear();
    }

    // Inline-level: text, inline boxes, inline blocks and replaced elements, which sit in lines.
    static bool is_inline_level(const Element& element) {
        if (element.is_text()) return true;
        if (is_out_of_flow(element)) return false;
        const Display display = display_of(element);
        if (display == Display::InlineBlock || display == Display::InlineFlex) return true;
        return display == Display::Inline && (is_replaced(element) || is_inline_box(element));
    }

    static bool is_replaced(const Element& element) { return element.intrinsic_size().has_value(); }

    // An inline element whose content is all inline-level; one holding blocks is laid out as a block.
    static bool is_inline_box(const Element& element) {
        if (display_of(element) != Display::Inline || is_replaced(element)) return false;
        for (std::size_t i = 0; i < element.child_count_with_non_dom(); ++i) {
            const Element& child = *element.child(i);
            if (!is_inline_level(child) && !takes_no_box(child) && !is_out_of_flow(child)) return false;
        }
        return true;
    }

    struct FlexItem {
        Element* element;
        BoxModel box;
        float margin_start = 0.0f;  // main axis, auto counted as zero
        float margin_end = 0.0f;
        float base = 0.0f;   // border-box sizes along the main axis
        float frame = 0.0f;  // padding and border along the main axis
        float min = 0.0f;
        float max = std::numeric_limits<float>::infinity();
        float target = 0.0f;
        float grow = 0.0f;
        float shrink = 1.0f;
        bool frozen = false;
        float cross = 0.0f;  // border box
        float baseline = 0.0f;
    };

    // `height_limits` bound the main size of a column of automatic height.
    float layout_flex(Element& element, const Edges& frame, float content_width, std::optional<float> content_height,
                      const Limits& height_limits) {
        LayoutBox& result = element.layout_box_;
        const FlexDirection direction = element.computed(P::FlexDirection).keyword_as(FlexDirection::Row);
        const bool row = direction == FlexDirection::Row || direction == FlexDirection::RowReverse;
        const bool reverse = direction == FlexDirection::RowReverse || direction == FlexDirection::ColumnReverse;
        const std::optional<float> main_size = row ? std::optional<float>(content_width) : content_height;
        const std::optional<float> cross_size = row ? content_height : std::optional<float>(content_width);
        const float gap = length_of(element.computed(row ? P::ColumnGap : P::RowGap), main_size).value_or(0.0f);
        const AlignItems align = element.computed(P::AlignItems).keyword_as(AlignItems::Stretch);
        const P main_id = row ? P::Width : P::Height;
        const P min_id = row ? P::MinWidth : P::MinHeight;
        const P max_id = row ? P::MaxWidth : P::MaxHeight;

        // Measures an item's border box along the column axis at a given width.
        const auto measure = [&](FlexItem& item, std::optional<float> width, std::optional<float> height) {
            LayoutConstraints c;
            c.containing_width = content_width;
            c.containing_height = content_height;
            c.available_width = content_width - item.box.margin.horizontal();
            c.forced_width = width;
            c.forced_height = height;
            c.shrink_to_fit = !width;
            c.independent = true;
            layout(*item.element, c);
        };

        std::vector<FlexItem> items;
        std::vector<std::size_t> absolutes;  // indices in pending_.back()
        for (std::size_t i = 0; i < element.child_count_with_non_dom(); ++i) {
            Element& child = *element.child(i);
            if (takes_no_box(child) || (child.is_text() && is_collapsed_away(static_cast<TextElement&>(child)))) {
                // Text directly in a flex container is an anonymous item, unless only spaces that collapse.
                hide(child);
                continue;
            }
            if (is_out_of_flow(child)) {
                absolutes.push_back(pending_.back().size());
                pending_.back().push_back({&child, frame.left, frame.top});
                continue;
            }
            FlexItem item{&child, box_model_of(child, content_width)};
            const Edges item_frame = item.box.frame();
            const float frame_main = row ? item_frame.horizontal() : item_frame.vertical();
            item.margin_start = row ? item.box.margin.left : item.box.margin.top;
            item.margin_end = row ? item.box.margin.right : item.box.margin.bottom;
            item.grow = std::max(0.0f, child.computed(P::FlexGrow).number_value(0.0f));
            item.shrink = std::max(0.0f, child.computed(P::FlexShrink).number_value(1.0f));

            std::optional<float> base = border_size(child, P::FlexBasis, main_size, item.box.border_box, frame_main);
            if (!base) base = border_size(child, main_id, main_size, item.box.border_box, frame_main);
            const auto intrinsic = child.intrinsic_size();
            if (!base && row && intrinsic && intrinsic->height > 0.0f) {
                // A replaced item with a definite height takes its width from it through the ratio.
                std::optional<float> cross =
                    border_size(child, P::Height, content_height, item.box.border_box, item_frame.vertical());
                if (!cross && cross_size) {
                    cross = stretched_cross(item, *cross_size, true, content_width, content_height, align);
                }
                if (cross) {
                    base = (*cross - item_frame.vertical()) * intrinsic->width / intrinsic->height +
                           item_frame.horizontal();
                }
            }
            if (!base) {
                if (row) {
                    base = max_content_width(child);
                } else {
                    measure(item, cross_width_for(item, cross_size, align), std::nullopt);
                    base = child.layout_box_.height;
                }
            }
            item.base = *base;
            item.frame = frame_main;
            item.min =
                std::max(frame_main,
                         border_size(child, min_id, main_size, item.box.border_box, frame_main).value_or(frame_main));
            if (const auto max = border_size(child, max_id, main_size, item.box.border_box, frame_main)) {
                item.max = std::max(item.min, *max);
            }
            items.push_back(item);
        }

        // The flexible lengths, resolved with the freezing loop of CSS.
        const float gaps = items.empty() ? 0.0f : gap * static_cast<float>(items.size() - 1);
        float hypothetical_sum = gaps;
        for (const FlexItem& item : items) {
            hypothetical_sum += std::clamp(item.base, item.min, item.max) + item.margin_start + item.margin_end;
        }
        const float inner_main = main_size ? *main_size : height_limits.clamp(hypothetical_sum);
        resolve_flexible_lengths(items, inner_main - gaps, hypothetical_sum <= inner_main);

        // Cross sizes: lay each item out at its main size, then stretch.
        float line_cross = 0.0f;
        float max_baseline = 0.0f;
        for (FlexItem& item : items) {
            if (row) {
                // A stretched item in a row of known height is laid out once, at its final size.
                measure(item, item.target,
                        cross_size ? stretched_cross(item, *cross_size, true, content_width, content_height, align)
                                   : std::nullopt);
                item.cross = item.element->layout_box_.height;
            } else {
                measure(item, cross_width_for(item, cross_size, align), item.target);
                item.cross = item.element->layout_box_.width;
            }
            const float before = row ? item.box.margin.top : item.box.margin.left;
            const float after = row ? item.box.margin.bottom : item.box.margin.right;
            // Boxes without a line of text align their border box's bottom edge.
            const LayoutBox& laid = item.element->layout_box_;
            item.baseline = before + (laid.baseline ? *laid.baseline : item.cross);
            max_baseline = std::max(max_baseline, item.baseline);
            line_cross = std::max(line_cross, item.cross + before + after);
        }
        if (align == AlignItems::Baseline) {
            for (const FlexItem& item : items) {
                const float after = row ? item.box.margin.bottom : item.box.margin.right;
                line_cross = std::max(line_cross, max_baseline - item.baseline + item.cross +
                                                      (row ? item.box.margin.top : item.box.margin.left) + after);
            }
        }
        const float inner_cross = cross_size ? *cross_size : line_cross;
        align_absolutes(element, absolutes, row, reverse, inner_main, inner_cross, align);

        for (FlexItem& item : items) {
            const auto stretched = stretched_cross(item, inner_cross, row, content_width, content_height, align);
            if (!stretched || *stretched == item.cross) continue;
            if (row) {
                measure(item, item.target, stretched);
            } else {
                measure(item, stretched, item.target);
            }
            item.cross = *stretched;
        }

        // Main axis: auto margins take the free space first, then justify-content.
        float used = gaps;
        int auto_margins = 0;
        for (const FlexItem& item : items) {
            used += item.target + item.margin_start + item.margin_end;
            auto_margins += item.box.margin_auto[row ? 3 : 0] + item.box.margin_auto[row ? 1 : 2];
        }
        const float free = inner_main - used;
        float offset = 0.0f;
        float between = gap;
        const float auto_share = auto_margins > 0 && free > 0.0f ? free / static_cast<float>(auto_margins) : 0.0f;
        if (auto_margins == 0 && !items.empty()) {
            const auto count = static_cast<float>(items.size());
            switch (element.computed(P::JustifyContent).keyword_as(JustifyContent::FlexStart)) {
                case JustifyContent::FlexStart:
                    break;
                case JustifyContent::FlexEnd:
                    offset = free;
                    break;
                case JustifyContent::Center:
                    offset = free / 2.0f;
                    break;
                case JustifyContent::SpaceBetween:
                    if (items.size() > 1 && free > 0.0f) between += free / (count - 1.0f);
                    break;
                // Both fall back to safe centring: items that overflow start at the start edge
                // (the left or top, also in the reverse directions).
                case JustifyContent::SpaceAround:
                    if (free > 0.0f) {
                        offset = free / count / 2.0f;
                        between += free / count;
                    } else if (reverse) {
                        offset = free;
                    }
                    break;
                case JustifyContent::SpaceEvenly:
                    if (free > 0.0f) {
                        offset = free / (count + 1.0f);
                        between += free / (count + 1.0f);
                    } else if (reverse) {
                        offset = free;
                    }
                    break;
            }
        }

        float cursor = offset;
        for (FlexItem& item : items) {
            const bool auto_start = item.box.margin_auto[reverse ? (row ? 1 : 2) : (row ? 3 : 0)];
            const bool auto_end = item.box.margin_auto[reverse ? (row ? 3 : 0) : (row ? 1 : 2)];
            const float start_margin = reverse ? item.margin_end : item.margin_start;
            const float end_margin = reverse ? item.margin_start : item.margin_end;
            cursor += start_margin + (auto_start ? auto_share : 0.0f);
            const float main_position = reverse ? inner_main - cursor - item.target : cursor;
            cursor += item.target + end_margin + (auto_end ? auto_share : 0.0f) + between;

            const bool auto_before = item.box.margin_auto[row ? 0 : 3];
            const bool auto_after = item.box.margin_auto[row ? 2 : 1];
            const float before = row ? item.box.margin.top : item.box.margin.left;
            const float after = row ? item.box.margin.bottom : item.box.margin.right;
            const float cross_free = inner_cross - item.cross - before - after;
            float cross_position = before;
            if (auto_before || auto_after) {
                const float share = std::max(0.0f, cross_free);
                if (auto_before && auto_after) {
                    cross_position += share / 2.0f;
                } else if (auto_before) {
                    cross_position += share;
                }
            } else {
                switch (align) {
                    case AlignItems::FlexEnd:
                        cross_position += cross_free;
                        break;
                    case AlignItems::Center:
                        cross_position += cross_free / 2.0f;
                        break;
                    case AlignItems::Baseline:
                        cross_position = max_baseline - item.baseline + before;
                        break;
                    default:
                        break;
                }
            }
            LayoutBox& b = item.element->layout_box_;
            b.x = frame.left + (row ? main_position : cross_position);
            b.y = frame.top + (row ? cross_position : main_position);
            if (!result.baseline) result.baseline = b.y + (b.baseline ? *b.baseline : b.height);
            note_in_flow_extent(result, frame, *item.element, item.box, content_width, content_height);
        }
        return row ? inner_cross : inner_main;
    }

    // Absolute children of a flex container take their static position as its sole item would.
    void align_absolutes(const Element& element, const std::vector<std::size_t>& absolutes, bool row, bool reverse,
                         float inner_main, float inner_cross, AlignItems align) {
        if (absolutes.empty()) return;
        float main = 0.0f;
        switch (element.computed(P::JustifyContent).keyword_as(JustifyContent::FlexStart)) {
            case JustifyContent::FlexEnd:
                main = 1.0f;
                break;
            case JustifyContent::Center:
            case JustifyContent::SpaceAround:
            case JustifyContent::SpaceEvenly:
                main = 0.5f;
                break;
            default:
                break;
        }
        if (reverse) main = 1.0f - main;
        // Stretch and baseline place it at the start.
        const float cross = align == AlignItems::FlexEnd ? 1.0f : align == AlignItems::Center ? 0.5f : 0.0f;
        for (const std::size_t index : absolutes) {
            PendingAbsolute& pending = pending_.back()[index];
            pending.area_width = row ? inner_main : inner_cross;
            pending.area_height = row ? inner_cross : inner_main;
            pending.align_x = row ? main : cross;
            pending.align_y = row ? cross : main;
        }
    }

    // The border-box cross size a stretched item takes in a line of `line_cross`; nothing when
    // the item does not stretch.
    static std::optional<float> stretched_cross(const FlexItem& item, float line_cross, bool row, float content_width,
                                                std::optional<float> content_height, AlignItems align) {
        const bool auto_before = item.box.margin_auto[row ? 0 : 3];
        const bool auto_after = item.box.margin_auto[row ? 2 : 1];
        if (align != AlignItems::Stretch || !is_auto(item.element->computed(row ? P::Height : P::Width)) ||
            auto_before || auto_after) {
            return std::nullopt;
        }
        const Edges f = item.box.frame();
        const float before = row ? item.box.margin.top : item.box.margin.left;
        const float after = row ? item.box.margin.bottom : item.box.margin.right;
        return clamp_size(*item.element, line_cross - before - after, row ? P::MinHeight : P::MinWidth,
                          row ? P::MaxHeight : P::MaxWidth, row ? content_height : std::optional<float>(content_width),
                          item.box.border_box, row ? f.vertical() : f.horizontal());
    }

    // Width of an item in a column: the container's width when stretched, else its own.
    static std::optional<float> cross_width_for(const FlexItem& item, std::optional<float> cross_size,
                                                AlignItems align) {
        if (!cross_size) return std::nullopt;
        return stretched_cross(item, *cross_size, false, *cross_size, std::nullopt, align);
    }

    // Shrinking goes by the inner (content-box) base size, as CSS says: padding and border do not shrink.
    static float scaled_shrink(const FlexItem& item) { return item.shrink * std::max(0.0f, item.base - item.frame); }

    static void resolve_flexible_lengths(std::vector<FlexItem>& items, float space, bool grow) {
        for (FlexItem& item : items) {
            item.frozen = false;
            item.target = item.base;
            // Items that cannot flex in the chosen direction keep their clamped size.
            const float factor = grow ? item.grow : item.shrink;
            if (factor == 0.0f || (grow && item.base > std::clamp(item.base, item.min, item.max)) ||
                (!grow && item.base < std::clamp(item.base, item.min, item.max))) {
                item.target = std::clamp(item.base, item.min, item.max);
                item.frozen = true;
            }
        }
        const auto margins = [](const FlexItem& item) { return item.margin_start + item.margin_end; };
        float initial_free = space;
        for (const FlexItem& item : items) initial_free -= (item.frozen ? item.target : item.base) + margins(item);

        while (true) {
            float free = space;
            float factors = 0.0f;
            bool any_unfrozen = false;
            for (const FlexItem& item : items) {
                free -= (item.frozen ? item.target : item.base) + margins(item);
                if (!item.frozen) {
                    any_unfrozen = true;
                    factors += grow ? item.grow : scaled_shrink(item);
                }
            }
            if (!any_unfrozen) break;
            // A sum of grow factors below one hands out only that share of the free space.
            if (grow && factors < 1.0f) {
                const float scaled = initial_free * factors;
                if (std::abs(scaled) < std::abs(free)) free = scaled;
            }
            float violation = 0.0f;
            for (FlexItem& item : items) {
                if (item.frozen) continue;
                float size = item.base;
                if (factors > 0.0f) {
                    const float weight = grow ? item.grow : scaled_shrink(item);
                    size += free * weight / factors;
                }
                const float clamped = std::clamp(size, item.min, item.max);
                violation += clamped - size;
                item.target = clamped;
            }
            for (FlexItem& item : items) {
                if (item.frozen) continue;
                const float unclamped_hint = item.target;
                if (violation == 0.0f || (violation > 0.0f && unclamped_hint == item.min) ||
                    (violation < 0.0f && unclamped_hint == item.max)) {
                    item.frozen = true;
                }
            }
        }
    }

    // The border-box width of a replaced element whose width is auto: from a given height through
    // the aspect ratio, else the natural width.
    static float replaced_width(const Element& element, const IntrinsicSize& size, const BoxModel& box,
                                std::optional<float> cb_height) {
        const Edges f = box.frame();
        const auto height = border_size(element, P::Height, cb_height, box.border_box, f.vertical());
        if (height && size.height > 0.0f) return (*height - f.vertical()) * size.width / size.height + f.horizontal();
        return size.width + f.horizontal();
    }

    // Text that makes no line: only spaces and line breaks that its white-space collapses.
    static bool is_collapsed_away(const TextElement& text) {
        const WhiteSpace ws = white_space_of(text);
        if (ws == WhiteSpace::Pre || ws == WhiteSpace::PreWrap) return text.text().empty();
        for (const char c : text.text()) {
            if (!text::is_space(c) || (c == '\n' && ws == WhiteSpace::PreLine)) return false;
        }
        return true;
    }

    // Border-box width of the element's content laid out without wrapping.
    float max_content_width(Element& element) {
        LayoutCache& cache = element.layout_cache_;
        if (cache.intrinsic_valid) return cache.max_content_width;
        const BoxModel box = box_model_of(element, 0.0f);
        const float frame = box.frame().horizontal();
        float width = 0.0f;
        if (const auto specified = border_size(element, P::Width, std::nullopt, box.border_box, frame)) {
            width = *specified;
        } else {
            const bool row = is_flex(element) && [&] {
                const auto d = element.computed(P::FlexDirection).keyword_as(FlexDirection::Row);
                return d == FlexDirection::Row || d == FlexDirection::RowReverse;
            }();
            float content = 0.0f;
            const auto add_inline = [&](const std::vector<Element*>& items) {
                std::vector<Token> tokens;
                tokenize(items, 0.0f, std::nullopt, true, tokens);
                content = std::max(content, widest_unbroken_line(tokens));
            };
            int count = 0;
            const std::size_t children = element.child_count_with_non_dom();
            if (element.is_text()) {
                add_inline({&element});
            } else if (const auto intrinsic = element.intrinsic_size()) {
                content = replaced_width(element, *intrinsic, box, std::nullopt) - frame;
            }
            for (std::size_t i = 0; i < children; ++i) {
                Element& child = *element.child(i);
                if (!is_flex(element) && is_inline_level(child)) {
                    // A run of inline-level children shares lines.
                    std::vector<Element*> items;
                    for (; i < children; ++i) {
                        Element& next = *element.child(i);
                        if (!is_inline_level(next) && !takes_no_box(next) && !is_out_of_flow(next)) break;
                        items.push_back(&next);
                    }
                    --i;
                    add_inline(items);
                    continue;
                }
                if (takes_no_box(child) || is_out_of_flow(child)) continue;
                if (child.is_text() && is_collapsed_away(static_cast<const TextElement&>(child))) continue;
                const float outer = max_content_width(child) + box_model_of(child, 0.0f).margin.horizontal();
                content = row ? content + outer : std::max(content, outer);
                ++count;
            }
            if (row && count > 1) {
                content += length_of(element.computed(P::ColumnGap), std::nullopt).value_or(0.0f) *
                           static_cast<float>(count - 1);
            }
            width = clamp_size(element, content + frame, P::MinWidth, P::MaxWidth, std::nullopt, box.border_box, frame);
        }
        cache.max_content_width = width;
        cache.intrinsic_valid = true;
        return width;
    }

    // Places the absolute boxes collected under `block`, whose padding box is `padding_box`
    // (relative to its border box) and whose padding, when it is an element, is `padding`.
    void place_absolutes(Element& block, Rect padding_box, const Edges* padding) {
        std::vector<PendingAbsolute> list = std::move(pending_.back());
        pending_.back().clear();
        for (const PendingAbsolute& pending : list) {
            Element& child = *pending.element;
            // Offset of the child's parent from the block's border box.
            float parent_x = 0.0f;
            float parent_y = 0.0f;
            for (const Element* p = child.parent(); p && p != &block; p = p->parent()) {
                parent_x += p->layout_box_.x;
                parent_y += p->layout_box_.y;
            }
            const float cb_width = padding_box.width;
            const std::optional<float> cb_height = padding_box.height;
            const BoxModel box = box_model_of(child, cb_width);
            const Edges frame = box.frame();
            const auto inset = [&](P id, std::optional<float> basis) { return length_of(child.computed(id), basis); };
            const auto left = inset(P::Left, cb_width);
            const auto right = inset(P::Right, cb_width);
            const auto top = inset(P::Top, cb_height);
            const auto bottom = inset(P::Bottom, cb_height);

            LayoutConstraints c;
            c.containing_width = cb_width;
            c.containing_height = cb_height;
            c.shrink_to_fit = true;
            c.independent = true;
            c.available_width = cb_width - box.margin.horizontal() - left.value_or(0.0f) - right.value_or(0.0f);
            const bool auto_width = !border_size(child, P::Width, cb_width, box.border_box, frame.horizontal());
            if (auto_width && left && right) {
                c.forced_width = clamp_size(child, std::max(0.0f, c.available_width), P::MinWidth, P::MaxWidth,
                                            cb_width, box.border_box, frame.horizontal());
            }
            const bool auto_height = !border_size(child, P::Height, cb_height, box.border_box, frame.vertical());
            if (auto_height && top && bottom) {
                const float available = *cb_height - box.margin.vertical() - *top - *bottom;
                c.forced_height = clamp_size(child, std::max(0.0f, available), P::MinHeight, P::MaxHeight, cb_height,
                                             box.border_box, frame.vertical());
            }
            layout(child, c);
            LayoutBox& b = child.layout_box_;
            float x = pending.static_x + parent_x - padding_box.x + box.margin.left +
                      pending.align_x * (pending.area_width - b.width - box.margin.horizontal());
            if (left) {
                x = *left + box.margin.left;
            } else if (right) {
                x = cb_width - *right - box.margin.right - b.width;
            }
            float y = pending.static_y + parent_y - padding_box.y + box.margin.top +
                      pending.align_y * (pending.area_height - b.height - box.margin.vertical());
            if (top) {
                y = *top + box.margin.top;
            } else if (bottom) {
                y = *cb_height - *bottom - box.margin.bottom - b.height;
            }
            b.x = padding_box.x + x - parent_x;
            b.y = padding_box.y + y - parent_y;
            // The block scrolls to show the box, without its own end padding after it.
            if (padding) {
                LayoutBox& extent = block.layout_box_;
                extent.scroll_width =
                    std::max(extent.scroll_width, x + b.width + box.margin.right - padding->horizontal());
                extent.scroll_height =
                    std::max(extent.scroll_height, y + b.height + box.margin.bottom - padding->vertical());
            }
        }
    }

    // ---- Inline formatting: text, inline boxes and atomic inlines broken into line boxes ----

    struct Token {
        enum Kind : std::uint8_t { Word, Space, Open, Close, Atomic, Break, Absolute } kind;
        Element* element = nullptr;  // the text, inline box, atomic box, line break or absolute box
        std::string_view text = {};  // Word: its characters; Space: kept spaces, or empty for one collapsed space
        float width = 0.0f;          // margin-box width for Atomic; the frame on its side for Open and Close
        bool can_break = false;      // Space: a line may end here; Atomic: lines may end around it
    };

    // The metrics of an element's font with its line height: how far its inline box reaches above
    // and below the baseline of a line (half the leading on each side, as in CSS).
    struct Strut {
        float ascent = 0.0f;  // rounded, as browsers lay out with whole-pixel font ascents
        float descent = 0.0f;
        float above = 0.0f;
        float below = 0.0f;
    };

    Strut strut_of(const Element& element) {
        // Every word of a line asks for its element's strut; the style stays put during a layout.
        if (const auto found = struts_.find(&element); found != struts_.end()) return found->second;
        Strut strut;
        const float line_height = line_height_of(element);
        if (fonts_) {
            const FontMetrics metrics = fonts_->metrics(text_style(element));
            strut.ascent = std::round(metrics.ascent);
            strut.descent = std::round(metrics.descent);
        }
        const float leading = line_height - strut.ascent - strut.descent;
        strut.above = strut.ascent + std::floor(leading / 2.0f);
        strut.below = line_height - strut.above;
        struts_.emplace(&element, strut);
        return strut;
    }

    static WhiteSpace white_space_of(const Element& element) {
        return element.computed(P::WhiteSpace).keyword_as(WhiteSpace::Normal);
    }

    // The tokens of `items` (children of one block, or one text run) into `tokens`. Spaces
    // collapse across the items' boundaries; inline boxes open and close around their content.
    // With `measure_only`, nothing is laid out or changed: atomic boxes count their max-content width.
    void tokenize(const std::vector<Element*>& items, float containing_width, std::optional<float> containing_height,
                  bool measure_only, std::vector<Token>& tokens) {
        bool after_space = true;  // a collapsible space here would be dropped (line start, after a space)
        const auto add_items = [&](auto& self, const std::vector<Element*>& list) -> void {
            for (Element* item : list) {
                Element& e = *item;
                if (takes_no_box(e)) {
                    if (!measure_only) hide(e);
                    continue;
                }
                if (is_out_of_flow(e)) {
                    tokens.push_back({Token::Absolute, &e});
                    continue;
                }
                if (e.is_text()) {
                    auto& text = static_cast<TextElement&>(e);
                    if (!measure_only) text.lines_.clear();
                    tokenize_text(text, after_space, tokens);
                    continue;
                }
                if (e.tag() == "br") {
                    tokens.push_back({Token::Break, &e});
                    after_space = true;
                    continue;
                }
                if (is_inline_box(e)) {
                    const BoxModel box = box_model_of(e, containing_width);
                    const Edges f = box.frame();
                    tokens.push_back({Token::Open, &e, {}, box.margin.left + f.left});
                    std::vector<Element*> children;
                    for (std::size_t i = 0; i < e.child_count_with_non_dom(); ++i) children.push_back(e.child(i));
                    self(self, children);
                    tokens.push_back({Token::Close, &e, {}, box.margin.right + f.right});
                    continue;
                }
                // Inline blocks, inline flex boxes and replaced elements: one unbreakable box.
                const BoxModel box = box_model_of(e, containing_width);
                // Lines may end on either side of the box where its parent's text wraps.
                const WhiteSpace ws = e.parent() ? white_space_of(*e.parent()) : WhiteSpace::Normal;
                const bool wraps = ws != WhiteSpace::Nowrap && ws != WhiteSpace::Pre;
                if (measure_only) {
                    tokens.push_back({Token::Atomic, &e, {}, max_content_width(e) + box.margin.horizontal(), wraps});
                    after_space = false;
                    continue;
                }
                LayoutConstraints c;
                c.containing_width = containing_width;
                c.containing_height = containing_height;
                c.available_width = containing_width - box.margin.horizontal();
                c.shrink_to_fit = true;
                c.independent = true;
                layout(e, c);
                tokens.push_back({Token::Atomic, &e, {}, e.layout_box_.width + box.margin.horizontal(), wraps});
                after_space = false;
            }
        };
        add_items(add_items, items);
    }

    void tokenize_text(TextElement& text, bool& after_space, std::vector<Token>& tokens) {
        const WhiteSpace ws = white_space_of(text);
        const bool collapse = ws == WhiteSpace::Normal || ws == WhiteSpace::Nowrap || ws == WhiteSpace::PreLine;
        const bool keep_breaks = !(ws == WhiteSpace::Normal || ws == WhiteSpace::Nowrap);
        const bool wrap = ws != WhiteSpace::Nowrap && ws != WhiteSpace::Pre;
        const std::string_view all = text.text();
        // The run is shaped whole, so kerning across its spaces counts; white space that is not a
        // kept line break is shaped as the space it stands for.
        std::span<const float> advances;
        if (fonts_) {
            std::string_view shaped = all;
            if (std::any_of(all.begin(), all.end(), [&](char c) { return c != ' ' && text::is_space(c); })) {
                shaping_.assign(all);
                for (char& c : shaping_) {
                    if (text::is_space(c) && !(c == '\n' && keep_breaks)) c = ' ';
                }
                shaped = shaping_;
            }
            advances = fonts_->cluster_advances(shaped, text_style(text));
        }
        const auto measure = [&](std::size_t from, std::size_t to) {
            float width = 0.0f;
            for (std::size_t k = from; k < to && k < advances.size(); ++k) width += advances[k];
            return width;
        };
        std::size_t i = 0;
        while (i < all.size()) {
            const char c = all[i];
            if (c == '\n' && keep_breaks) {
                // A kept line break; with pre-line the spaces before it go too.
                if (collapse && !tokens.empty() && tokens.back().kind == Token::Space &&
                    tokens.back().element == &text) {
                    tokens.pop_back();
                }
                tokens.push_back({Token::Break, &text});
                after_space = true;
                ++i;
                continue;
            }
            if (text::is_space(c)) {
                std::size_t end = i;
                while (end < all.size() && text::is_space(all[end]) && !(all[end] == '\n' && keep_breaks)) ++end;
                if (collapse) {
                    if (!after_space) {
                        tokens.push_back({Token::Space, &text, {}, measure(i, i + 1), wrap});
                        after_space = true;
                    }
                } else {
                    tokens.push_back({Token::Space, &text, all.substr(i, end - i), measure(i, end), wrap});
                    after_space = false;
                }
                i = end;
                continue;
            }
            std::size_t end = i;
            while (end < all.size() && !text::is_space(all[end])) ++end;
            tokens.push_back({Token::Word, &text, all.substr(i, end - i), measure(i, end)});
            after_space = false;
            i = end;
        }
    }

    static bool collapsible_space(const Token& t) { return t.kind == Token::Space && t.text.empty(); }

    using LineRanges = std::vector<std::pair<std::size_t, std::size_t>>;

    // Greedy line breaking: the [begin, end) token range of each line.
    static LineRanges break_into_lines(const std::vector<Token>& tokens, float width) {
        LineRanges ranges;
        const std::size_t n = tokens.size();
        std::size_t start = 0;
        const auto skip_leading = [&](std::size_t from) {
            while (from < n && collapsible_space(tokens[from])) ++from;
            return from;
        };
        start = skip_leading(0);
        float used = 0.0f;
        bool has_content = false;
        std::size_t break_end = 0;   // where the line ends at the last opportunity
        std::size_t break_next = 0;  // where the next line starts then
        bool has_break = false;
        std::size_t i = start;
        while (i < n) {
            const Token& t = tokens[i];
            if (t.kind == Token::Break) {
                ranges.push_back({start, i + 1});
                start = i = skip_leading(i + 1);
                used = 0.0f;
                has_content = has_break = false;
                continue;
            }
            const bool solid = t.kind == Token::Word || t.kind == Token::Atomic;
            if (t.kind == Token::Atomic && has_content && t.can_break) {
                has_break = true;
                break_end = break_next = i;
            }
            if (solid && has_content && has_break && used + t.width > width + 0.01f) {
                ranges.push_back({start, break_end});
                start = skip_leading(break_next);
                used = 0.0f;
                has_content = has_break = false;
                for (std::size_t k = start; k < i; ++k) {
                    used += tokens[k].width;
                    has_content = has_content || tokens[k].kind == Token::Word || tokens[k].kind == Token::Atomic;
                }
                continue;  // the same token again, on the new line
            }
            used += t.width;
            has_content = has_content || solid;
            if ((t.kind == Token::Space && t.can_break) || (t.kind == Token::Atomic && t.can_break)) {
                has_break = true;
                break_end = t.kind == Token::Space ? i : i + 1;
                break_next = i + 1;
            }
            ++i;
        }
        if (start < n) {
            bool content = false;
            for (std::size_t k = start; k < n; ++k) {
                content = content || (tokens[k].kind != Token::Space && tokens[k].kind != Token::Absolute);
            }
            if (content) ranges.push_back({start, n});
        }
        return ranges;
    }

    // The widest line of the tokens with no wrapping but at kept breaks.
    static float widest_unbroken_line(const std::vector<Token>& tokens) {
        float widest = 0.0f;
        float line = 0.0f;
        float trailing = 0.0f;  // collapsible spaces at the end hang
        for (const Token& t : tokens) {
            if (t.kind == Token::Break) {
                widest = std::max(widest, line - trailing);
                line = trailing = 0.0f;
                continue;
            }
            if (collapsible_space(t) && line == 0.0f) continue;
            line += t.width;
            trailing = collapsible_space(t) ? trailing + t.width : 0.0f;
        }
        return std::max(widest, line - trailing);
    }

    // Lays out inline-level `items` (children of `block`, or a text run that is its own box) in
    // line boxes from `top` down in the block's content box. The height of the lines.
    float layout_inline(Element& block, const std::vector<Element*>& items, const Edges& frame, float width,
                        std::optional<float> content_height, float top) {
        std::vector<Token> tokens;
        tokenize(items, width, content_height, false, tokens);
        const LineRanges ranges = break_into_lines(tokens, width);
        const bool own_box = items.size() == 1 && items[0] == &block;  // a text run as an anonymous flex item
        const Strut block_strut = strut_of(block);
        const TextAlign align = block.computed(P::TextAlign).keyword_as(TextAlign::Left);
        LayoutBox& result = block.layout_box_;

        // Boxes in the block's coordinates (its border box's corner), before they become relative.
        std::vector<std::pair<Element*, Rect>> placed;
        const auto rect_of = [&](Element* e) -> Rect& {
            for (auto& [element, rect] : placed) {
                if (element == e) return rect;
            }
            placed.push_back({e, Rect{std::numeric_limits<float>::quiet_NaN(), 0, 0, 0}});
            return placed.back().second;
        };
        const auto unite = [](Rect& r, float x, float y, float w, float h) {
            if (std::isnan(r.x)) {
                r = {x, y, w, h};
                return;
            }
            const float right = std::max(r.x + r.width, x + w);
            const float bottom = std::max(r.y + r.height, y + h);
            r.x = std::min(r.x, x);
            r.y = std::min(r.y, y);
            r.width = right - r.x;
            r.height = bottom - r.y;
        };

        std::vector<Element*> open;  // inline boxes open at the start of the current line
        std::vector<bool> placed_absolute(tokens.size());
        const std::size_t absolutes_from = pending_.back().size();
        float y = top;
        float widest = 0.0f;
        std::optional<float> first_baseline;
        for (const auto& [begin, end] : ranges) {
            std::size_t last = end;
            while (last > begin && (collapsible_space(tokens[last - 1]) || tokens[last - 1].kind == Token::Break)) {
                --last;
            }
            // Closing tokens after trailing spaces still belong to the line.
            float line_width = 0.0f;
            for (std::size_t k = begin; k < end; ++k) {
                if (k < last || tokens[k].kind == Token::Close) line_width += tokens[k].width;
            }
            widest = std::max(widest, line_width);
            // A line that does not fit starts at the start edge, whatever text-align says.
            const float free = std::max(0.0f, width - line_width);
            float pen = frame.left + (align == TextAlign::Right    ? free
                                      : align == TextAlign::Center ? free / 2.0f
                                                                   : 0.0f);

            // Vertical extent: the block's strut and every inline box and atomic on the line.
            float above = block_strut.above;
            float below = block_strut.below;
            for (Element* e : open) {
                const Strut s = strut_of(*e);
                above = std::max(above, s.above);
                below = std::max(below, s.below);
            }
            for (std::size_t k = begin; k < end; ++k) {
                const Token& t = tokens[k];
                if (t.kind == Token::Word || t.kind == Token::Open) {
                    const Strut s = strut_of(*t.element);
                    above = std::max(above, s.above);
                    below = std::max(below, s.below);
                } else if (t.kind == Token::Atomic) {
                    const BoxModel box = box_model_of(*t.element, width);
                    const LayoutBox& b = t.element->layout_box_;
                    const float height = b.height + box.margin.vertical();
                    const float base =
                        b.baseline && overflow_visible(*t.element) ? box.margin.top + *b.baseline : height;
                    above = std::max(above, base);
                    below = std::max(below, height - base);
                }
            }
            const float line_height = above + below;
            const float baseline = y + frame.top + above;  // in the block's coordinates
            if (!first_baseline) first_baseline = baseline;

            std::vector<Element*> stack = open;
            const auto box_fragment_y = [&](Element& e, float& fy, float& fh) {
                const Strut s = strut_of(e);
                const BoxModel box = box_model_of(e, width);
                const Edges f = box.frame();
                fy = baseline - s.ascent - f.top;
                fh = s.ascent + s.descent + f.vertical();
            };
            std::vector<float> starts(stack.size(), pen);
            TextElement* current_text = nullptr;
            for (std::size_t k = begin; k < end; ++k) {
                const Token& t = tokens[k];
                const bool trailing = k >= last;
                switch (t.kind) {
                    case Token::Word:
                    case Token::Space: {
                        if (trailing) break;
                        auto& text = static_cast<TextElement&>(*t.element);
                        if (current_text != &text || text.lines_.empty()) {
                            text.lines_.push_back({TextLine{}, pen, y + frame.top, baseline - (y + frame.top)});
                            current_text = &text;
                        }
                        TextElement::Line& line = text.lines_.back();
                        if (t.kind == Token::Space && t.text.empty()) {
                            line.text.text += ' ';
                        } else {
                            line.text.text.append(t.text);
                        }
                        line.text.width += t.width;
                        unite(rect_of(&text), line.x, line.y, line.text.width, line_height);
                        pen += t.width;
                        break;
                    }
                    case Token::Open: {
                        const BoxModel box = box_model_of(*t.element, width);
                        stack.push_back(t.element);
                        starts.push_back(pen + box.margin.left);
                        pen += t.width;
                        current_text = nullptr;
                        break;
                    }
                    case Token::Close: {
                        const BoxModel box = box_model_of(*t.element, width);
                        pen += t.width;
                        float fy = 0.0f;
                        float fh = 0.0f;
                        box_fragment_y(*t.element, fy, fh);
                        const float x0 = starts.back();
                        unite(rect_of(t.element), x0, fy, pen - box.margin.right - x0, fh);
                        stack.pop_back();
                        starts.pop_back();
                        current_text = nullptr;
                        break;
                    }
                    case Token::Atomic: {
                        const BoxModel box = box_model_of(*t.element, width);
                        LayoutBox& b = t.element->layout_box_;
                        const float base = b.baseline && overflow_visible(*t.element)
                                               ? box.margin.top + *b.baseline
                                               : b.height + box.margin.vertical();
                        unite(rect_of(t.element), pen + box.margin.left, baseline - base + box.margin.top, b.width,
                              b.height);
                        pen += t.width;
                        current_text = nullptr;
                        break;
                    }
                    case Token::Break:
                        if (!t.element->is_text()) {
                            const Strut s = strut_of(*t.element);
                            unite(rect_of(t.element), pen, baseline - s.ascent, 0.0f, s.ascent + s.descent);
                        }
                        current_text = nullptr;
                        break;
                    case Token::Absolute: {
                        // Where the box would be in flow: in the line when it is inline-level,
                        // else at the start of the next line.
                        const Display d = display_of(*t.element);
                        const bool inline_level =
                            d == Display::Inline || d == Display::InlineBlock || d == Display::InlineFlex;
                        if (inline_level) {
                            pending_.back().push_back({t.element, pen, y + frame.top});
                        } else {
                            pending_.back().push_back({t.element, frame.left, y + frame.top + line_height});
                        }
                        placed_absolute[k] = true;
                        break;
                    }
                }
            }
            // Boxes still open go on to the next line; their fragment here ends at the line's end.
            for (std::size_t k = 0; k < stack.size(); ++k) {
                float fy = 0.0f;
                float fh = 0.0f;
                box_fragment_y(*stack[k], fy, fh);
                unite(rect_of(stack[k]), starts[k], fy, pen - starts[k], fh);
            }
            open = std::move(stack);
            y += line_height;
        }

        // Absolute boxes outside every line (among spaces that collapsed) start below the lines.
        for (std::size_t k = 0; k < tokens.size(); ++k) {
            if (tokens[k].kind == Token::Absolute && !placed_absolute[k]) {
                pending_.back().push_back({tokens[k].element, frame.left, y + frame.top});
            }
        }

        // Static positions so far are in the block's coordinates; they are kept relative to the
        // absolute box's parent, which may be an inline box of this run.
        for (std::size_t k = absolutes_from; k < pending_.back().size(); ++k) {
            PendingAbsolute& pending = pending_.back()[k];
            Element* parent = pending.element->parent();
            if (parent == &block || own_box) continue;
            const Rect& r = rect_of(parent);
            if (!std::isnan(r.x)) {
                pending.static_x -= r.x;
                pending.static_y -= r.y;
            }
        }

        // Hand out the boxes, each relative to its parent's.
        for (auto& [e, rect] : placed) {
            if (std::isnan(rect.x)) continue;
            LayoutBox& b = e->layout_box_;
            if (own_box) {
                // The run's lines are relative to its own box, which flex layout places.
                continue;
            }
            float px = 0.0f;
            float py = 0.0f;
            if (e->parent() != &block) {
                const Rect& parent = rect_of(e->parent());
                if (!std::isnan(parent.x)) {
                    px = parent.x;
                    py = parent.y;
                }
            }
            if (e->is_text()) {
                for (auto& line : static_cast<TextElement*>(e)->lines_) {
                    line.x -= rect.x;
                    line.y -= rect.y;
                }
            }
            if (is_inline_box(*e) || e->is_text() || e->tag() == "br") {
                b.width = b.content_width = rect.width;
                b.height = b.content_height = rect.height;
                e->layout_cache_.dirty = false;
            }
            b.x = rect.x - px;
            b.y = rect.y - py;
        }
        // Inline boxes that got no fragment (only collapsed spaces) take no room.
        for (const Token& t : tokens) {
            if (t.kind == Token::Open && std::isnan(rect_of(t.element).x)) hide(*t.element);
        }
        for (auto& [e, rect] : placed) {
            if (std::isnan(rect.x) || own_box) continue;
            const LayoutBox& b = e->layout_box_;
            const float x_before = b.x;
            const float y_before = b.y;
            if (!apply_relative(*e, width, content_height)) continue;
            // The moved box counts towards the extent too.
            result.scroll_width = std::max(result.scroll_width, rect.x + b.x - x_before - frame.left + rect.width);
            result.scroll_height = std::max(result.scroll_height, rect.y + b.y - y_before - frame.top + rect.height);
        }
        if (first_baseline && !result.baseline) result.baseline = first_baseline;
        result.scroll_width = std::max(result.scroll_width, widest);
        result.scroll_height = std::max(result.scroll_height, y);
        return y - top;
    }

    static bool overflow_visible(const Element& element) {
        return element.computed(P::OverflowX).keyword_as(Overflow::Visible) == Overflow::Visible &&
               element.computed(P::OverflowY).keyword_as(Overflow::Visible) == Overflow::Visible;
    }

    const FontEngine* fonts_;
    std::string shaping_;  // a run's text with its white space as spaces
    LayoutStats stats_;
    std::unordered_map<const Element*, Strut> struts_;

    std::vector<std::vector<PendingAbsolute>> pending_;
    std::vector<Element*> scrollers_;  // laid out this run, with an overflow other than visible
};

LayoutStats layout_document(Document& document, float viewport_width, float viewport_height, const FontEngine* fonts) {
    return LayoutEngine{fonts}.run(document, viewport_width, viewport_height);
}

// Layout queries, paint and hit testing place elements through the same geometry.
Rect document_border_box(const Element& element) { return geometry::placement_of(element).border_box; }

Rect transformed_bounding_box(const Element& element) {
    // An element without a box (display none on it or above it) reports an empty one, as browsers do.
    for (const Element* e = &element; e; e = e->parent()) {
        if (takes_no_box(*e)) return {};
    }
    const geometry::Placement placement = geometry::placement_of(element);
    const Rect& box = placement.border_box;
    float left = std::numeric_limits<float>::infinity();
    float top = left;
    float right = -left;
    float bottom = -left;
    for (auto [x, y] : {std::pair{box.x, box.y}, {box.x + box.width, box.y}, {box.x, box.y + box.height},
                        {box.x + box.width, box.y + box.height}}) {
        placement.transform.apply(x, y);
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x);
        bottom = std::max(bottom, y);
    }
    return {left, top, right - left, bottom - top};
}

Element* hit_test(Document& document, float x, float y) { return geometry::element_at_point(document, x, y); }

}  // namespace vantordoc
