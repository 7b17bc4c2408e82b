/*
 * Builds the rows of a settings form: a base row with a name label, and four kinds of row that add
 * a radio, slider, text input or toggle. The base constructor runs first; the derived one then
 * creates its widget, loads it from the Config and connects it. Values come from the Config
 * through read_value, and edits leave through on_change with the option's id, while the Config
 * itself is held as const. Focus in a widget and hover over the row both end in on_focus.
 */
#include "vantorui/config_option.h"

namespace vantorui {

namespace {

using vantor::config::ConfigOption;
using vantor::config::EnumOptionData;
using vantor::config::NumberOptionData;

constexpr std::uint32_t row_events = event_mask(EventType::Focus) | event_mask(EventType::Hover);

// The gap between the name and a widget that sits right under it.
constexpr float name_gap_dp = 4.0f;

}  // namespace

// ConfigOptionElement ----------------------------------------------------------------------------

ConfigOptionElement::ConfigOptionElement(ResourceId resource_id, Element* parent, std::string id, std::size_t index,
                                         const vantor::config::Config* option_config, OptionChangeCallback changed,
                                         OptionFocusCallback focused)
    : Element(resource_id, parent, row_events, "div", false),
      option_id(std::move(id)),
      option_index(index),
      config(option_config),
      on_change(std::move(changed)),
      on_focus(std::move(focused)) {
    set_display(5);
    set_position(1);
    set_flex_direction(1);
    set_align_items(0);
    set_justify_content(0);
    set_padding(12.0f, Unit::Dp);
    set_height_auto();
    set_width(100.0f, Unit::Percent);
    set_as_nav_container(NavContainerType::Free);

    // Names, choices and the hidden and disabled flags are looked up by index, but values by id,
    // so both must refer to the same option.
    const ConfigOption option = config->get_option(option_index);
    name_label = get_current_context().create_element<Label>(this, option.name, theme::Typography::Label2);
    name_label->set_margin_bottom(8.0f, Unit::Dp);
    if (option.name.empty()) {
        set_padding_top(0.0f, Unit::Dp);
    }
    update_hidden_state();
}

ConfigOptionElement::~ConfigOptionElement() = default;

void ConfigOptionElement::update_hidden_state() {
    // A hidden row is disabled too, and Element::set_enabled passes that on to the widgets inside
    // it. They keep their own enabled flags: a slider the Config had disabled stays disabled once
    // the row is shown again.
    const bool hidden = config->is_option_hidden(option_index);
    set_display(hidden ? 0 : 5);
    set_enabled(!hidden);
}

std::function<void(bool)> ConfigOptionElement::focus_reporter() {
    // The function holds a plain pointer to this row, so it must not be called after the row is
    // gone. Losing focus is ignored, which leaves the last focused option as the reported one.
    return [this](bool active) {
        if (active) {
            report_focus();
        }
    };
}

void ConfigOptionElement::report_focus() {
    if (on_focus) {
        on_focus(option_id);
    }
    // Scrolling belongs to focus alone: the hover branch of process_event calls on_focus directly,
    // so pointing at a row does not move the list under the mouse.
    scroll_into_view(false);
}

ConfigValue ConfigOptionElement::read_value() const {
    // While edits need confirming, the temporary value is shown, so a refresh does not put the
    // stored one back over it. Subclasses take out the type their widget needs, and std::get
    // throws if the option holds another.
    return config->requires_confirmation() ? config->get_temp_option_value(option_id)
                                           : config->get_option_value(option_id);
}

bool ConfigOptionElement::is_disabled_in_config() const { return config->is_option_disabled(option_index); }

// The engine does not pass focus up to the row (a row takes none itself): its widgets report
// theirs through `report_focus`, which does what a focused row does.
void ConfigOptionElement::process_event(const Event& event) {
    switch (event.type) {
        case EventType::Focus:
            if (std::get<EventFocus>(event.variant).active) {
                report_focus();
            }
            break;
        case EventType::Hover:
            if (std::get<EventHover>(event.variant).active && on_focus) {
                on_focus(option_id);
            }
            break;
        default:
            break;
    }
}

// ConfigOptionEnum -------------------------------------------------------------------------------

ConfigOptionEnum::ConfigOptionEnum(ResourceId resource_id, Element* parent, std::string id, std::size_t index,
                                   const vantor::config::Config* option_config, OptionChangeCallback changed,
                                   OptionFocusCallback focused)
    : ConfigOptionElement(resource_id, parent, std::move(id), index, option_config, std::move(changed),
                          std::move(focused)) {
    const ContextId context = get_current_context();
    auto* row = context.create_element<Element>(this);
    row->set_display(5);
    row->set_flex_direction(0);
    row->set_align_items(2);
    row->set_justify_content(0);
    row->set_width(100.0f, Unit::Percent);
    row->set_gap(12.0f, Unit::Dp);
    name_label->set_margin_bottom(name_gap_dp, Unit::Dp);

    radio = context.create_element<Radio>(row);
    radio->set_focus_callback(focus_reporter());
    // The radio reports a position but on_change takes a value, so the position is looked up in
    // the choices. With choices valued 0, 2 and 5, position 1 is reported as 2. A position past
    // the end of the list is dropped.
    radio->add_index_changed_callback([this](std::uint32_t chosen) {
        const std::vector<vantor::config::EnumChoice> list = choices();
        if (chosen < list.size() && on_change) {
            on_change(option_id, list[chosen].value);
        }
    });
    note_label = context.create_element<Label>(row, "", theme::Typography::Label4);
    note_label->set_color(theme::Color::Primary);

    // Options are added in the order of choices(), which makes a radio position and a choices()
    // index the same number; the callback above and refresh_disabled_options depend on it.
    for (const vantor::config::EnumChoice& choice : choices()) {
        radio->add_option(choice.name);
    }
    update_value_from_config();
    refresh_note_label();
    refresh_disabled_options();
}

ConfigOptionEnum::~ConfigOptionEnum() = default;

std::vector<vantor::config::EnumChoice> ConfigOptionEnum::choices() const {
    return std::get<EnumOptionData>(config->get_option(option_index).data).choices;
}

void ConfigOptionEnum::update_value_from_config() {
    // The reverse of the radio callback: with choices valued 0, 2 and 5, a stored 5 selects
    // position 2.
    const auto value = std::get<std::uint32_t>(read_value());
    radio->set_index(static_cast<std::uint32_t>(vantor::config::find_enum_choice_value(choices(), value)));
}

void ConfigOptionEnum::refresh_note_label() { note_label->set_text(config->get_option_detail_text(option_index)); }

// The Config marks unavailable choices by their values.
void ConfigOptionEnum::refresh_disabled_options() {
    const bool all_disabled = is_disabled_in_config();
    const std::vector<vantor::config::EnumChoice> list = choices();
    const std::vector<RadioOption*>& options = radio->get_options();
    // A choice is enabled only if neither the whole option nor its own value is disabled: with 2
    // disabled among 0, 2 and 5, just the middle one is turned off. The double bound keeps both
    // lists within range if their lengths differ.
    for (std::size_t i = 0; i < options.size() && i < list.size(); ++i) {
        options[i]->set_enabled(!all_disabled && !config->is_enum_value_disabled(option_index, list[i].value));
    }
}

// ConfigOptionNumber -----------------------------------------------------------------------------

ConfigOptionNumber::ConfigOptionNumber(ResourceId resource_id, Element* parent, std::string id, std::size_t index,
                                       const vantor::config::Config* option_config, OptionChangeCallback changed,
                                       OptionFocusCallback focused)
    : ConfigOptionElement(resource_id, parent, std::move(id), index, option_config, std::move(changed),
                          std::move(focused)) {
    const auto number = std::get<NumberOptionData>(config->get_option(option_index).data);
    slider =
        get_current_context().create_element<Slider>(this, number.percent ? SliderType::Percent : SliderType::Double);
    slider->set_width(100.0f, Unit::Percent);
    slider->set_max_width(512.0f, Unit::Dp);
    // Range, step and precision go in before the value, so the first set_value already meets the
    // option's own limits.
    slider->set_min_value(number.min);
    slider->set_max_value(number.max);
    slider->set_step_value(number.step);
    slider->set_precision(number.precision);
    slider->add_value_changed_callback([this](double value) {
        if (on_change) {
            on_change(option_id, value);
        }
    });
    slider->set_focus_callback(focus_reporter());
    update_value_from_config();
    update_disabled();
}

ConfigOptionNumber::~ConfigOptionNumber() = default;

void ConfigOptionNumber::update_value_from_config() { slider->set_value(std::get<double>(read_value())); }

void ConfigOptionNumber::update_disabled() { slider->set_enabled(!is_disabled_in_config()); }

// ConfigOptionString -----------------------------------------------------------------------------

ConfigOptionString::ConfigOptionString(ResourceId resource_id, Element* parent, std::string id, std::size_t index,
                                       const vantor::config::Config* option_config, OptionChangeCallback changed,
                                       OptionFocusCallback focused)
    : ConfigOptionElement(resource_id, parent, std::move(id), index, option_config, std::move(changed),
                          std::move(focused)) {
    name_label->set_margin_bottom(name_gap_dp, Unit::Dp);
    text_input = get_current_context().create_element<TextInput>(this, true);
    text_input->set_width(100.0f, Unit::Percent);
    text_input->set_max_width(100.0f, Unit::Percent);
    // Loaded before the change callback is attached, so filling in the stored text here cannot be
    // reported as an edit.
    update_value_from_config();
    text_input->add_text_changed_callback([this](const std::string& text) {
        if (on_change) {
            on_change(option_id, text);
        }
    });
    text_input->set_focus_callback(focus_reporter());
}

ConfigOptionString::~ConfigOptionString() = default;

void ConfigOptionString::update_value_from_config() { text_input->set_text(std::get<std::string>(read_value())); }

// Adds to the row's own state: inside a hidden row the input stays disabled even when the Config
// allows it.
void ConfigOptionString::update_disabled() { text_input->set_enabled(!is_disabled_in_config()); }

// ConfigOptionBool -------------------------------------------------------------------------------

ConfigOptionBool::ConfigOptionBool(ResourceId resource_id, Element* parent, std::string id, std::size_t index,
                                   const vantor::config::Config* option_config, OptionChangeCallback changed,
                                   OptionFocusCallback focused)
    : ConfigOptionElement(resource_id, parent, std::move(id), index, option_config, std::move(changed),
                          std::move(focused)) {
    name_label->set_margin_bottom(name_gap_dp, Unit::Dp);
    toggle = get_current_context().create_element<Toggle>(this, false);
    // As with the text input, the stored state goes in before the callback is attached, so
    // building the row does not call on_change.
    update_value_from_config();
    toggle->add_checked_callback([this](bool checked) {
        if (on_change) {
            on_change(option_id, checked);
        }
    });
    toggle->set_focus_callback(focus_reporter());
}

ConfigOptionBool::~ConfigOptionBool() = default;

void ConfigOptionBool::update_value_from_config() { toggle->set_checked(std::get<bool>(read_value())); }

void ConfigOptionBool::update_disabled() { toggle->set_enabled(!is_disabled_in_config()); }

}  // namespace vantorui
