/*
 * Shows the text of an input binding on a button, or a question icon when the binding is unknown,
 * and a breathing red mark while a new binding is being recorded. The constructor stacks all three
 * in the middle of the button; later calls only switch their display and opacity. A click runs the
 * callbacks and flips the recording state, which queues an update. Update events drive the
 * animation, and each pass queues the next for as long as the button is recording or focused.
 */
#include "vantorui/binding_button.h"

#include <cmath>
#include <numbers>

#include "vantorui/ui_clock.h"
#include "widget_states.h"

namespace vantorui {

namespace {

constexpr float w = theme::border_width;

constexpr std::uint32_t button_events = event_mask(EventType::Click) | event_mask(EventType::Focus) |
                                        event_mask(EventType::Hover) | event_mask(EventType::Enable);

constexpr std::uint32_t display_none = 0;
constexpr std::uint32_t display_block = 1;
constexpr std::uint32_t display_flex = 5;
constexpr std::uint32_t position_absolute = 0;
constexpr std::uint32_t position_relative = 1;

// The text a binding has none for.
constexpr std::string_view unknown_text = "UNKNOWN";

constexpr double breath_period_ms = 1500.0;

// Centred on the positioned parent by its own size.
void centre(Style& style) {
    style.set_position(position_absolute);
    style.set_top(50.0f, Unit::Percent);
    style.set_left(50.0f, Unit::Percent);
    style.set_translate_2D(-50.0f, -50.0f, Unit::Percent);
}

}  // namespace

BindingButton::BindingButton(ResourceId resource_id, Element* parent, const std::string& text)
    : Element(resource_id, parent, button_events, "button", false) {
    set_display(display_flex);
    // The absolutely positioned children take this element as their reference box; without it they
    // would be centred on some ancestor.
    set_position(position_relative);
    set_flex(1.0f, 1.0f, 100.0f, Unit::Percent);
    set_align_items(2);
    set_justify_content(2);
    set_width(100.0f, Unit::Percent);
    // Two borders of width w bring the height back to 56.
    set_height(56.0f - 2.0f * w, Unit::Dp);
    set_padding(8.0f, Unit::Dp);
    set_border_width(w, Unit::Dp);
    set_border_radius(theme::border_radius_small, Unit::Dp);
    set_border_color(theme::Color::ElevatedSoft);
    set_background_color(theme::Color::ElevatedSoft);
    set_color(theme::Color::TextDim);
    set_cursor(1);
    enable_focus();

    hover_style.set_border_color(theme::Color::ElevatedBorder);
    hover_style.set_background_color(theme::Color::Elevated);
    hover_style.set_color(theme::Color::Text);
    focus_style.set_border_color(theme::Color::ElevatedBorderHard);
    focus_style.set_background_color(theme::Color::Elevated);
    focus_style.set_color(theme::Color::TextActive);
    disabled_style.set_color(theme::Color::TextDim);
    disabled_style.set_opacity(0.5f);
    disabled_style.set_cursor(0);
    // The styles are registered by address, so animate() can change focus_style later and have the
    // change picked up by apply_styles().
    add_style(&hover_style, "hover");
    add_style(&focus_style, "focus");
    add_style(&disabled_style, "disabled");

    const ContextId context = get_current_context();
    label = context.create_element<Element>(this, 0u, "div", true);
    centre(*label);
    label->set_font_family("promptfont");
    label->set_font_size(32.0f, Unit::Dp);
    label->set_line_height(32.0f, Unit::Dp);
    label->set_font_style(0);
    label->set_font_weight(400);
    label->set_opacity(1.0f);

    question_icon = context.create_element<Svg>(this, "icons/Question.svg");
    centre(*question_icon);
    question_icon->set_width(32.0f, Unit::Dp);
    question_icon->set_height(32.0f, Unit::Dp);

    recording_mark = context.create_element<Element>(this);
    recording_mark->set_display(display_flex);
    recording_mark->set_position(position_absolute);
    // Stretches the mark over the whole button, so that its flex centring puts the dot in the
    // button's middle.
    recording_mark->set_inset(0.0f, Unit::Dp);
    recording_mark->set_align_items(2);
    recording_mark->set_justify_content(2);
    recording_mark->set_opacity(0.0f);
    dot = context.create_element<Element>(recording_mark);
    dot->set_width(24.0f, Unit::Dp);
    dot->set_height(24.0f, Unit::Dp);
    dot->set_border_radius(12.0f, Unit::Dp);
    dot->set_background_color(theme::Color::Danger);
    ring_holder = context.create_element<Element>(recording_mark);
    // Absolute positioning takes the ring out of the flex row. Otherwise dot and ring would stand
    // side by side instead of sharing one centre.
    centre(*ring_holder);
    ring_holder->set_width(36.0f, Unit::Dp);
    ring_holder->set_height(36.0f, Unit::Dp);
    ring = context.create_element<Svg>(ring_holder, "icons/RecordBorder.svg");
    ring->set_width(36.0f, Unit::Dp);
    ring->set_height(36.0f, Unit::Dp);
    ring->set_image_color(theme::Color::Danger);

    // Must come after the label and the icon are created, since it writes to both.
    set_binding_text(text);
}

BindingButton::~BindingButton() = default;

void BindingButton::set_binding_text(const std::string& text) {
    binding_text = text;
    // Only this exact, case-sensitive text selects the icon; an empty text still shows the (empty)
    // label.
    if (text == unknown_text) {
        label->set_text("");
        label->set_display(display_none);
        question_icon->set_display(display_block);
    } else {
        label->set_text(text);
        label->set_display(display_block);
        question_icon->set_display(display_none);
    }
}

void BindingButton::set_recording(bool is_recording) {
    recording = is_recording;
    // Recording works through opacity, while the choice between label and icon works through
    // display. The two stay independent, so a text set during recording remains hidden until
    // recording ends.
    label->set_opacity(recording ? 0.0f : 1.0f);
    question_icon->set_opacity(recording ? 0.0f : 1.0f);
    recording_mark->set_opacity(recording ? 1.0f : 0.0f);
    if (recording) {
        // Starts the animation; from then on animate() queues its own successor.
        queue_update();
    }
}

void BindingButton::add_pressed_callback(std::function<void()> callback) {
    pressed_callbacks.push_back(std::move(callback));
}

// The dot breathes between 0.775 and 0.925 while recording; the focus colours pulse while focused.
void BindingButton::animate() {
    if (recording) {
        queue_update();
        const auto ms = static_cast<double>(ui_clock_ns() / 1'000'000);
        // The phase comes from the clock rather than a stored start time. A quarter period in, at
        // 375 ms, the sine is 1 and the scale 0.925; at 1125 ms it is -1 and the scale 0.775.
        const auto scale = static_cast<float>(0.85 + 0.075 * std::sin(2.0 * std::numbers::pi * ms / breath_period_ms));
        dot->set_scale_2D(scale, scale);
    }
    if (is_style_enabled("focus")) {
        const Color pulse = get_pulse_color(focus_pulse_period_ms);
        focus_style.set_color(pulse);
        focus_style.set_border_color(pulse);
        // Changing the style object alone does not repaint the button; the active styles have to
        // be applied again.
        apply_styles();
        queue_update();
    }
}

void BindingButton::process_event(const Event& event) {
    if (detail::show_pointer_state(*this, event)) {
        return;
    }
    switch (event.type) {
        case EventType::Click:
            if (is_enabled()) {
                // The callbacks run before the flip, so they still see the recording state from
                // before the click.
                for (auto& callback : pressed_callbacks) {
                    callback();
                }
                set_recording(!recording);
            }
            break;
        case EventType::Focus: {
            // The variant must hold the alternative that matches the event type, or std::get
            // throws.
            const bool active = std::get<EventFocus>(event.variant).active;
            detail::show_focus(*this, active);
            if (focus_callback) {
                focus_callback(active);
            }
            break;
        }
        case EventType::Update:
            animate();
            break;
        default:
            break;
    }
}

}  // namespace vantorui
