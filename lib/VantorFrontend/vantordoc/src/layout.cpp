#include "vantordoc/layout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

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
std::optional<float> length_of(const Property& value, std::optional<float> basis) {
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

Display display_of(const Element& element) { return element.computed(P::Display).keyword_as(Display::Inline); }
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

TextStyle text_style_of(const Element& element) {
    TextStyle style;
    style.family = element.computed(P::FontFamily).string_value();
    style.size = element.computed(P::FontSize).number_value(16.0f);
    style.weight = element.computed(P::FontWeight).keyword_value(400);
    style.italic = element.computed(P::FontStyle).keyword_as(FontStyle::Normal) == FontStyle::Italic;
    style.letter_spacing = element.computed(P::LetterSpacing).number_value(0.0f);
    style.transform = element.computed(P::TextTransform).keyword_as(TextTransform::None);
    return style;
}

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
        document.layout_box_.y = root.margin.top;
        place_absolutes(document, Rect{-root.margin.left, -root.margin.top, width, height});
        pending_.pop_back();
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

        float width = 0.0f;
        if (constraints.forced_width) {
            width = *constraints.forced_width;
        } else {
            const auto specified = border_size(element, P::Width, cb_width, box.border_box, frame.horizontal());
            if (specified) {
                width = *specified;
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
        const float flow_height = is_flex(element) ? layout_flex(element, frame, content_width, content_height)
                                                   : layout_block(element, frame, content_width, content_height);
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
            place_absolutes(element, Rect{box.border.left, box.border.top, width - box.border.horizontal(),
                                          *height - box.border.vertical()});
            pending_.pop_back();
        }
        cache.escaping_absolutes = !containing_block && pending_.back().size() > outer_pending;
        cache.constraints = constraints;
        cache.has_result = true;
        cache.dirty = false;
    }

    void note_extent(LayoutBox& parent, const Edges& frame, const Element& child, const BoxModel& child_box) {
        const LayoutBox& b = child.layout_box_;
        parent.scroll_width = std::max(parent.scroll_width, b.x - frame.left + b.width + child_box.margin.right);
        parent.scroll_height = std::max(parent.scroll_height, b.y - frame.top + b.height + child_box.margin.bottom);
    }

    // Relative offsets move the box after flow placed it; left wins over right, top over bottom.
    static void apply_relative(Element& child, float cb_width, std::optional<float> cb_height) {
        if (position_of(child) != Position::Relative) return;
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
    }

    // Block flow: in-flow children stacked, adjacent vertical margins of siblings collapsed.
    float layout_block(Element& element, const Edges& frame, float content_width, std::optional<float> content_height) {
        LayoutBox& result = element.layout_box_;
        float y = 0.0f;
        float previous_margin = 0.0f;
        bool first = true;
        for (std::size_t i = 0; i < element.child_count_with_non_dom(); ++i) {
            Element& child = *element.child(i);
            if (child.is_text()) {
                const float height = layout_text(static_cast<TextElement&>(child), content_width);
                if (height > 0.0f) {
                    child.layout_box_.x = frame.left;
                    child.layout_box_.y = frame.top + y;
                    y += height;
                    // A line box separates the margins around it.
                    previous_margin = 0.0f;
                    first = false;
                    result.scroll_height = std::max(result.scroll_height, y);
                }
                continue;
            }
            if (takes_no_box(child)) {
                child.layout_box_ = {};
                child.layout_cache_.dirty = false;
                continue;
            }
            const BoxModel box = box_model_of(child, content_width);
            if (is_out_of_flow(child)) {
                const float collapsed = first ? 0.0f : previous_margin;
                pending_.back().push_back({&child, frame.left, frame.top + y + collapsed});
                continue;
            }
            LayoutConstraints constraints;
            constraints.containing_width = content_width;
            constraints.containing_height = content_height;
            constraints.available_width = content_width - box.margin.horizontal();
            constraints.shrink_to_fit =
                display_of(child) == Display::InlineBlock || display_of(child) == Display::InlineFlex;
            layout(child, constraints);
            LayoutBox& b = child.layout_box_;

            const float top = box.margin.top;
            float gap = top;
            if (!first) {
                // Collapsed margins: the largest positive plus the most negative.
                gap = std::max({previous_margin, top, 0.0f}) + std::min({previous_margin, top, 0.0f});
                y -= previous_margin;
            }
            y += gap;
            float x = box.margin.left;
            const float free = content_width - b.width - box.margin.horizontal();
            if (box.margin_auto[1] && box.margin_auto[3]) {
                x = box.margin.left + free / 2.0f;
            } else if (box.margin_auto[3]) {
                x = box.margin.left + free;
            }
            b.x = frame.left + x;
            b.y = frame.top + y;
            y += b.height + box.margin.bottom;
            previous_margin = box.margin.bottom;
            first = false;
            note_extent(result, frame, child, box);
            apply_relative(child, content_width, content_height);
        }
        return y;
    }

    struct FlexItem {
        Element* element;
        BoxModel box;
        float margin_start = 0.0f;  // main axis, auto counted as zero
        float margin_end = 0.0f;
        float base = 0.0f;  // border-box sizes along the main axis
        float min = 0.0f;
        float max = std::numeric_limits<float>::infinity();
        float target = 0.0f;
        float grow = 0.0f;
        float shrink = 1.0f;
        bool frozen = false;
        float cross = 0.0f;  // border box
        float baseline = 0.0f;
    };

    float layout_flex(Element& element, const Edges& frame, float content_width, std::optional<float> content_height) {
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
            layout(*item.element, c);
        };

        std::vector<FlexItem> items;
        for (std::size_t i = 0; i < element.child_count_with_non_dom(); ++i) {
            Element& child = *element.child(i);
            if (takes_no_box(child) || child.is_text()) {
                // Text directly in a flex container makes no anonymous item.
                child.layout_box_ = {};
                child.layout_cache_.dirty = false;
                continue;
            }
            if (is_out_of_flow(child)) {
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
            if (!base) {
                if (row) {
                    base = max_content_width(child);
                } else {
                    measure(item, cross_width_for(item, cross_size, align), std::nullopt);
                    base = child.layout_box_.height;
                }
            }
            item.base = *base;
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
        const float inner_main = main_size ? *main_size : hypothetical_sum;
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
            item.baseline = before + item.cross;  // boxes without text: the border box's bottom edge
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
                case JustifyContent::SpaceAround:
                    if (free > 0.0f) {
                        offset = free / count / 2.0f;
                        between += free / count;
                    } else {
                        offset = free / 2.0f;
                    }
                    break;
                case JustifyContent::SpaceEvenly:
                    if (free > 0.0f) {
                        offset = free / (count + 1.0f);
                        between += free / (count + 1.0f);
                    } else {
                        offset = free / 2.0f;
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
            note_extent(result, frame, *item.element, item.box);
            apply_relative(*item.element, content_width, content_height);
        }
        return row ? inner_cross : inner_main;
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
                    factors += grow ? item.grow : item.shrink * item.base;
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
                    const float weight = grow ? item.grow : item.shrink * item.base;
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
            int count = 0;
            for (std::size_t i = 0; i < element.child_count_with_non_dom(); ++i) {
                Element& child = *element.child(i);
                if (child.is_text()) {
                    if (!row) content = std::max(content, text_max_width(static_cast<TextElement&>(child)));
                    continue;
                }
                if (takes_no_box(child) || is_out_of_flow(child)) continue;
                const BoxModel child_box = box_model_of(child, 0.0f);
                const float outer = max_content_width(child) + child_box.margin.horizontal();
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
    // (relative to its border box).
    void place_absolutes(Element& block, Rect padding_box) {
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
            float x = pending.static_x + parent_x - padding_box.x + box.margin.left;
            if (left) {
                x = *left + box.margin.left;
            } else if (right) {
                x = cb_width - *right - box.margin.right - b.width;
            }
            float y = pending.static_y + parent_y - padding_box.y + box.margin.top;
            if (top) {
                y = *top + box.margin.top;
            } else if (bottom) {
                y = *cb_height - *bottom - box.margin.bottom - b.height;
            }
            b.x = padding_box.x + x - parent_x;
            b.y = padding_box.y + y - parent_y;
        }
    }

    // A text run's lines in a box of `width`, aligned by its parent's text-align; the run's box
    // spans the width and its lines. Whitespace that collapses away leaves no lines.
    float layout_text(TextElement& text, float width) {
        text.lines_.clear();
        text.layout_box_ = {};
        text.layout_cache_.dirty = false;
        if (!fonts_) return 0.0f;
        const TextStyle style = text_style_of(text);
        const auto white_space = text.computed(P::WhiteSpace).keyword_as(WhiteSpace::Normal);
        auto lines = fonts_->break_lines(text.text(), style, width, white_space);
        if (lines.size() == 1 && lines[0].text.empty()) return 0.0f;
        const float line_height = line_height_of(text);
        const auto align = text.computed(P::TextAlign).keyword_as(TextAlign::Left);
        float y = 0.0f;
        for (TextLine& line : lines) {
            const float free = width - line.width;
            const float x = align == TextAlign::Right ? free : align == TextAlign::Center ? free / 2.0f : 0.0f;
            text.lines_.push_back({std::move(line), x, y});
            y += line_height;
        }
        text.layout_box_.width = text.layout_box_.content_width = width;
        text.layout_box_.height = text.layout_box_.content_height = y;
        return y;
    }

    float text_max_width(const TextElement& text) const {
        if (!fonts_) return 0.0f;
        float width = 0.0f;
        const auto white_space = text.computed(P::WhiteSpace).keyword_as(WhiteSpace::Normal);
        for (const TextLine& line : fonts_->break_lines(text.text(), text_style_of(text),
                                                        std::numeric_limits<float>::infinity(), white_space)) {
            width = std::max(width, line.width);
        }
        return width;
    }

    const FontEngine* fonts_;
    LayoutStats stats_;
    std::vector<std::vector<PendingAbsolute>> pending_;
};

LayoutStats layout_document(Document& document, float viewport_width, float viewport_height, const FontEngine* fonts) {
    return LayoutEngine{fonts}.run(document, viewport_width, viewport_height);
}

Rect document_border_box(const Element& element) {
    const LayoutBox& box = element.layout_box();
    Rect rect{box.x, box.y, box.width, box.height};
    for (const Element* p = element.parent(); p; p = p->parent()) {
        rect.x += p->layout_box().x;
        rect.y += p->layout_box().y;
    }
    return rect;
}

namespace {

// The point, given relative to the element's border box corner before its transform, in the
// element's own untransformed coordinates.
bool untransform(const Element& element, float& x, float& y) {
    const Transform* transform = element.computed(P::Transform).transform_value();
    if (!transform) return true;
    const LayoutBox& box = element.layout_box();
    const float cx = box.width / 2.0f;
    const float cy = box.height / 2.0f;
    x -= cx;
    y -= cy;
    // As in CSS, the last primitive acts on the box first, so undoing them starts at the first.
    for (auto it = transform->primitives.begin(); it != transform->primitives.end(); ++it) {
        if (const auto* t = std::get_if<Translate2D>(&*it)) {
            x -= length_of(Property::length(t->x.value, t->x.unit), box.width).value_or(0.0f);
            y -= length_of(Property::length(t->y.value, t->y.unit), box.height).value_or(0.0f);
        } else if (const auto* s = std::get_if<Scale2D>(&*it)) {
            if (s->x == 0.0f || s->y == 0.0f) return false;  // a flattened box covers nothing
            x /= s->x;
            y /= s->y;
        } else if (const auto* r = std::get_if<Rotate2D>(&*it)) {
            const float radians = -r->degrees * 3.14159265358979f / 180.0f;
            const float c = std::cos(radians);
            const float sn = std::sin(radians);
            const float rx = x * c - y * sn;
            y = x * sn + y * c;
            x = rx;
        }
    }
    x += cx;
    y += cy;
    return true;
}

// `x` and `y` relative to the parent's border box corner.
Element* hit_element(Element& element, float x, float y) {
    if (element.is_text() || display_of(element) == Display::None) return nullptr;
    const LayoutBox& box = element.layout_box();
    x -= box.x;
    y -= box.y;
    if (!untransform(element, x, y)) return nullptr;
    const bool inside = x >= 0.0f && y >= 0.0f && x < box.width && y < box.height;
    const bool clips = element.computed(P::OverflowX).keyword_as(Overflow::Visible) != Overflow::Visible ||
                       element.computed(P::OverflowY).keyword_as(Overflow::Visible) != Overflow::Visible;
    if (inside || !clips) {
        for (std::size_t i = element.child_count_with_non_dom(); i-- > 0;) {
            if (Element* hit = hit_element(*element.child(i), x, y)) return hit;
        }
    }
    const bool hittable = element.computed(P::PointerEvents).keyword_as(PointerEvents::Auto) != PointerEvents::None &&
                          element.computed(P::Visibility).keyword_as(Visibility::Visible) == Visibility::Visible;
    return inside && hittable ? &element : nullptr;
}

}  // namespace

Element* hit_test(Document& document, float x, float y) { return hit_element(document, x, y); }

}  // namespace vantordoc
