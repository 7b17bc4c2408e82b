/*
 * Makes the rows of the mod list: a view that draws one mod, a button around it that takes focus,
 * hover and drag, and a spacer that slides open or shut between rows. The button does no list work
 * itself; it hands its index to callbacks, which its creator must set before events arrive, and
 * switches styles on its view. View and spacer animate on Update events by queueing the next one
 * themselves, until focus is gone or the target height is reached.
 */
#include "vantorui/mod_entries.h"

#include <algorithm>
#include <cmath>

#include "vantorui/ui_clock.h"

namespace vantorui {

namespace {

constexpr std::uint32_t display_flex = 5;
constexpr std::uint32_t direction_row = 0;
constexpr std::uint32_t overflow_hidden = 1;
constexpr std::uint32_t drag_drag = 1;
constexpr float spacer_speed_dp_per_s = 1000.0f;
constexpr float spacer_settled = 0.01f;

}  // namespace

// View -------------------------------------------------------------------------------------------

ModEntryView::ModEntryView(ResourceId resource_id, Element* parent)
    : Element(resource_id, parent, event_mask(EventType::Update)) {
    const ContextId context = get_current_context();
    set_display(display_flex);
    set_flex_direction(direction_row);
    set_width(100.0f, Unit::Percent);
    set_height_auto();
    set_padding(4.0f, Unit::Dp);
    set_border_left_width(2.0f, Unit::Dp);
    set_border_color(theme::Color::WhiteA5);
    set_background_color(theme::Color::WhiteA5);
    set_cursor(1);
    set_color(theme::Color::Text);

    // The styles are members handed over by address, and process_event later recolours focus_style
    // in place. An entry both checked and hovered has a border colour of its own.
    checked_style.set_border_color(theme::Color::BorderSolid);
    checked_style.set_color(theme::Color::White);
    checked_style.set_background_color(theme::Color::WhiteA20);
    hover_style.set_border_color(theme::Color::BorderHard);
    checked_hover_style.set_border_color(theme::Color::Text);
    focus_style.set_border_color(theme::Color::SecondaryA80);
    add_style(&checked_style, "checked");
    add_style(&hover_style, "hover");
    add_style(&checked_hover_style, {"checked", "hover"});
    add_style(&focus_style, "focus");

    thumbnail_image = context.create_element<Image>(this, "");
    // The minimum sizes are needed too: a flex row may shrink its items, and a long text beside
    // the image could squeeze it below 120 dp.
    for (const auto setter : {&Style::set_width, &Style::set_height, &Style::set_min_width, &Style::set_min_height}) {
        (thumbnail_image->*setter)(120.0f, Unit::Dp);
    }
    thumbnail_image->set_background_color(theme::Color::BGOverlay);

    entry_body = context.create_element<Element>(this);
    entry_body->set_width_auto();
    entry_body->set_margin_left(16.0f, Unit::Dp);
    entry_body->set_padding_top(8.0f, Unit::Dp);
    entry_body->set_padding_bottom(8.0f, Unit::Dp);
    entry_body->set_max_height(120.0f, Unit::Dp);
    entry_body->set_overflow_y(overflow_hidden);
    name_label = context.create_element<Label>(entry_body, LabelStyle::Large);
    description_label = context.create_element<Label>(entry_body, LabelStyle::Normal);
    description_label->set_margin_top(4.0f, Unit::Dp);
    description_label->set_color(theme::Color::TextDim);
}

ModEntryView::~ModEntryView() = default;

void ModEntryView::process_event(const Event& event) {
    // A focused entry pulses for as long as it stays focused: one colour step each update.
    if (event.type == EventType::Update && is_style_enabled("focus")) {
        focus_style.set_color(get_pulse_color(focus_pulse_period_ms));
        apply_styles();
        queue_update();
    }
}

// Button -----------------------------------------------------------------------------------------

ModEntryButton::ModEntryButton(ResourceId resource_id, Element* parent, std::uint32_t mod_index)
    : Element(resource_id, parent,
              event_mask(EventType::Click) | event_mask(EventType::Focus) | event_mask(EventType::Hover) |
                  event_mask(EventType::Drag)),
      mod_index(mod_index) {
    set_drag(drag_drag);
    enable_focus();
    view = get_current_context().create_element<ModEntryView>(this);
}

ModEntryButton::~ModEntryButton() = default;

void ModEntryButton::process_event(const Event& event) {
    switch (event.type) {
        case EventType::Focus: {
            const bool active = std::get<EventFocus>(event.variant).active;
            // The index is the entry's place in the list, fixed at construction, and not tied to
            // one mod: after a reorder the menu refills the views and leaves the buttons where
            // they are.
            selected_callback(mod_index);
            view->set_style_enabled("focus", active);
            view->queue_update();
            if (active) {
                scroll_into_view(false);
            }
            break;
        }
        case EventType::Hover:
            view->set_style_enabled("hover", std::get<EventHover>(event.variant).active);
            break;
        case EventType::Drag:
            drag_callback(mod_index, std::get<EventDrag>(event.variant));
            break;
        default:
            break;
    }
}

// Spacer -----------------------------------------------------------------------------------------

ModEntrySpacer::ModEntrySpacer(ResourceId resource_id, Element* parent) : Element(resource_id, parent) {
    // The border has its width from the start, so lighting up the gap later changes colours only
    // and moves nothing.
    set_border_width(theme::border_width, Unit::Dp);
    set_border_color(theme::Color::Transparent);
    set_height(0.0f, Unit::Dp);
}

ModEntrySpacer::~ModEntrySpacer() = default;

void ModEntrySpacer::set_target_height(float height) {
    target_height = height;
    // The clock restarts here, else the idle time since the last step would count and the first
    // step could jump straight to the target.
    last_step_time = ui_clock_ns();
    if (std::fabs(target_height - current_height) < spacer_settled) {
        set_height_at_once(height);
    } else {
        queue_update();
    }
}

void ModEntrySpacer::set_height_at_once(float height) {
    current_height = height;
    target_height = height;
    set_height(height, Unit::Dp);
}

void ModEntrySpacer::process_event(const Event& event) {
    if (event.type != EventType::Update) {
        return;
    }
    const std::int64_t now = ui_clock_ns();
    // Kept from going negative because std::clamp needs its lower bound, -step, to be no greater
    // than the upper one.
    const float dt = std::max(0.0f, static_cast<float>(now - last_step_time) / 1e9f);
    last_step_time = now;
    const float step = spacer_speed_dp_per_s * dt;
    // Moves by at most one step, up or down, and never past the target. At 1000 dp/s a 16 ms frame
    // gives 16 dp, so 0 to 128 takes eight frames; with 5 dp left the clamp yields 5.
    current_height += std::clamp(target_height - current_height, -step, step);
    if (std::fabs(target_height - current_height) < spacer_settled) {
        current_height = target_height;
        set_height(current_height, Unit::Dp);
    } else {
        set_height(current_height, Unit::Dp);
        queue_update();
    }
}

}  // namespace vantorui
