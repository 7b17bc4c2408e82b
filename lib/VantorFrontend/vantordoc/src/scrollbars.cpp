/*
 * Adds scrollbars to scrollable elements, places their parts and makes them respond to the mouse.
 * A layout pass runs first, because the scroll ranges it yields decide which bars are needed; sync
 * then adds or removes bars, a second pass runs if that changed anything, and place computes the
 * bars' boxes last. Bars hang off their container as non-DOM children, built with a track, a
 * slider and two arrows. Listeners on those parts change the container's scroll offset, and the
 * slider's box follows at the next place.
 */
#include "vantordoc/scrollbars.h"

#include <algorithm>
#include <memory>

#include "geometry.h"
#include "vantordoc/events.h"
#include "vantordoc/input.h"

namespace vantordoc {

using P = PropertyId;

namespace {

constexpr const char* kBarTags[2] = {"scrollbarvertical", "scrollbarhorizontal"};
constexpr const char* kPartTags[4] = {"slidertrack", "sliderbar", "sliderarrowdec", "sliderarrowinc"};

// Scroll asks for a bar whatever the content size, Auto only when the last layout left something
// to scroll on that axis, and other values never do.
bool needs_bar(const Element& element, bool vertical) {
    const Overflow overflow = element.computed(vertical ? P::OverflowY : P::OverflowX).keyword_as(Overflow::Visible);
    if (overflow == Overflow::Scroll) return true;
    if (overflow != Overflow::Auto) return false;
    return vertical ? element.max_scroll_top() > 0.0f : element.max_scroll_left() > 0.0f;
}

Element* bar_of(const Element& element, bool vertical) {
    // Non-DOM children come after the DOM ones, so the search starts at child_count() and a DOM
    // child with a bar's tag name is not mistaken for a bar.
    for (std::size_t i = element.child_count(); i < element.child_count_with_non_dom(); ++i) {
        if (element.child(i)->tag() == kBarTags[vertical ? 0 : 1]) return element.child(i);
    }
    return nullptr;
}

ElementPtr make_part(const char* tag) {
    auto part = std::make_unique<Element>(tag);
    // Out of the flow, so the bars take no room from the content; the arranger places them.
    part->set_property(P::Position, Property::keyword(Position::Absolute));
    return part;
}

// set_scroll_offset takes both axes at once, so the axis that is not being scrolled is passed back
// at its present value.
void scroll_to(Element& container, bool vertical, float offset) {
    if (vertical) {
        container.set_scroll_offset(container.scroll_left(), offset);
    } else {
        container.set_scroll_offset(offset, container.scroll_top());
    }
}

float offset_along(const Element& container, bool vertical) {
    return vertical ? container.scroll_top() : container.scroll_left();
}

// A window point along the bar's axis, in the bar's own coordinates (those of its parts' boxes).
float along_bar(const Element& bar, const Event& e, bool vertical) {
    const geometry::Placement placement = geometry::placement_of(bar);
    float x = e.mouse_x, y = e.mouse_y;
    geometry::Affine inverse;
    // The event's point is in window coordinates while the boxes are untransformed, so the bar's
    // transform is undone first. If it has no inverse, the raw point is used.
    if (placement.transform.invert(inverse)) inverse.apply(x, y);
    return vertical ? y - placement.border_box.y : x - placement.border_box.x;
}

// Dragging the bar scrolls its container by as much of the content as the bar moves of its track;
// a click on the track pages towards the click, one on an arrow scrolls a wheel notch's distance.
void make_interactive(Element& container, Element& bar, bool vertical) {
    // The slider must already be attached to the bar, since the result is dereferenced without a
    // check; sync_element appends the parts before it calls this.
    Element& slider = *bar.first_child_with_tag("sliderbar");
    slider.set_property(P::Drag, Property::keyword(Drag::Drag));
    struct Grab {
        float mouse = 0.0f;
        float offset = 0.0f;
    };
    auto grab = std::make_shared<Grab>();
    // From the press, so the move that starts the drag counts too.
    slider.add_event_listener("mousedown", [&container, vertical, grab](Event& e) {
        grab->mouse = vertical ? e.mouse_y : e.mouse_x;
        grab->offset = offset_along(container, vertical);
    });
    slider.add_event_listener("drag", [&container, &bar, &slider, vertical, grab](Event& e) {
        const Element* track = bar.first_child_with_tag("slidertrack");
        const float track_len = track ? (vertical ? track->layout_box().height : track->layout_box().width) : 0.0f;
        // Slider travel maps onto the scroll range. With a track of 100, a slider of 25 and a
        // range of 300, free is 75, so a pointer move of 10 scrolls by 10 * 300 / 75 = 40.
        const float free = track_len - (vertical ? slider.layout_box().height : slider.layout_box().width);
        const float range = vertical ? container.max_scroll_top() : container.max_scroll_left();
        // There is nothing to drag when the slider fills the track; this also keeps a zero out of
        // the division below.
        if (free <= 0.0f || range <= 0.0f) return;
        // The offset is worked out from the grabbed position, not added to the current one, so
        // errors from earlier drag events do not build up.
        scroll_to(container, vertical,
                  grab->offset + ((vertical ? e.mouse_y : e.mouse_x) - grab->mouse) * range / free);
    });
    if (Element* track = bar.first_child_with_tag("slidertrack")) {
        track->add_event_listener(std::string(event_type::kClick), [&container, &bar, &slider, vertical](Event& e) {
            if (e.button != 0) return;
            const float at = along_bar(bar, e, vertical);
            const float bar_start = vertical ? slider.layout_box().y : slider.layout_box().x;
            const float page = vertical ? container.layout_box().content_height : container.layout_box().content_width;
            // Both values are in the bar's own coordinates. With a slider from 40 to 60, a click
            // at 30 goes back one view and one at 70 goes forward one; a click within the slider's
            // span does nothing.
            if (at < bar_start) {
                scroll_to(container, vertical, offset_along(container, vertical) - page);
            } else if (at >= bar_start + (vertical ? slider.layout_box().height : slider.layout_box().width)) {
                scroll_to(container, vertical, offset_along(container, vertical) + page);
            }
        });
    }
    for (const char* tag : {"sliderarrowdec", "sliderarrowinc"}) {
        Element* arrow = bar.first_child_with_tag(tag);
        if (!arrow) continue;
        const float direction = arrow->tag() == "sliderarrowdec" ? -1.0f : 1.0f;
        arrow->add_event_listener(std::string(event_type::kClick), [&container, vertical, direction](Event& e) {
            if (e.button != 0) return;
            const Document* document = container.owner_document();
            // The step is given in dp, so it is scaled by the context's ratio; a container outside
            // a document uses 1.
            const float step = InputController::kWheelStepDp * (document ? document->context().dp_ratio() : 1.0f);
            scroll_to(container, vertical, offset_along(container, vertical) + direction * step);
        });
    }
}

bool sync_element(Element& element) {
    bool changed = false;
    if (!element.is_text()) {
        for (bool vertical : {true, false}) {
            Element* bar = bar_of(element, vertical);
            const bool wanted = needs_bar(element, vertical);
            if (wanted && !bar) {
                ElementPtr made = make_part(kBarTags[vertical ? 0 : 1]);
                // The parts go in before the bar is attached and wired, because make_interactive
                // looks them up by tag.
                for (const char* tag : kPartTags) made->append_child(make_part(tag), ChildKind::NonDom);
                Element* added = element.append_child(std::move(made), ChildKind::NonDom);
                make_interactive(element, *added, vertical);
                changed = true;
            } else if (!wanted && bar) {
                element.remove_child(bar);
                changed = true;
            }
        }
    }
    // Only DOM children are visited, so bars do not get bars of their own. The |= makes the call
    // even when changed is already true, so the whole tree is synced.
    for (std::size_t i = 0; i < element.child_count(); ++i) changed |= sync_element(*element.child(i));
    return changed;
}

float px_or(const Element& element, P id, float fallback) {
    const Property& value = element.computed(id);
    return value.unit() == Unit::Px ? value.number_value() : fallback;
}

float px(const Element& element, P id) { return px_or(element, id, 0.0f); }

Element* part(const Element& bar, const char* tag) { return bar.first_child_with_tag(tag); }

}  // namespace

bool ScrollbarArranger::sync(Document& document) { return sync_element(document); }

void ScrollbarArranger::place_part(Element& part, const LayoutBox& box) {
    LayoutBox& placed = part.layout_box_;
    // Geometry is marked as changed only when position or size differ, so placing an unmoved bar
    // again marks nothing.
    if (placed.x != box.x || placed.y != box.y || placed.width != box.width || placed.height != box.height) {
        part.mark_geometry_changed();
    }
    placed = box;
}

void ScrollbarArranger::place(Document& document) {
    const auto visit = [](auto& self, Element& element) -> void {
        // Content that shrank may leave an offset past the new end.
        if (element.scroll_left() != 0.0f || element.scroll_top() != 0.0f) {
            element.set_scroll_offset(element.scroll_left(), element.scroll_top());
        }
        Element* vertical = bar_of(element, true);
        Element* horizontal = bar_of(element, false);
        if (vertical || horizontal) {
            const LayoutBox& box = element.layout_box();
            const float left = px(element, P::BorderLeftWidth), top = px(element, P::BorderTopWidth);
            const float right = px(element, P::BorderRightWidth), bottom = px(element, P::BorderBottomWidth);
            const float thick_v = vertical ? px(*vertical, P::Width) : 0.0f;
            const float thick_h = horizontal ? px(*horizontal, P::Height) : 0.0f;
            const float view_w = std::max(0.0f, box.width - left - right);
            const float view_h = std::max(0.0f, box.height - top - bottom);
            for (Element* bar : {vertical, horizontal}) {
                if (!bar) continue;
                const bool is_v = bar == vertical;
                const float thickness = is_v ? thick_v : thick_h;
                // Each bar stops short of the other's thickness, leaving the corner free. In a
                // borderless 200 by 100 box with both bars 10 thick, the vertical one is 90 long
                // and sits at x 190.
                const float length = std::max(0.0f, (is_v ? view_h - thick_h : view_w - thick_v));
                LayoutBox b;
                b.x = is_v ? left + view_w - thickness : left;
                b.y = is_v ? top : top + view_h - thickness;
                b.width = b.content_width = is_v ? thickness : length;
                b.height = b.content_height = is_v ? length : thickness;
                place_part(*bar, b);

                Element* dec = part(*bar, "sliderarrowdec");
                Element* inc = part(*bar, "sliderarrowinc");
                Element* track = part(*bar, "slidertrack");
                Element* slider = part(*bar, "sliderbar");
                const P along = is_v ? P::Height : P::Width;
                const float dec_len = dec ? px(*dec, along) : 0.0f;
                const float inc_len = inc ? px(*inc, along) : 0.0f;
                const float track_len = std::max(0.0f, length - dec_len - inc_len);
                const auto set = [&](Element* e, float at, float len) {
                    if (!e) return;
                    LayoutBox pb;
                    // A part with its own px size across the bar keeps it; otherwise it is as
                    // thick as the bar.
                    const float across = px_or(*e, is_v ? P::Width : P::Height, thickness);
                    pb.x = is_v ? 0.0f : at;
                    pb.y = is_v ? at : 0.0f;
                    pb.width = pb.content_width = is_v ? across : len;
                    pb.height = pb.content_height = is_v ? len : across;
                    place_part(*e, pb);
                };
                set(dec, 0.0f, dec_len);
                set(track, dec_len, track_len);
                set(inc, dec_len + track_len, inc_len);
                // The bar's share of the track is the view's share of the content.
                const float range = is_v ? element.max_scroll_top() : element.max_scroll_left();
                const float view = is_v ? box.content_height : box.content_width;
                const float offset = is_v ? element.scroll_top() : element.scroll_left();
                // The slider is at least as long as the bar is thick, but no longer than the
                // track, so std::clamp gets a lower bound that does not exceed the upper one.
                const float minimum = std::min(track_len, thickness);
                // Track 80, view 100 and range 300 give a length of 80 * 100 / 400 = 20; at offset
                // 150 the slider sits (80 - 20) * 150 / 300 = 30 past the first arrow. With no
                // range it fills the track.
                const float bar_len =
                    range > 0.0f ? std::clamp(track_len * view / (view + range), minimum, track_len) : track_len;
                const float at = range > 0.0f ? (track_len - bar_len) * offset / range : 0.0f;
                set(slider, dec_len + at, bar_len);
            }
        }
        for (std::size_t i = 0; i < element.child_count(); ++i) self(self, *element.child(i));
    };
    visit(visit, document);
}

LayoutStats layout_with_scrollbars(Document& document, float width, float height, const FontEngine* fonts) {
    document.update_style();
    LayoutStats stats = layout_document(document, width, height, fonts);
    // Sync needs the ranges from the pass above. Bars it has just added are neither styled nor
    // laid out, so a change repeats both steps before place reads their computed sizes.
    if (ScrollbarArranger::sync(document)) {
        document.update_style();
        const LayoutStats again = layout_document(document, width, height, fonts);
        stats.elements_laid_out += again.elements_laid_out;
    }
    ScrollbarArranger::place(document);
    return stats;
}

}  // namespace vantordoc
