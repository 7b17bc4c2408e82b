/*
 * Builds the rows in which a player sees and changes the bindings of a game input: a name, two
 * binding buttons and one button that clears or resets. The constructor wires the buttons to the
 * caller's callbacks and hands them the row's own input, so the caller can tell rows apart. Focus
 * on a binding button and hover over the row share one highlight state and one focus callback.
 * Later, update_bindings brings the button texts up to date and ends recording, comparing with the
 * fields it showed last.
 */
#include "vantorui/binding_rows.h"

#include "menu_layout.h"

namespace vantorui {

using namespace detail;

namespace {

constexpr std::string_view active_state = "cont_opt_active";

// A flex row of items centred across and spread along it.
void spread_row(Style& style) {
    style.set_display(display_flex);
    // Makes the row the reference box for absolutely positioned children; the ScrollBuffer of a
    // GameInputRow measures its inset from it.
    style.set_position(position_relative);
    style.set_flex_direction(0);
    style.set_align_items(2);
    style.set_justify_content(3);
    style.set_width(100.0f, Unit::Percent);
}

}  // namespace

ScrollBuffer::ScrollBuffer(ResourceId resource_id, Element* parent) : Element(resource_id, parent) {
    // Out of the flow and with a negative inset, this element reaches 16 dp past its parent on
    // each side without moving the siblings. Scrolling to it therefore leaves a margin around the
    // row.
    set_position(position_absolute);
    set_inset(-16.0f, Unit::Dp);
    // It lies over the whole row, so without this it could take the clicks meant for the buttons.
    set_pointer_events(false);
}

ScrollBuffer::~ScrollBuffer() = default;

GameInputRowsWrapper::GameInputRowsWrapper(ResourceId resource_id, Element* parent, const std::string& title,
                                           bool menu_section)
    : Element(resource_id, parent), is_menu_section(menu_section) {
    set_display(display_block);
    // An empty title creates no label at all, so its margins leave no gap either.
    if (!title.empty()) {
        auto* label = get_current_context().create_element<Label>(this, title, theme::Typography::Label3);
        label->set_margin_top(24.0f, Unit::Dp);
        label->set_margin_left(20.0f, Unit::Dp);
        label->set_margin_bottom(8.0f, Unit::Dp);
        label->set_color(theme::Color::PrimaryL);
    }
}

GameInputRowsWrapper::~GameInputRowsWrapper() = default;

GameInputRow::GameInputRow(ResourceId resource_id, Element* parent, const GameInputContext& input_context,
                           std::function<void()> focus, std::function<void(GameInput, int)> binding_pressed,
                           std::function<void(GameInput, bool)> clear_or_reset)
    : Element(resource_id, parent, event_mask(EventType::Focus) | event_mask(EventType::Hover)),
      input(input_context.input),
      focus_callback(std::move(focus)) {
    const ContextId context = get_current_context();
    spread_row(*this);
    set_height(64.0f, Unit::Dp);
    set_padding_top(4.0f, Unit::Dp);
    set_padding_right(16.0f, Unit::Dp);
    set_padding_bottom(4.0f, Unit::Dp);
    set_padding_left(20.0f, Unit::Dp);
    set_border_radius(theme::border_radius_small, Unit::Dp);
    set_background_color(theme::Color::Transparent);
    active_style.set_background_color(theme::Color::ElevatedSoft);
    // The style is passed by address, which is why it is a member and not a local. It shows only
    // while active_state is switched on by show_focus or the hover event.
    add_style(&active_style, active_state);

    name_label = context.create_element<Label>(this, input_context.name, theme::Typography::Label2);
    name_label->set_flex(2.0f, 1.0f, 300.0f, Unit::Percent);
    name_label->set_height_auto();

    binding_container = context.create_element<Element>(this);
    spread_row(*binding_container);
    binding_container->set_flex(2.0f, 1.0f, 400.0f, Unit::Percent);
    binding_container->set_height(56.0f, Unit::Dp);
    binding_container->set_padding_right(12.0f, Unit::Dp);
    binding_container->set_padding_left(4.0f, Unit::Dp);
    binding_container->set_gap(4.0f, Unit::Dp);
    for (int slot = 0; slot < 2; ++slot) {
        auto* button = context.create_element<BindingButton>(binding_container, "");
        // The slot is captured by value, so the first button reports 0 and the second 1. The
        // callback is copied as well, because the constructor's parameter is gone by the time of a
        // press.
        button->add_pressed_callback([this, slot, binding_pressed] { binding_pressed(input, slot); });
        // The row takes no focus itself: its buttons report theirs.
        button->set_focus_callback([this](bool active) { show_focus(active); });
        binding_buttons.push_back(button);
    }
    binding_buttons[0]->set_as_primary_focus(true);

    // One flag picks icon, style and callback argument together. A clearable input gets the trash
    // icon and calls clear_or_reset(input, false); one that is not clearable gets the reset icon
    // and calls clear_or_reset(input, true).
    const bool clearable = input_context.clearable;
    clear_button = context.create_element<IconButton>(this, clearable ? "icons/Trash.svg" : "icons/Reset.svg",
                                                      clearable ? ButtonStyle::Danger : ButtonStyle::Warning, 56u);
    clear_button->add_pressed_callback([this, clearable, clear_or_reset] { clear_or_reset(input, !clearable); });

    scroll_buffer = context.create_element<ScrollBuffer>(this);
}

GameInputRow::~GameInputRow() = default;

// The row and 16 dp around it come into view, gained or lost.
void GameInputRow::show_focus(bool active) {
    set_style_enabled(active_state, active);
    // Only gaining focus is reported, and an empty callback is skipped, since calling an empty
    // std::function throws.
    if (active && focus_callback) {
        focus_callback();
    }
    scroll_buffer->scroll_into_view(false);
}

void GameInputRow::process_event(const Event& event) {
    switch (event.type) {
        case EventType::Focus:
            show_focus(std::get<EventFocus>(event.variant).active);
            break;
        // Hover highlights and reports like focus but does not scroll, so the list stays put under
        // a moving pointer.
        case EventType::Hover: {
            const bool active = std::get<EventHover>(event.variant).active;
            set_style_enabled(active_state, active);
            if (active && focus_callback) {
                focus_callback();
            }
            break;
        }
        default:
            break;
    }
}

void GameInputRow::update_bindings(const std::vector<InputField>& bindings) {
    // Stops at the shorter of the two lists: a third binding is ignored, and with one binding the
    // second button keeps its text.
    for (std::size_t slot = 0; slot < bindings.size() && slot < binding_buttons.size(); ++slot) {
        // Recording ends even when the binding turns out unchanged, so this stands outside the
        // comparison below.
        binding_buttons[slot]->set_recording(false);
        // shown_bindings remembers what each button displays, so text is rebuilt only for slots
        // that differ. Both have to change together, or a later update would be skipped wrongly.
        if (bindings[slot] != shown_bindings[slot]) {
            binding_buttons[slot]->set_binding_text(std::string{vantorinput::get_input_field_text(bindings[slot])});
            shown_bindings[slot] = bindings[slot];
        }
    }
}

}  // namespace vantorui
