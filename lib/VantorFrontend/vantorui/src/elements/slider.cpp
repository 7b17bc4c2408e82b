#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "vantordoc/layout.h"
#include "vantorui/value_widgets.h"

namespace vantorui {

namespace {

constexpr std::uint32_t slider_events = event_mask(EventType::Focus) | event_mask(EventType::Enable) |
                                        event_mask(EventType::Update) | event_mask(EventType::Navigate);

// A mod's schema may ask for any number of decimals, and each one costs the formatting memory;
// more than printf's usual six do not fit the value's label.
constexpr int max_shown_decimals = 6;

// Toward zero, saturating where an int ends (and 0 for NaN), as the text shows a whole number.
int truncate_to_int(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= static_cast<double>(INT_MAX)) {
        return INT_MAX;
    }
    if (value <= static_cast<double>(INT_MIN)) {
        return INT_MIN;
    }
    return static_cast<int>(value);
}

// Where the value lies in the range, 0 to 1; 0 for an empty range, which has no position.
double range_ratio(double value, double minimum, double maximum) {
    if (maximum == minimum) {
        return 0.0;
    }
    const double ratio = (value - minimum) / (maximum - minimum);
    return std::isnan(ratio) ? 0.0 : std::clamp(ratio, 0.0, 1.0);
}

}  // namespace

Slider::Slider(ResourceId resource_id, Element* parent, SliderType slider_type)
    : Element(resource_id, parent, slider_events, "div", false), type(slider_type) {
    set_cursor(1);
    set_display(5);
    set_flex_direction(0);
    set_text_align(0);
    set_min_width(120.0f, Unit::Dp);
    enable_focus();
    // Left and Right change the value instead of moving the focus.
    set_nav_none(NavDirection::Left);
    set_nav_none(NavDirection::Right);

    const ContextId context = get_current_context();
    value_label = context.create_element<Label>(this, "0", LabelStyle::Normal);
    value_label->set_margin_right(20.0f, Unit::Dp);
    value_label->set_min_width(60.0f, Unit::Dp);
    value_label->set_max_width(60.0f, Unit::Dp);

    // A press on the handle reaches the track and the bar too, on its way up: only the handle's
    // own press may act on it.
    const auto press = [this](float x, float y) {
        if (!lies_on_handle(x, y)) {
            set_value_from_pointer(x);
        }
    };
    const auto drag = [this](float x, float, DragPhase) { set_value_from_pointer(x); };

    bar = context.create_element<Clickable>(this, true);
    bar->set_flex_grow(1.0f);
    bar->set_flex_shrink(0.0f);
    bar->set_flex_basis_auto();
    bar->add_pressed_callback(press);
    bar->add_dragged_callback(drag);

    track = context.create_element<Clickable>(bar, true);
    track->set_width(100.0f, Unit::Percent);
    track->set_height(2.0f, Unit::Dp);
    track->set_margin_top(8.0f, Unit::Dp);
    track->set_background_color(theme::Color::WhiteA20);
    // Its own formatting context: the handle's negative top margin would otherwise collapse
    // through the track's and move the track up (the engine collapses margins as CSS does).
    track->set_display(4);
    track->add_pressed_callback(press);
    track->add_dragged_callback(drag);

    handle = context.create_element<Clickable>(track, true);
    handle->set_position(1);
    handle->set_width(16.0f, Unit::Dp);
    handle->set_height(16.0f, Unit::Dp);
    handle->set_margin_top(-7.0f, Unit::Dp);
    handle->set_margin_right(-8.0f, Unit::Dp);
    handle->set_margin_left(-8.0f, Unit::Dp);
    handle->set_background_color(theme::Color::TextDim);
    handle->set_border_radius(theme::border_radius_small, Unit::Dp);
    handle->set_cursor(1);
    handle->add_pressed_callback([this](float, float) { focus(); });
    handle->add_dragged_callback(drag);

    set_value_internal(value, true, false);
}

Slider::~Slider() = default;

std::string Slider::format_value(SliderType slider_type, double shown, int decimals) {
    char text[32];
    switch (slider_type) {
        case SliderType::Double:
            std::snprintf(text, sizeof(text), "%.*f", std::clamp(decimals, 0, max_shown_decimals), shown);
            break;
        case SliderType::Percent:
            std::snprintf(text, sizeof(text), "%d%%", truncate_to_int(shown));
            break;
        default:
            std::snprintf(text, sizeof(text), "%d", truncate_to_int(shown));
            break;
    }
    return text;
}

void Slider::set_input_value(const InputValue& new_value) {
    if (const auto* whole = std::get_if<std::uint32_t>(&new_value)) {
        set_value(static_cast<double>(*whole));
    } else if (const auto* single = std::get_if<float>(&new_value)) {
        set_value(static_cast<double>(*single));
    } else if (const auto* twice = std::get_if<double>(&new_value)) {
        set_value(*twice);
    }
}

void Slider::add_value_changed_callback(std::function<void(double)> callback) {
    value_changed_callbacks.push_back(std::move(callback));
}

void Slider::set_focus_callback(std::function<void(bool)> callback) { focus_callback = std::move(callback); }

bool Slider::steps() const { return std::isfinite(step) && step > 0.0; }
double Slider::lowest() const { return std::min(minimum, maximum); }
double Slider::highest() const { return std::max(minimum, maximum); }

void Slider::set_value_internal(double new_value, bool force, bool notify) {
    // A step so small that the value holds more of them than a double counts, or whose nearest
    // multiple lies outside the range, leaves the value as it is: what the user sets is saved, and
    // a value outside the range would be refused at the next load.
    if (const double snapped = steps() ? std::round(new_value / step) * step : new_value;
        std::isfinite(snapped) && snapped >= lowest() && snapped <= highest()) {
        new_value = snapped;
    }
    if (!force && new_value == value) {
        return;
    }
    value = new_value;
    show_value();
    if (notify) {
        for (const auto& callback : value_changed_callbacks) {
            callback(value);
        }
    }
}

void Slider::show_value() {
    handle->set_left(static_cast<float>(range_ratio(value, lowest(), highest()) * 100.0), Unit::Percent);
    value_label->set_text(format_value(type, value, precision));
}

// The bar's geometry counts whichever part was pressed; a bar of no width gives the minimum.
void Slider::set_value_from_pointer(float x) {
    const float width = bar->get_client_width();
    const double ratio =
        width > 0.0f ? std::clamp(static_cast<double>((x - bar->get_absolute_left()) / width), 0.0, 1.0) : 0.0;
    // lerp keeps a range wider than a double can span finite.
    set_value_internal(std::lerp(lowest(), highest(), ratio), false, true);
    focus();
}

bool Slider::lies_on_handle(float x, float y) const {
    const vantordoc::Rect box = vantordoc::document_border_box(*handle->get_base());
    return x >= box.x && x < box.x + box.width && y >= box.y && y < box.y + box.height;
}

void Slider::show_handle_colour() {
    if (!is_enabled()) {
        handle->set_background_color(theme::Color::BW25);
    } else if (handle->is_style_enabled("focus")) {
        handle->set_background_color(get_pulse_color(focus_pulse_period_ms));
        queue_update();
    } else {
        handle->set_background_color(theme::Color::TextDim);
    }
}

void Slider::process_event(const Event& event) {
    switch (event.type) {
        case EventType::Focus: {
            const bool active = std::get<EventFocus>(event.variant).active;
            handle->set_style_enabled("focus", active);
            if (active) {
                queue_update();
            }
            if (focus_callback) {
                focus_callback(active);
            }
            break;
        }
        case EventType::Enable: {
            const bool enabled_now = std::get<EventEnable>(event.variant).active;
            set_cursor(enabled_now ? 1 : 0);
            set_focusable(enabled_now);
            handle->set_background_color(enabled_now ? theme::Color::TextDim : theme::Color::BW25);
            break;
        }
        case EventType::Update:
            show_handle_colour();
            break;
        case EventType::Navigate: {
            if (!steps()) {
                break;
            }
            const NavDirection direction = std::get<EventNavigate>(event.variant).direction;
            double next = value;
            if (direction == NavDirection::Right) {
                next += step;
            } else if (direction == NavDirection::Left) {
                next -= step;
            } else {
                break;
            }
            if (lowest() <= highest()) {
                next = std::clamp(next, lowest(), highest());
            }
            if (next != value) {
                set_value_internal(next, false, true);
            }
            break;
        }
        default:
            break;
    }
}

}  // namespace vantorui
